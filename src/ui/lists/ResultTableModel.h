#pragma once
// The result table as a Qt model, without copying a row: every cell is
// read from the table when the view asks. While a batch fills the table
// the model shows nothing new; it catches up in one reset at the end.
// A filter shows only some rows, in the sorted order; the table keeps all.
#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

#include "core/results/ResultHistory.h"
#include "core/results/RowFilter.h"
#include "core/lookup/ResultTable.h"

namespace phoneloc::ui {

class ResultTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  ResultTableModel(const phoneloc::ResultTable& table, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  // The table's fields changed: new columns, no sort.
  void RebuildColumns();
  // Stops following the table until Resume.
  void Suspend();
  // Follows the table again, keeping the sort when the columns stayed.
  void Resume();
  bool IsSuspended() const { return suspended_ > 0; }

  // Sorts the shown rows by a column; column -1 shows the table's order.
  void SortBy(int column, Qt::SortOrder order);
  int SortColumn() const { return sortColumn_; }
  Qt::SortOrder SortOrder() const { return sortOrder_; }

  // Shows only the rows the filter lets by (all rows for an empty filter).
  void SetFilter(const phoneloc::RowFilter& filter);
  const phoneloc::RowFilter& Filter() const { return filter_; }
  bool IsFiltered() const { return filter_.IsActive(); }
  // The number of rows of the table the model follows.
  int TotalRows() const { return total_; }

  // The table row shown at a display row.
  std::size_t TableRow(int displayRow) const;
  // Whether display rows are table rows (no sort, no filter).
  bool ShowsTableOrder() const { return order_.empty() && !filter_.IsActive(); }
  // The display row of a table row (slow for large sorted tables: linear).
  int DisplayRow(std::size_t tableRow) const;
  // Removes the rows shown at these display rows from the table, in one
  // step, recorded in history when one is given.
  void RemoveDisplayRows(const std::vector<int>& displayRows, phoneloc::ResultTable& table,
                         phoneloc::ResultHistory* history = nullptr);

 signals:
  void sortCleared();
  // The filter was set or cleared (a new table clears it).
  void filterChanged();
  // The table's rows changed: a batch or a de-duplication ended, rows were
  // removed, or a new table was started.
  void tableChanged();

 private:
  bool Valid(int row, int column) const;
  void Refresh();
  void ApplyFilter();

  const phoneloc::ResultTable& table_;
  int rows_ = 0;
  int columns_ = 0;
  int suspended_ = 0;
  int sortColumn_ = -1;
  Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
  std::vector<std::uint32_t> order_;  // empty: the table's own order
  phoneloc::RowFilter filter_;
  std::vector<std::uint32_t> shown_;  // the rows of order_ that pass an active filter
  int total_ = 0;
};

}  // namespace phoneloc::ui
