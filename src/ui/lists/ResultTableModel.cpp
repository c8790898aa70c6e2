#include "ui/lists/ResultTableModel.h"

#include <algorithm>
#include <climits>

#include "ui/lists/SortOrder.h"

namespace phoneloc::ui {
namespace {
QString Utf8(std::string_view v) {
  return QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()));
}
int ClampInt(std::size_t n) { return static_cast<int>(std::min<std::size_t>(n, INT_MAX)); }
}  // namespace

ResultTableModel::ResultTableModel(const phoneloc::ResultTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {
  setObjectName(QStringLiteral("ds1"));
}

int ResultTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int ResultTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

bool ResultTableModel::Valid(int row, int column) const {
  // The table may already hold other rows and fields than the model shows
  // (a batch is filling it): cells outside the table read as empty.
  return row >= 0 && column >= 0 && row < rows_ && column < columns_ &&
         static_cast<std::size_t>(column) < table_.Fields().size() &&
         TableRow(row) < table_.RowCount();
}

std::size_t ResultTableModel::TableRow(int displayRow) const {
  if (displayRow < 0) return SIZE_MAX;
  auto r = static_cast<std::size_t>(displayRow);
  if (filter_.IsActive()) return r < shown_.size() ? shown_[r] : SIZE_MAX;
  if (order_.empty()) return r;
  return r < order_.size() ? order_[r] : SIZE_MAX;
}

int ResultTableModel::DisplayRow(std::size_t tableRow) const {
  if (ShowsTableOrder()) return tableRow < static_cast<std::size_t>(rows_) ? static_cast<int>(tableRow) : -1;
  const std::vector<std::uint32_t>& rows = filter_.IsActive() ? shown_ : order_;
  auto it = std::find(rows.begin(), rows.end(), static_cast<std::uint32_t>(tableRow));
  return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::EditRole) return {};
  if (!index.isValid() || !Valid(index.row(), index.column())) return {};
  QString text = Utf8(table_.Value(TableRow(index.row()), static_cast<std::size_t>(index.column())));
  // Tooltips only for cells too long to read in place.
  if (role == Qt::ToolTipRole && text.size() < 20) return {};
  return text;
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Vertical) {
    if (role == Qt::DisplayRole) return section + 1;
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
    return {};
  }
  if (section < 0 || static_cast<std::size_t>(section) >= table_.Fields().size()) return {};
  if (role == Qt::DisplayRole) return Utf8(table_.Fields()[static_cast<std::size_t>(section)].Label);
  if (role == Qt::TextAlignmentRole) return int(Qt::AlignCenter);
  return {};
}

Qt::ItemFlags ResultTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void ResultTableModel::Refresh() {
  columns_ = ClampInt(table_.Fields().size());
  total_ = suspended_ ? 0 : ClampInt(table_.RowCount());
  rows_ = suspended_ ? 0 : filter_.IsActive() ? ClampInt(shown_.size()) : total_;
}

void ResultTableModel::ApplyFilter() {
  shown_.clear();
  if (filter_.IsActive() && !suspended_) shown_ = phoneloc::FilterRows(table_, filter_, order_);
  else shown_.shrink_to_fit();
}

void ResultTableModel::SetFilter(const phoneloc::RowFilter& filter) {
  beginResetModel();
  filter_ = filter;
  ApplyFilter();
  Refresh();
  endResetModel();
  emit filterChanged();
}

void ResultTableModel::RebuildColumns() {
  beginResetModel();
  sortColumn_ = -1;
  order_.clear();
  order_.shrink_to_fit();
  // A new table starts unfiltered.
  const bool hadFilter = filter_.IsActive();
  filter_.Clear();
  ApplyFilter();
  Refresh();
  endResetModel();
  emit sortCleared();
  if (hadFilter) emit filterChanged();
  emit tableChanged();
}

void ResultTableModel::Suspend() {
  if (suspended_++ > 0) return;
  beginResetModel();
  rows_ = 0;
  endResetModel();
}

void ResultTableModel::Resume() {
  if (suspended_ == 0 || --suspended_ > 0) return;
  beginResetModel();
  Refresh();
  if (sortColumn_ >= 0 && sortColumn_ < columns_) {
    order_ = SortedRows(table_, static_cast<std::size_t>(sortColumn_), sortOrder_ == Qt::DescendingOrder);
  } else {
    sortColumn_ = -1;
    order_.clear();
  }
  ApplyFilter();
  Refresh();
  endResetModel();
  emit tableChanged();
}

void ResultTableModel::SortBy(int column, Qt::SortOrder order) {
  beginResetModel();
  Refresh();
  if (column >= 0 && column < columns_ && !suspended_) {
    sortColumn_ = column;
    sortOrder_ = order;
    order_ = SortedRows(table_, static_cast<std::size_t>(column), order == Qt::DescendingOrder);
  } else {
    sortColumn_ = -1;
    order_.clear();
    order_.shrink_to_fit();
  }
  ApplyFilter();
  Refresh();
  endResetModel();
}

void ResultTableModel::RemoveDisplayRows(const std::vector<int>& displayRows, phoneloc::ResultTable& table,
                                         phoneloc::ResultHistory* history) {
  const std::size_t n = table.RowCount();
  std::vector<bool> remove(n, false);
  std::size_t count = 0;
  for (int d : displayRows) {
    std::size_t r = TableRow(d);
    if (r < n && !remove[r]) {
      remove[r] = true;
      ++count;
    }
  }
  if (count == 0) return;
  beginResetModel();
  phoneloc::RemovedRows gone = table.RemoveRows(remove);
  if (history) history->AddRemoval(std::move(gone));
  // The sort and the filter stay: each kept row moves up by the removed
  // rows before it.
  std::vector<std::uint32_t> shift;
  auto keep = [&](std::vector<std::uint32_t>& rows) {
    if (rows.empty()) return;
    if (shift.empty()) {
      shift.resize(n);
      std::uint32_t removedBefore = 0;
      for (std::size_t r = 0; r < n; ++r) {
        shift[r] = removedBefore;
        if (remove[r]) ++removedBefore;
      }
    }
    std::vector<std::uint32_t> kept;
    kept.reserve(rows.size());
    for (std::uint32_t r : rows)
      if (r < n && !remove[r]) kept.push_back(r - shift[r]);
    rows = std::move(kept);
  };
  keep(order_);
  keep(shown_);
  Refresh();
  endResetModel();
  emit tableChanged();
}

}  // namespace phoneloc::ui
