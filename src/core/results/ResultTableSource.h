#pragma once
// The command line exports the whole result table, every field in table
// order, without a grid in between.
#include "core/export/ExportSource.h"
#include "core/lookup/ResultTable.h"

namespace phoneloc {

class ResultTableSource : public ExportSource {
 public:
  // The table must outlive the source and stay unchanged while it is used.
  explicit ResultTableSource(const ResultTable& table) : table_(table) {}
  std::size_t ColumnCount() const override;
  // The field's label, as the grid shows it: a workbook column without a
  // header has an empty caption, not its field name.
  std::string_view Caption(std::size_t col) const override;
  std::size_t RowCount() const override;
  std::string_view Cell(std::size_t row, std::size_t col) const override;
  bool HasTypedCells() const override { return table_.HasTypedCells(); }
  CellKind Kind(std::size_t row, std::size_t col) const override { return table_.Kind(row, col); }

 private:
  const ResultTable& table_;
};

}  // namespace phoneloc
