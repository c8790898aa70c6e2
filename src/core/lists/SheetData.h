#pragma once
// The cells of one worksheet as text, the way a spreadsheet shows them,
// from cell (1,1) to the last row and column of the used range.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

class SheetData {
 public:
  // Rows and columns counted from cell (1,1) to the last used row/column.
  std::size_t RowCount() const { return rows_; }
  std::size_t ColumnCount() const { return cols_; }

  // Cell text, rows and columns counted from 1; empty outside the range.
  std::string_view Cell(std::size_t row, std::size_t col) const {
    if (row < 1 || row > rows_ || col < 1 || col > cols_) return {};
    std::size_t i = (row - 1) * cols_ + (col - 1);
    return std::string_view(text_).substr(offsets_[i], offsets_[i + 1] - offsets_[i]);
  }

  // Width of column col (from 1) in points, as the spreadsheet reports it.
  double ColumnWidthPoints(std::size_t col) const {
    return col >= 1 && col <= widths_.size() ? widths_[col - 1] : 48.0;
  }

  // Building, for the readers: set the size, then give the cells row by row,
  // left to right, each row complete.
  void Reset(std::size_t rows, std::size_t cols) {
    rows_ = rows;
    cols_ = cols;
    text_.clear();
    offsets_.assign(1, 0);
    offsets_.reserve(rows * cols + 1);
  }
  void AppendCell(std::string_view text) {
    text_.append(text);
    offsets_.push_back(static_cast<std::uint64_t>(text_.size()));
  }
  void SetColumnWidths(std::vector<double> widthsPoints) { widths_ = std::move(widthsPoints); }

 private:
  std::size_t rows_ = 0;
  std::size_t cols_ = 0;
  std::string text_;
  std::vector<std::uint64_t> offsets_{0};
  std::vector<double> widths_;
};

}  // namespace phoneloc
