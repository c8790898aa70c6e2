#pragma once
// The cells of one worksheet as text, the way a spreadsheet shows them,
// from cell (1,1) to the last row and column of the used range.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/CellKind.h"

namespace phoneloc {

// A workbook that cannot be read. The message says why, in Chinese, for the
// user; detail is the technical reason for the error log.
class WorkbookError : public std::runtime_error {
 public:
  WorkbookError(const std::string& message, std::string detail = {})
      : std::runtime_error(message), detail_(std::move(detail)) {}
  const std::string& Detail() const { return detail_; }

 private:
  std::string detail_;
};

// Sheets of a million rows are mostly short texts, so the cells are kept as
// slices of one text buffer, eight bytes of bookkeeping each, and only the
// cells that hold text take room. A number or a date keeps its kind
// (CellKind) in the same eight bytes: its text is short, so a length above
// any text's length can say it. The sheet ends at the last row and column
// holding text: formatted empty cells beyond them (some programs format a
// cell at XFD1048576) would otherwise make every reader of the sheet walk
// 17 billion empty cells. A cell holds at most kMaxCellBytes (what Excel's
// 32,767 characters take in UTF-8 when Chinese); longer text is cut.
class SheetData {
 public:
  static constexpr std::size_t kMaxCellBytes = 32767 * 3;
  static constexpr std::size_t kMaxColumns = 32767;

  // Rows and columns counted from cell (1,1) to the last row/column that
  // holds text.
  std::size_t RowCount() const { return rows_; }
  // Bytes of text of all cells together (a shared text counted for each
  // cell that shows it).
  std::size_t CellTextBytes() const { return cellBytes_; }
  std::size_t ColumnCount() const { return cols_; }

  // Cell text, rows and columns counted from 1; empty outside the range.
  std::string_view Cell(std::size_t row, std::size_t col) const {
    const Slot* s = Find(row, col);
    return s ? View(*s) : std::string_view{};
  }
  // What the cell was in the sheet; Text for an empty cell.
  CellKind Kind(std::size_t row, std::size_t col) const {
    const Slot* s = Find(row, col);
    return s ? s->Kind() : CellKind::Text;
  }

  // Width of column col (from 1) in points, as the spreadsheet reports it.
  double ColumnWidthPoints(std::size_t col) const {
    return col >= 1 && col <= widths_.size() ? widths_[col - 1] : defaultWidth_;
  }

  // Building: set the size, then give the cells row by row, left to right,
  // each row complete. SheetBuilder takes cells in any order.
  void Reset(std::size_t rows, std::size_t cols) {
    rows_ = rows;
    cols_ = cols;
    text_.clear();
    slots_.clear();
    rowFirst_.assign(rows + 1, 0);
    appended_ = 0;
    cellBytes_ = 0;
  }
  void AppendCell(std::string_view text) {
    if (cols_ == 0) return;
    std::size_t row = appended_ / cols_;
    std::size_t col = appended_ % cols_ + 1;
    ++appended_;
    if (row >= rows_) return;
    if (!text.empty() && col <= kMaxColumns) {
      slots_.push_back(Store(text, static_cast<std::uint32_t>(col)));
      cellBytes_ += slots_.back().Len();
    }
    rowFirst_[row + 1] = static_cast<std::uint32_t>(slots_.size());
  }
  void SetColumnWidths(std::vector<double> widthsPoints) { widths_ = std::move(widthsPoints); }

  // What the reader left out of a workbook it could read otherwise (a
  // damaged record, say), one line each for the error log.
  const std::vector<std::string>& Skipped() const { return skipped_; }
  // Width of every column SetColumnWidths does not cover.
  void SetDefaultColumnWidth(double points) { defaultWidth_ = points; }

 private:
  friend class SheetBuilder;
  // Offset in text_, then column (15 bits) and length (17 bits) in one word.
  // A length from kTypedLen up is a number's or a date's: its kind times 64
  // plus its length (at most 32 bytes) above kTypedLen.
  struct Slot {
    std::uint32_t off;
    std::uint32_t colLen;
    std::uint32_t Col() const { return colLen >> 17; }
    std::uint32_t RawLen() const { return colLen & 0x1FFFF; }
    std::uint32_t Len() const {
      const std::uint32_t raw = RawLen();
      return raw < kTypedLen ? raw : raw & 63;
    }
    CellKind Kind() const {
      const std::uint32_t raw = RawLen();
      return raw < kTypedLen ? CellKind::Text : static_cast<CellKind>((raw - kTypedLen) >> 6);
    }
  };
  static constexpr std::uint32_t kTypedLen = 0x18000;
  static_assert(kMaxCellBytes < kTypedLen && kTypedLen + 3 * 64 < 0x1FFFF);
  static_assert(kMaxCellBytes < (1u << 17) && kMaxColumns < (1u << 15));
  // The length field of a cell of this kind and text length.
  static std::uint32_t LenField(CellKind kind, std::size_t len) {
    return kind == CellKind::Text || len > 63
               ? static_cast<std::uint32_t>(len)
               : kTypedLen + (static_cast<std::uint32_t>(kind) << 6) + static_cast<std::uint32_t>(len);
  }

  const Slot* Find(std::size_t row, std::size_t col) const {
    if (row < 1 || row > rows_ || col < 1 || col > cols_ || row >= rowFirst_.size()) return nullptr;
    std::uint32_t b = rowFirst_[row - 1], e = rowFirst_[row];
    if (e <= b) return nullptr;
    // Rows filled from column A without gaps are the usual case.
    if (col - 1 < e - b && slots_[b + col - 1].Col() == col) return &slots_[b + col - 1];
    const std::uint32_t end = e;
    while (b < e) {
      std::uint32_t mid = b + (e - b) / 2;
      if (slots_[mid].Col() < col) b = mid + 1;
      else e = mid;
    }
    return b < end && slots_[b].Col() == col ? &slots_[b] : nullptr;
  }

