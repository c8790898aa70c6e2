#include "core/results/ResultTableSource.h"

namespace phoneloc {

std::size_t ResultTableSource::ColumnCount() const { return table_.Fields().size(); }

std::string_view ResultTableSource::Caption(std::size_t col) const {
  return table_.Fields()[col].Label;
}

std::size_t ResultTableSource::RowCount() const { return table_.RowCount(); }

std::string_view ResultTableSource::Cell(std::size_t row, std::size_t col) const {
  return table_.Value(row, col);
}

}  // namespace phoneloc
