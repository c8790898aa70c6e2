#pragma once
// The in-memory table behind the grid: the input columns as read, then the
// location columns. A row keeps its input texts and what its number was
// found as (a row of the location table, a segment), never copies of the
// location strings. It holds the location table it was looked up with, so
// its values stay as they were when newer data is loaded. An input cell
// copied from a workbook keeps its kind (a number, a date) in the two top
// bits of its end offset, so a million rows of a workbook cost no more than
// before; the phone field is always text.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/CellKind.h"
#include "core/base/Config.h"
#include "core/lookup/LocationTable.h"
#include "core/lookup/NumberCheck.h"
#include "core/lookup/LocationText.h"
#include "core/lookup/NumberMatch.h"

namespace phoneloc {

struct FieldDef {
  std::string Name;
  std::string Label;
  int Size = 20;           // positions; longer values are cut
  int DisplayWidth = 64;   // pixels in the grid
  bool IsLocation = false;
  LocField Location = LocField::Province;
  bool IsCheck = false;  // the number check of the row's number
};

inline constexpr int kInputFieldSize = 100;

// Rows taken out of a result table, enough to put them back where they
// were: their positions in the table before (ascending) and their contents.
struct RemovedRows {
  std::vector<std::uint32_t> positions;
  std::string text;                   // the input texts, row after row
  std::vector<std::uint64_t> ends{};  // end of each input text in text, with its kind (see ResultTable)
  std::vector<std::int32_t> index;
  std::vector<MatchKind> kind;
  std::vector<std::uint8_t> check;  // with the check column only
  // The memory the contents take (the positions aside).
  std::size_t Bytes() const;
  // Drops the contents, keeping the positions.
  void DropContents();
};

// What every row of a table was found as, with the location table that
// says what that means.
struct MatchColumns {
  std::shared_ptr<const LocationTable> locations;
  std::vector<std::int32_t> index;
  std::vector<MatchKind> kind;
  std::vector<std::uint8_t> check;  // with the check column only
  std::size_t Bytes() const;
};

class ResultTable {
 public:
  // The stored check of a row without a number.
  static constexpr std::uint8_t kNoCheck = 0xFF;

  // Closes the table and removes every field with its values.
  void Reset();
  // An input column (size 100).
  void AddInputField(std::string name, std::string label, int displayWidth);
  // PROVINCE and CITY always; AREACODE, POSTCODE, RUNCOMP as the switches
  // say, then NUMCHECK ("号码检查") when the number check is on.
  void AddLocationColumns(const LookupSwitches& switches);
  // Ready for rows. Location values are read from this table, which the
  // result holds while it lives. The phone column must be named by then:
  // the number check reads it.
  void Open(std::shared_ptr<const LocationTable> locations);
  // The same over a table the caller keeps alive longer than the result.
  void Open(const LocationTable* locations) {
    Open(std::shared_ptr<const LocationTable>(std::shared_ptr<void>(), locations));
  }
  void Open(std::nullptr_t) { Open(std::shared_ptr<const LocationTable>()); }
  bool IsOpen() const { return open_; }

  const std::vector<FieldDef>& Fields() const { return fields_; }
  int FieldIndex(std::string_view name) const;
  std::size_t InputFieldCount() const { return inputCount_; }
  std::size_t RowCount() const { return index_.size(); }

  // Appends a row: one text per input field (cut to the field's size), and
  // what its number was found as.
  void AppendRow(std::span<const std::string_view> inputs, NumberMatch match) { AppendRow(inputs, {}, match); }
  // The same with the kinds of the cells as the workbook had them (none
  // given: text); the phone field stays text, the lookup's text.
  void AppendRow(std::span<const std::string_view> inputs, std::span<const CellKind> kinds, NumberMatch match);
  void AppendRow(std::string_view input, NumberMatch match) {
    AppendRow(std::span<const std::string_view>(&input, 1), match);
  }
  // Room for this many more rows holding about this much text, so that a
  // big batch is not copied as it grows.
  void Reserve(std::size_t rows, std::size_t textBytes);

  // The value of a field as the grid shows it.
  std::string_view Value(std::size_t row, std::size_t field) const;
  // What an input cell was in its workbook; Text for every other field.
  CellKind Kind(std::size_t row, std::size_t field) const {
    if (field >= inputCount_) return CellKind::Text;
    return static_cast<CellKind>(offsets_[row * inputCount_ + field + 1] >> kKindShift);
  }
  // Whether any row has an input cell that is not text.
  bool HasTypedCells() const { return typed_; }
  NumberMatch Match(std::size_t row) const { return {kind_[row], index_[row]}; }
  // Whether the table has the number check column, and a row's check; a
  // row without a number (no phone column) has none.
  bool HasCheck() const { return hasCheck_; }
  std::optional<NumberCheck> Check(std::size_t row) const {
    if (!hasCheck_ || check_[row] == kNoCheck) return std::nullopt;
    return static_cast<NumberCheck>(check_[row]);
  }
  // A location value of a row as a location column would show it, whether
  // or not the table has that column (see LocationText): empty for a row
  // not found, and for a row known only by its segment everything but the
  // card type.
  std::string_view LocationValue(std::size_t row, LocField field) const;
  const LocationTable* Locations() const { return locations_.get(); }
  const std::shared_ptr<const LocationTable>& SharedLocations() const { return locations_; }
  // The phone field's text of a row, as it was looked up; empty without one.
  std::string_view PhoneText(std::size_t row) const {
    return phoneIndex_ < 0 ? std::string_view{} : Value(row, static_cast<std::size_t>(phoneIndex_));
  }
  bool HasPhoneField() const { return phoneIndex_ >= 0; }

  // Removes the rows whose flag is set; the others keep their order.
  // Returns what was removed.
  RemovedRows RemoveRows(const std::vector<bool>& remove);
  // Puts removed rows back at their positions: the table is again as it
  // was before RemoveRows. rows keeps its positions only.
  void RestoreRows(RemovedRows& rows);
  // Exchanges what the rows were found as (and the location table) with
  // columns of as many rows.
  void SwapMatches(MatchColumns& columns);

  // Name of the field whose values are looked up; empty when none.
  std::string PhoneField;

 private:
  static constexpr unsigned kKindShift = 62;
  static constexpr std::uint64_t kEndMask = (std::uint64_t{1} << kKindShift) - 1;
  static std::uint64_t End(std::uint64_t tagged) { return tagged & kEndMask; }
  static std::uint64_t Tagged(std::uint64_t end, CellKind kind) {
    return end | static_cast<std::uint64_t>(kind) << kKindShift;
  }

  std::vector<FieldDef> fields_;
  std::size_t inputCount_ = 0;
  bool typed_ = false;
  bool open_ = false;
  std::shared_ptr<const LocationTable> locations_;
  // Input texts of all rows, row after row, field after field.
  std::string text_;
  std::vector<std::uint64_t> offsets_{0};  // end of each input text, with its kind
  std::vector<std::int32_t> index_;  // NumberMatch::index of each row
  std::vector<MatchKind> kind_;
  bool hasCheck_ = false;
  int phoneIndex_ = -1;              // the input field the check reads
  std::vector<std::uint8_t> check_;  // each row's NumberCheck, with the column only
};

}  // namespace phoneloc
