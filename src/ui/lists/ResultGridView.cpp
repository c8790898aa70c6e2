#include "ui/lists/ResultGridView.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QToolButton>
#include <QToolTip>
#include <QWidgetAction>
#include <algorithm>

#include "ui/lists/InputFiles.h"
#include "ui/lists/ResultTableModel.h"
#include "ui/lists/RowNumberHeader.h"
#include "core/lookup/ResultTable.h"

namespace phoneloc::ui {

ResultGridView::ResultGridView(phoneloc::ResultTable& table, QWidget* parent)
    : QTableView(parent), table_(table) {
  setObjectName(QStringLiteral("cxgrdData"));
  model_ = new ResultTableModel(table_, this);
  indicator_ = new RowNumberHeader(this);
  setVerticalHeader(indicator_);
  setModel(model_);

  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setAlternatingRowColors(true);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  setAcceptDrops(true);
  viewport()->setAcceptDrops(true);
  setDropIndicatorShown(false);
  setDragDropMode(QAbstractItemView::DropOnly);

  QHeaderView* h = horizontalHeader();
  h->setObjectName(QStringLiteral("grdDataHeader"));
  h->setSectionsMovable(true);
  h->setSectionsClickable(true);
  h->setSortIndicatorShown(true);
  h->setSortIndicatorClearable(true);
  h->setSortIndicator(-1, Qt::AscendingOrder);
  h->setHighlightSections(false);
  h->setDefaultAlignment(Qt::AlignCenter);
  h->setContextMenuPolicy(Qt::CustomContextMenu);
  h->setStretchLastSection(false);
  connect(h, &QHeaderView::sectionClicked, this, &ResultGridView::HeaderClicked);
  connect(h, &QHeaderView::customContextMenuRequested, this, [this](const QPoint& pos) {
    QMenu* menu = BuildColumnMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(horizontalHeader()->mapToGlobal(pos));
  });
  connect(model_, &ResultTableModel::sortCleared, this,
          [this] { horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder); });

  // Rows are all of one height: dragging one row's edge sets it for all.
  indicator_->setDefaultSectionSize(fontMetrics().height() + 6);
  indicator_->viewport()->installEventFilter(this);
  connect(indicator_, &QHeaderView::sectionResized, this, [this](int, int, int newSize) {
    if (indicator_->viewport()->property("dragging").toBool()) pendingRowHeight_ = newSize;
  });

  // The button in the indicator column's header drops down the column list.
  chooser_ = new QToolButton(this);
  chooser_->setObjectName(QStringLiteral("grdDataColumns"));
  chooser_->setToolTip(QStringLiteral("显示或隐藏列"));
  chooser_->setAutoRaise(true);
  chooser_->setArrowType(Qt::DownArrow);
  connect(chooser_, &QToolButton::clicked, this, [this] {
    QMenu* menu = BuildColumnMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(chooser_->mapToGlobal(QPoint(0, chooser_->height())));
  });
}

void ResultGridView::BindColumns() {
  model_->RebuildColumns();
  QHeaderView* h = horizontalHeader();
  // Columns of a new table start shown, in field order, at their widths.
  for (int visual = 0; visual < h->count(); ++visual) {
    int logical = h->logicalIndex(visual);
    if (logical != visual) h->moveSection(h->visualIndex(visual), visual);
  }
  const auto& fields = table_.Fields();
  for (int c = 0; c < h->count() && static_cast<std::size_t>(c) < fields.size(); ++c) {
    h->showSection(c);
    h->resizeSection(c, fields[static_cast<std::size_t>(c)].DisplayWidth);
  }
  h->setSortIndicator(-1, Qt::AscendingOrder);
  // The rows come later: the widths follow them once they are in.
  fitPending_ = true;
}

void ResultGridView::SuspendUpdates() { model_->Suspend(); }

void ResultGridView::ResumeUpdates() {
  model_->Resume();
  indicator_->FitWidth();
  if (fitPending_) FitColumnsToContent();
}

void ResultGridView::FitColumnsToContent() {
  fitPending_ = false;
  ensurePolished();
  QHeaderView* h = horizontalHeader();
  // The first rows, and rows spread over the rest: a list whose numbers
  // are written differently further down is measured there too.
  std::vector<int> sample;
  const int rows = model_->rowCount();
  for (int r = 0; r < std::min(rows, kFitSampleRows); ++r) sample.push_back(r);
  if (rows > kFitSampleRows) {
    const int step = std::max(1, (rows - kFitSampleRows) / kFitSpreadRows);
    for (int r = kFitSampleRows; r < rows; r += step) sample.push_back(r);
  }
  // Room for 40 digits: a column of long texts stays within the window,
  // and its cells show the whole text as their tip.
  const int cap = fontMetrics().horizontalAdvance(QString(40, QLatin1Char('0')));
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  for (int c = 0; c < model_->columnCount(); ++c) {
    // What the skin's style gives a cell around its text (margins, the
    // grid line) is in the delegate's size, measured in the grid's font.
    int width = 0;
    for (int r : sample) {
      const QModelIndex index = model_->index(r, c);
      width = std::max(width, itemDelegateForIndex(index)->sizeHint(option, index).width());
    }
    // A few pixels more, so that the text does not touch the grid line.
    width = std::min(width + (showGrid() ? 1 : 0) + kFitSpare, cap);
    h->resizeSection(c, std::max(width, h->sectionSizeHint(c)));
  }
}