  std::string_view View(const Slot& s) const { return std::string_view(text_).substr(s.off, s.Len()); }
  // Cuts text to kMaxCellBytes without splitting a character.
  static std::string_view Capped(std::string_view text) {
    if (text.size() <= kMaxCellBytes) return text;
    std::size_t n = kMaxCellBytes;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    return text.substr(0, n);
  }
  Slot Store(std::string_view text, std::uint32_t col) {
    text = Capped(text);
    Slot s{Room(text.size()), col << 17 | static_cast<std::uint32_t>(text.size())};
    text_.append(text);
    return s;
  }
  std::uint32_t Room(std::size_t more) const {
    if (text_.size() + more > UINT32_MAX || slots_.size() + 1 >= UINT32_MAX)
      throw WorkbookError("工作表内容太多，无法读取", "sheet text or cell count exceeds 4 GiB");
    return static_cast<std::uint32_t>(text_.size());
  }

  std::size_t rows_ = 0;
  std::size_t cols_ = 0;
  std::string text_;
  std::vector<Slot> slots_;              // cells holding text, by row then column
  std::vector<std::uint32_t> rowFirst_;  // rows_ + 1 entries: first slot of each row
  std::size_t appended_ = 0;
  std::size_t cellBytes_ = 0;
  std::vector<double> widths_;
  double defaultWidth_ = 48.0;
  std::vector<std::string> skipped_;
};

// Collects the cells of a sheet for the readers; when a cell comes twice
// the later one counts. A cell given with empty text takes no room and does
// not widen the sheet, but still empties an earlier cell at its place. Texts
// kept once (shared strings) can be given to any number
// of cells without being copied again. Cells arriving in order, as every
// spreadsheet program writes them, are stored as they come; others are
// sorted at the end.
class SheetBuilder {
 public:
  struct TextRef {
    std::uint32_t off = 0;
    std::uint32_t len = 0;
  };

  TextRef Keep(std::string_view text) {
    text = SheetData::Capped(text);
    TextRef r{data_.Room(text.size()), static_cast<std::uint32_t>(text.size())};
    data_.text_.append(text);
    return r;
  }
  std::string_view View(TextRef r) const { return std::string_view(data_.text_).substr(r.off, r.len); }

  // row from 1; col from 1 up to SheetData::kMaxColumns.
  void Set(std::uint32_t row, std::uint32_t col, TextRef text) { Place(row, col, text.off, text.len); }
  void Set(std::uint32_t row, std::uint32_t col, std::string_view text) { Set(row, col, Keep(text)); }
  // A number or a date as its text shows it (at most 63 bytes; longer ones
  // are kept as text).
  void Set(std::uint32_t row, std::uint32_t col, std::string_view text, CellKind kind) {
    const TextRef r = Keep(text);
    Place(row, col, r.off, r.len == 0 ? 0 : SheetData::LenField(kind, r.len));
  }

  // A cell holding entry `index` of a table of texts that another builder
  // is collecting meanwhile (the shared strings, read on another thread).
  // ResolveShared gives these cells their texts before Finish.
  void SetShared(std::uint32_t row, std::uint32_t col, std::uint32_t index) {
    pending_ = true;
    Place(row, col, index, kPendingLen);
  }
  // Takes over the texts of `table` and gives every cell of SetShared the
  // entry of `entries` (refs into table's texts) it names. False, with the
  // first index past the end in badIndex, when a cell names no entry.
  bool ResolveShared(const SheetBuilder& table, const std::vector<TextRef>& entries, std::uint32_t& badIndex);

  // Room for this many cells, so that a big sheet is not copied as it grows.
  void Reserve(std::size_t cells) { data_.slots_.reserve(cells); }

  // Notes a part of the file left out (SheetData::Skipped). A file damaged
  // all through could fill the log, so only the first ones are kept and
  // the rest counted.
  void Skip(std::string what) {
    if (data_.skipped_.size() < kMaxSkipped)
      data_.skipped_.push_back(std::move(what));
    else
      ++moreSkipped_;
  }

  // The sheet from (1,1) to the last row and column holding text.
  SheetData Finish(std::vector<double> widthsPoints, double defaultWidthPoints);

 private:
  // Above any length a cell can have: marks a cell of SetShared.
  static constexpr std::uint32_t kPendingLen = 0x1FFFF;
  static_assert(SheetData::kMaxCellBytes < kPendingLen);

  void Place(std::uint32_t row, std::uint32_t col, std::uint32_t off, std::uint32_t len) {
    if (row == 0 || col == 0 || col > SheetData::kMaxColumns) return;
    std::uint64_t key = (static_cast<std::uint64_t>(row) << 32) | col;
    if (sorted_ && key > lastKey_) {
      lastKey_ = key;
      if (len == 0) return;
      std::vector<std::uint32_t>& starts = data_.rowFirst_;
      while (starts.size() < row) starts.push_back(static_cast<std::uint32_t>(data_.slots_.size()));
    } else {
      if (sorted_) Unsort();
      rowOf_.push_back(row);
    }
    data_.Room(0);
    data_.slots_.push_back({off, col << 17 | len});
  }
  void Unsort();

  SheetData data_;
  std::vector<std::uint32_t> rowOf_;  // row of each slot, once out of order
  std::uint64_t lastKey_ = 0;
  bool sorted_ = true;
  bool pending_ = false;  // cells of SetShared not resolved yet
  static constexpr std::size_t kMaxSkipped = 20;
  std::size_t moreSkipped_ = 0;
};

}  // namespace phoneloc
