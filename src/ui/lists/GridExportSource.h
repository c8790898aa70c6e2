#pragma once
// What an export of the grid writes: the columns the grid shows, in the
// order the user arranged them, with their captions, and every row in the
// order the grid shows them (not only the selected ones).
#include <string>
#include <vector>

#include "core/export/ExportSource.h"
#include "core/lookup/ResultTable.h"

namespace phoneloc::ui {

class ResultGridView;
class ResultTableModel;

class GridExportSource : public phoneloc::ExportSource {
 public:
  // Takes the grid's columns and captions now; the table must stay unchanged
  // while the source is used.
  GridExportSource(const ResultGridView& grid, const phoneloc::ResultTable& table);

  std::size_t ColumnCount() const override { return columns_.size(); }
  std::string_view Caption(std::size_t col) const override { return captions_[col]; }
  std::size_t RowCount() const override { return rows_; }
  std::string_view Cell(std::size_t row, std::size_t col) const override;
  bool HasTypedCells() const override { return table_.HasTypedCells(); }
  phoneloc::CellKind Kind(std::size_t row, std::size_t col) const override;
  // The column showing a table field; ColumnCount() when the grid hides it.
  std::size_t ColumnOf(std::size_t field) const;

 private:
  const phoneloc::ResultTable& table_;
  const ResultTableModel& model_;
  std::vector<std::size_t> columns_;  // table fields, in the grid's order
  std::vector<std::string> captions_;
  std::size_t rows_ = 0;
};

}  // namespace phoneloc::ui