void ResultGridView::ShowFirstRow() {
  if (model_->rowCount() == 0) return;
  QModelIndex first = model_->index(0, 0);
  selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  scrollToTop();
}

void ResultGridView::HeaderClicked(int column) {
  // Ascending, descending, then the table's own order again.
  int newColumn = column;
  Qt::SortOrder order = Qt::AscendingOrder;
  if (model_->SortColumn() == column) {
    if (model_->SortOrder() == Qt::AscendingOrder) order = Qt::DescendingOrder;
    else newColumn = -1;
  }
  SortByColumn(newColumn, order);
}

void ResultGridView::SortByColumn(int column, Qt::SortOrder order) {
  // The selection and the focused row follow their rows to the new places.
  const QItemSelection before = selectionModel()->selection();
  const int rows = model_->rowCount();
  const bool all = rows > 0 && before.size() == 1 && before.first().top() == 0 &&
                   before.first().bottom() == rows - 1;
  std::vector<std::size_t> selected;
  if (!all)
    for (int d : SelectedDisplayRows()) selected.push_back(model_->TableRow(d));
  const QModelIndex current = currentIndex();
  const std::size_t currentRow = current.isValid() ? model_->TableRow(current.row()) : SIZE_MAX;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  model_->SortBy(column, order);
  QApplication::restoreOverrideCursor();
  horizontalHeader()->setSortIndicator(model_->SortColumn(), model_->SortOrder());
  RestoreSelection(selected, currentRow);
  if (all) selectAll();
}

void ResultGridView::RestoreSelection(const std::vector<std::size_t>& tableRows,
                                      std::size_t currentTableRow) {
  if (tableRows.empty() && currentTableRow == SIZE_MAX) return;
  const int rows = model_->rowCount();
  // Where each table row is shown now.
  std::vector<int> displayOf;
  if (!model_->ShowsTableOrder()) {
    displayOf.assign(table_.RowCount(), -1);
    for (int d = 0; d < rows; ++d) {
      std::size_t r = model_->TableRow(d);
      if (r < displayOf.size()) displayOf[r] = d;
    }
  }
  auto place = [&](std::size_t r) -> int {
    if (displayOf.empty()) return r < static_cast<std::size_t>(rows) ? static_cast<int>(r) : -1;
    return r < displayOf.size() ? displayOf[r] : -1;
  };
  std::vector<int> shown;
  shown.reserve(tableRows.size());
  for (std::size_t r : tableRows)
    if (int d = place(r); d >= 0) shown.push_back(d);
  std::sort(shown.begin(), shown.end());
  QItemSelection selection;
  const int lastColumn = model_->columnCount() - 1;
  for (std::size_t i = 0; i < shown.size();) {
    std::size_t j = i;
    while (j + 1 < shown.size() && shown[j + 1] == shown[j] + 1) ++j;
    selection.append(QItemSelectionRange(model_->index(shown[i], 0), model_->index(shown[j], lastColumn)));
    i = j + 1;
  }
  if (int d = currentTableRow == SIZE_MAX ? -1 : place(currentTableRow); d >= 0)
    selectionModel()->setCurrentIndex(model_->index(d, 0), QItemSelectionModel::NoUpdate);
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

std::vector<int> ResultGridView::SelectedDisplayRows() const {
  std::vector<int> rows;
  if (!selectionModel()) return rows;
  for (const QItemSelectionRange& range : selectionModel()->selection())
    for (int r = range.top(); r <= range.bottom(); ++r) rows.push_back(r);
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

bool ResultGridView::DeleteSelectedRows(phoneloc::ResultHistory* history) {
  if (!table_.IsOpen() || table_.RowCount() == 0) return false;
  std::vector<int> rows = SelectedDisplayRows();
  if (rows.empty()) return false;
  const int firstGone = rows.front();
  model_->RemoveDisplayRows(rows, table_, history);
  indicator_->FitWidth();
  // The focus goes to the row that took the place of the first one removed.
  if (int n = model_->rowCount(); n > 0) {
    QModelIndex next = model_->index(std::min(firstGone, n - 1), 0);
    selectionModel()->setCurrentIndex(next, QItemSelectionModel::NoUpdate);
  }
  return true;
}

QMenu* ResultGridView::BuildColumnMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->setObjectName(QStringLiteral("grdDataColumnMenu"));
  QHeaderView* h = horizontalHeader();
  for (int visual = 0; visual < h->count(); ++visual) {
    const int logical = h->logicalIndex(visual);
    auto* box = new QCheckBox(model_->headerData(logical, Qt::Horizontal, Qt::DisplayRole).toString(), menu);
    box->setObjectName(QStringLiteral("column%1").arg(logical));
    box->setChecked(!h->isSectionHidden(logical));
    box->setStyleSheet(QStringLiteral("QCheckBox { padding: 3px 12px 3px 8px; }"));
    connect(box, &QCheckBox::toggled, this, [this, h, logical, box](bool on) {
      if (!on && h->count() - h->hiddenSectionCount() <= 1) {
        // The last shown column stays: a grid without columns is a dead end.
        QSignalBlocker block(box);
        box->setChecked(true);
        return;
      }
      h->setSectionHidden(logical, !on);
    });
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(box);
    menu->addAction(action);
  }
  if (h->count() == 0) menu->addAction(QStringLiteral("（无列）"))->setEnabled(false);
  return menu;
}

std::vector<int> ResultGridView::VisibleColumnsInOrder() const {
  std::vector<int> cols;
  const QHeaderView* h = horizontalHeader();
  for (int visual = 0; visual < h->count(); ++visual) {
    int logical = h->logicalIndex(visual);
    if (!h->isSectionHidden(logical)) cols.push_back(logical);
  }
  return cols;
}

void ResultGridView::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
  else event->ignore();
}

