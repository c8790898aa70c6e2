#pragma once
// Hiding the middle of the numbers when a list is passed on, as lists
// shared under the personal information law must (138****8000). Only the
// number column changes; every other column, and the grid, stay as they are.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/export/ExportSource.h"

namespace phoneloc {

// The number as written with four of its digits (ASCII or full-width) made
// "*", everything else kept where it was:
// - a mobile number (its last eleven digits start with 1, whatever prefix
//   such as +86 or 17951 comes before) keeps its first three and last four
//   digits: 138****8000, +86 138 **** 8000;
// - any other number hides the middle four of its digits, one more kept
//   at the end than at the start when they do not split evenly:
//   0519-****8888, 010-****5678, 95588 as ****8;
// - a number of four digits or fewer is hidden whole, and a text without
//   digits stays as it is.
std::string MaskNumber(std::string_view text);

// A source whose column numberColumn shows MaskNumber of what inner shows;
// a column past the last one masks nothing.
class MaskedSource : public ExportSource {
 public:
  // inner must outlive the source.
  MaskedSource(const ExportSource& inner, std::size_t numberColumn) : inner_(inner), column_(numberColumn) {}
  std::size_t ColumnCount() const override { return inner_.ColumnCount(); }
  std::string_view Caption(std::size_t col) const override { return inner_.Caption(col); }
  std::size_t RowCount() const override { return inner_.RowCount(); }
  std::string_view Cell(std::size_t row, std::size_t col) const override;
  bool HasTypedCells() const override { return inner_.HasTypedCells(); }
  CellKind Kind(std::size_t row, std::size_t col) const override {
    return col == column_ ? CellKind::Text : inner_.Kind(row, col);
  }

 private:
  const ExportSource& inner_;
  std::size_t column_;
  mutable std::string masked_;
};

}  // namespace phoneloc
