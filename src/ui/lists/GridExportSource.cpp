#include "ui/lists/GridExportSource.h"

#include "ui/lists/ResultGridView.h"
#include "ui/lists/ResultTableModel.h"

namespace phoneloc::ui {

GridExportSource::GridExportSource(const ResultGridView& grid, const phoneloc::ResultTable& table)
    : table_(table), model_(*grid.Model()) {
  for (int column : grid.VisibleColumnsInOrder()) {
    if (column < 0 || static_cast<std::size_t>(column) >= table.Fields().size()) continue;
    columns_.push_back(static_cast<std::size_t>(column));
    captions_.push_back(model_.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
  }
  // The rows the grid shows; the model counts none while a batch fills the table.
  rows_ = static_cast<std::size_t>(std::max(0, model_.rowCount()));
}

std::string_view GridExportSource::Cell(std::size_t row, std::size_t col) const {
  const std::size_t tableRow = model_.TableRow(static_cast<int>(row));
  if (tableRow >= table_.RowCount()) return {};
  return table_.Value(tableRow, columns_[col]);
}

phoneloc::CellKind GridExportSource::Kind(std::size_t row, std::size_t col) const {
  const std::size_t tableRow = model_.TableRow(static_cast<int>(row));
  if (tableRow >= table_.RowCount()) return phoneloc::CellKind::Text;
  return table_.Kind(tableRow, columns_[col]);
}

std::size_t GridExportSource::ColumnOf(std::size_t field) const {
  for (std::size_t c = 0; c < columns_.size(); ++c)
    if (columns_[c] == field) return c;
  return columns_.size();
}

}  // namespace phoneloc::ui
