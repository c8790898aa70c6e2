#pragma once
// Which result rows the grid shows: rows whose location values equal the
// chosen ones (a province, a city, a card type; all must hold), rows whose
// number check is one of the chosen values ("手机" or "固话"), and rows
// whose text in any column contains a typed text (ASCII letters in either
// case). The table itself is never changed.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/lookup/ResultTable.h"

namespace phoneloc {

struct LocationMatch {
  LocField Field = LocField::Province;
  std::string Value;
};

class RowFilter {
 public:
  // Replaces a match on the same field.
  void SetLocation(LocField field, std::string value);
  void RemoveLocation(LocField field);
  // Surrounding blanks do not count; an empty text matches every row.
  void SetText(std::string_view text);
  // Keeps the rows whose number check is one of these (any of them); an
  // empty list keeps every row. A table without the check column has no
  // row with a check.
  void SetChecks(std::vector<NumberCheck> checks);
  void Clear();

  bool IsActive() const { return !locations_.empty() || !text_.empty() || !checks_.empty(); }
  const std::vector<LocationMatch>& Locations() const { return locations_; }
  const std::vector<NumberCheck>& Checks() const { return checks_; }
  bool PassesCheck(const ResultTable& table, std::size_t row) const;
  const std::string& Text() const { return text_; }

  // Whether one row passes (for a few rows; FilterRows for many).
  bool Matches(const ResultTable& table, std::size_t row) const;

 private:
  std::vector<LocationMatch> locations_;
  std::vector<NumberCheck> checks_;
  std::string text_;
  std::string foldedText_;  // ASCII letters lower-cased
};

// The rows of order (table rows in the order shown; an empty order stands
// for every row in table order) that pass, in the same order.
std::vector<std::uint32_t> FilterRows(const ResultTable& table, const RowFilter& filter,
                                      std::span<const std::uint32_t> order = {});

// Whether text contains part, ASCII letters of either case being equal;
// part must already be lower-cased. Other bytes compare exactly, so a
// UTF-8 part is found only at character boundaries.
bool ContainsFolded(std::string_view text, std::string_view lowerPart);

// The caption of a location field in the window and on the command line.
const char* LocationFieldCaption(LocField field);

}  // namespace phoneloc