void ResultGridView::dragMoveEvent(QDragMoveEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
  else event->ignore();
}

void ResultGridView::dropEvent(QDropEvent* event) {
  if (!event->mimeData()->hasUrls()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  if (auto path = FirstInputFile(event->mimeData()->urls())) emit fileDropped(*path);
}

void ResultGridView::contextMenuEvent(QContextMenuEvent* event) {
  if (pmu1_) pmu1_->popup(event->globalPos());
}

void ResultGridView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy)) {
    CopySelection();
    return;
  }
  // The grid's own delete keys do nothing: rows go through the menu only.
  if (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace) return;
  QTableView::keyPressEvent(event);
}

void ResultGridView::CopySelection() const {
  std::vector<int> rows = SelectedDisplayRows();
  if (rows.empty()) return;
  const std::vector<int> cols = VisibleColumnsInOrder();
  QString text;
  for (int r : rows) {
    for (std::size_t i = 0; i < cols.size(); ++i) {
      if (i) text += QLatin1Char('\t');
      text += model_->data(model_->index(r, cols[i]), Qt::DisplayRole).toString();
    }
    text += QLatin1Char('\n');
  }
  QApplication::clipboard()->setText(text);
}

QString ResultGridView::ShownEmptyText() const {
  return model_->IsFiltered() ? QString::fromUtf8(kNoRowMatches) : emptyText_;
}

void ResultGridView::paintEvent(QPaintEvent* event) {
  QTableView::paintEvent(event);
  const QString text = ShownEmptyText();
  if (model_->rowCount() == 0 && !text.isEmpty()) {
    QPainter p(viewport());
    p.setPen(palette().color(QPalette::PlaceholderText));
    QRect r = viewport()->rect().adjusted(20, 40, -20, -20);
    p.drawText(r, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text);
  }
}

bool ResultGridView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    QModelIndex idx = indexAt(help->pos());
    if (!idx.isValid() || model_->data(idx, Qt::ToolTipRole).isNull()) {
      // Where no cell has a tip of its own, the grid's hint is shown.
      if (!toolTip().isEmpty()) QToolTip::showText(help->globalPos(), toolTip(), viewport());
      else QToolTip::hideText();
      return true;
    }
  }
  return QTableView::viewportEvent(event);
}

void ResultGridView::updateGeometries() {
  QTableView::updateGeometries();
  if (!chooser_) return;
  const int fw = frameWidth();
  chooser_->setGeometry(fw, fw, verticalHeader()->width(), horizontalHeader()->height());
  chooser_->raise();
}

bool ResultGridView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == indicator_->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) {
      indicator_->viewport()->setProperty("dragging", true);
      pendingRowHeight_ = -1;
    } else if (event->type() == QEvent::MouseButtonRelease) {
      indicator_->viewport()->setProperty("dragging", false);
      if (pendingRowHeight_ > 0) {
        const int h = pendingRowHeight_;
        pendingRowHeight_ = -1;
        // Every row takes the new default height at once.
        indicator_->setDefaultSectionSize(h);
      }
    }
  }
  return QTableView::eventFilter(watched, event);
}

}  // namespace phoneloc::ui
