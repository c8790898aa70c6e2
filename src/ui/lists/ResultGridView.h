#pragma once
// The result grid: read-only, whole rows, several at a time; numbered rows;
// sorting by a header click (ascending, descending, table order); columns
// shown, hidden and moved by the user; files dropped on it start a batch.
#include <QTableView>
#include <vector>

class QMenu;
class QToolButton;

namespace phoneloc {
class ResultHistory;
class ResultTable;
}

namespace phoneloc::ui {

inline constexpr char kNoRowMatches[] = "没有符合筛选条件的行";

class ResultTableModel;
class RowNumberHeader;

class ResultGridView : public QTableView {
  Q_OBJECT
 public:
  ResultGridView(phoneloc::ResultTable& table, QWidget* parent = nullptr);

  ResultTableModel* Model() const { return model_; }
  RowNumberHeader* Indicator() const { return indicator_; }
  QMenu* PopupMenu() const { return pmu1_; }
  void SetPopupMenu(QMenu* menu) { pmu1_ = menu; }

  // Columns from the table's fields: caption, width, centred caption. When
  // the updates resume after the rows are in, the widths follow the content.
  void BindColumns();
  void SuspendUpdates();
  void ResumeUpdates();
  // Every column as wide as its caption and the widest of its first
  // kFitSampleRows cells and of kFitSpreadRows more spread over the rest (a
  // number is always shown whole), up to a cap.
  void FitColumnsToContent();
  static constexpr int kFitSampleRows = 500;
  static constexpr int kFitSpreadRows = 100;
  static constexpr int kFitSpare = 4;
  // Focuses and shows the first row.
  void ShowFirstRow();
  // Sorts as a header click would (column -1: the table's order).
  void SortByColumn(int column, Qt::SortOrder order);

  // The display rows selected, ascending.
  std::vector<int> SelectedDisplayRows() const;
  // Removes the selected rows from the table at once, as a step of history
  // when one is given; false when none.
  bool DeleteSelectedRows(phoneloc::ResultHistory* history = nullptr);

  // The column check list (quick customisation).
  QMenu* BuildColumnMenu(QWidget* parent);
  // Visible columns, in the order shown (for exports of what the grid shows).
  std::vector<int> VisibleColumnsInOrder() const;

  // The text painted over an empty grid and shown as its hint; a filter
  // that lets no row by says so instead.
  void SetEmptyText(const QString& text) { emptyText_ = text; viewport()->update(); }
  // What an empty grid says now.
  QString ShownEmptyText() const;

 signals:
  // A file of an accepted kind was dropped.
  void fileDropped(const QString& path);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void updateGeometries() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void HeaderClicked(int column);
  void CopySelection() const;
  void RestoreSelection(const std::vector<std::size_t>& tableRows, std::size_t currentTableRow);

  phoneloc::ResultTable& table_;
  ResultTableModel* model_;
  RowNumberHeader* indicator_;
  QToolButton* chooser_ = nullptr;
  QMenu* pmu1_ = nullptr;
  QString emptyText_;
  int pendingRowHeight_ = -1;
  bool fitPending_ = false;
};

}  // namespace phoneloc::ui
