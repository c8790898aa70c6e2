// The result grid: row numbers, selection, sorting, deleting, columns.
#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QMenu>
#include <QStyle>
#include <QTest>
#include <QToolButton>

#include "UiFixture.h"
#include "UiTests.h"
#include "core/export/Export.h"
#include "ui/frame/FileDialogs.h"
#include "ui/frame/MessageBoxes.h"
#include "ui/lists/ResultGridView.h"
#include "ui/lists/ResultTableModel.h"
#include "ui/lists/RowNumberHeader.h"

namespace phoneloc::ui::test {
namespace {

// The last digit of each number is its input position, 0 to 9, so any order can be read off at a
// glance.
const QString kTenNumbers = QStringLiteral(
    "13912345670\n13800138001\n13000000002\n18907550003\n13307550004\n"
    "13912345675\n13800138006\n13000000007\n18907550008\n13307550009\n");

// Reads the model directly. After sorting, the model's rows are in the shown order, so row means
// the displayed row.
QString Cell(TfrmF_Main& w, int row, int column) {
  auto* m = w.Grid()->Model();
  return m->data(m->index(row, column), Qt::DisplayRole).toString();
}

// Clears the selection first. Each index in column 0, selected with the Rows flag, extends to the
// whole row.
void SelectRows(ResultGridView* g, std::initializer_list<int> rows) {
  g->clearSelection();
  for (int r : rows)
    g->selectionModel()->select(g->Model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// Collects one column's display text, top to bottom, over every row of the model.
QStringList Column(TfrmF_Main& w, int column) {
  QStringList values;
  for (int r = 0; r < w.Grid()->Model()->rowCount(); ++r) values << Cell(w, r, column);
  return values;
}

// Looks the delete action up by its object name, giving null when none exists.
QAction* DeleteCommand(TfrmF_Main& w) { return w.findChild<QAction*>(QStringLiteral("btnDelete")); }

}  // namespace

class GridTest : public QObject {
  Q_OBJECT
 private slots:
  // Empties the box history, so BoxCount starts from zero in each test, and drops any primed file
  // name.
  void init() {
    MessageBoxes::ClearHistory();
    FileDialogs::ClearPrimed();
  }

  // Columns are as wide as their content in the grid's font, so that a
  // number is always shown whole: a workbook's widths in points, a CSV
  // table without widths and a list alike. Long texts stop at a cap.
  void columnWidthsFollowTheContent_data() {
    QTest::addColumn<QString>("file");
    QTest::newRow("list") << "list.txt";
    QTest::newRow("CSV table") << "table.csv";
    QTest::newRow("workbook") << "book.xlsx";
    QTest::newRow("old workbook") << "book.xls";
  }
  void columnWidthsFollowTheContent() {
    QFETCH(QString, file);
    // The number column has the short "138" in row 0 and the full number in row 1, so the width
    // must follow the longest cell, not the first. The note column holds 300 x's to reach the
    // width cap.
    struct Book : phoneloc::ExportSource {
      std::size_t ColumnCount() const override { return 3; }
      std::string_view Caption(std::size_t c) const override { return c == 0 ? "序号" : c == 1 ? "手机" : "备注"; }
      std::size_t RowCount() const override { return 2; }
      std::string_view Cell(std::size_t r, std::size_t c) const override {
        static const std::string note(300, 'x');
        if (c == 2) return note;
        return c == 0 ? (r == 0 ? "1" : "2") : (r == 0 ? "138" : "13800138000");
      }
    } book;
    AppFolder folder;
    folder.Write("list.txt", "138\n13800138000\n");
    // Here the 300 x's are in the first row's note, the opposite row to the workbooks.
    folder.Write("table.csv", "序号,手机,备注\n1,138," + std::string(300, 'x') + "\n2,13800138000,x\n");
    phoneloc::ExportTo(book, folder / "book.xlsx", phoneloc::ExportFormat::Xlsx);
    phoneloc::ExportTo(book, folder / "book.xls", phoneloc::ExportFormat::Xls);
    auto w = OpenMainWindow(folder);
    FileDialogs::SetNextFileName(QString::fromStdString((folder / file.toStdString()).string()));
    Find<QToolButton>(w, "btnSelFile")->click();
    WAIT_FOR_JOB(w);
    ResultGridView* g = w->Grid();
    QCOMPARE(g->Model()->rowCount(), 2);
    // A plain list gives a grid whose number column is first. The other inputs keep 序号 first,
    // putting the numbers at 1.
    const int phone = file == "list.txt" ? 0 : 1;
    QCOMPARE(Cell(*w, 1, phone), QStringLiteral("13800138000"));
    // The text and the margins the style gives a cell on either side.
    const int margin = g->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, g) + 1;
    const int number = g->fontMetrics().horizontalAdvance(QStringLiteral("13800138000"));
    QHeaderView* h = g->horizontalHeader();
    QVERIFY2(h->sectionSize(phone) >= number + 2 * margin,
             qPrintable(QStringLiteral("%1 < %2").arg(h->sectionSize(phone)).arg(number + 2 * margin)));
    // Not much wider than it needs either.
    QVERIFY(h->sectionSize(phone) <= std::max(number + 2 * margin + 8, h->sectionSizeHint(phone)));
    // Every column is at least as wide as its caption needs.
    for (int c = 0; c < g->Model()->columnCount(); ++c) QVERIFY(h->sectionSize(c) >= h->sectionSizeHint(c));
    // Only the three-column inputs have the note column.
    if (phone == 1) {
      const int note = g->fontMetrics().horizontalAdvance(QString(300, QLatin1Char('x')));
      // The 300-character note is capped below half its full width. The cap is still at least
      // about 40 digits wide, minus one pixel of rounding allowance.
      QVERIFY(h->sectionSize(2) < note / 2);
      QVERIFY(h->sectionSize(2) >= g->fontMetrics().horizontalAdvance(QString(40, QLatin1Char('0'))) - 1);
    }
    // A later de-duplication or deletion keeps the widths the user set.
    h->resizeSection(phone, 300);
    Find<QToolButton>(w, "btnDelSame")->click();
    QCOMPARE(h->sectionSize(phone), 300);
    CloseMainWindow(w);
  }

  // Numbers written longer further down a long list are measured too.
  void columnWidthFollowsRowsFurtherDown() {
    QString memo;
    // Rows 2000 to 2099 use the longer spaced form, and every other row uses the plain 11 digits.
    for (int r = 0; r < 3000; ++r)
      memo += r >= 2000 && r < 2100 ? QStringLiteral("+86 138 0013 8000\n") : QStringLiteral("13800138000\n");
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, memo);
    ResultGridView* g = w->Grid();
    QCOMPARE(g->Model()->rowCount(), 3000);
    // The column is wider than the spaced form, so rows from 2000 on were measured too.
    QVERIFY(g->horizontalHeader()->sectionSize(0) >
            g->fontMetrics().horizontalAdvance(QStringLiteral("+86 138 0013 8000")));
    CloseMainWindow(w);
  }

  void rowNumbersAndSelectedRowsInBoldRed() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, kTenNumbers);
    ResultGridView* g = w->Grid();
    for (int r = 0; r < 10; ++r)
      QCOMPARE(g->Model()->headerData(r, Qt::Vertical, Qt::DisplayRole).toInt(), r + 1);
    SelectRows(g, {2, 4});
    RowNumberHeader* h = g->Indicator();
    QVERIFY(h->width() >= RowNumberHeader::kMinimumWidth);
    for (int r = 0; r < 10; ++r) {
      const bool selected = r == 2 || r == 4;
      QCOMPARE(h->NumberFont(r).bold(), selected);
      // Selected rows show their numbers in bold red, and the others in the palette's normal text
      // color.
      QCOMPARE(h->NumberColor(r), selected ? QColor(255, 0, 0) : h->palette().color(QPalette::WindowText));
    }
    CloseMainWindow(w);
  }

  void deletingSelectedRowsAtOnce() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    // Before any batch the command does nothing.
    DeleteCommand(*w)->trigger();
    QVERIFY(!w->Table().IsOpen());
    RunMemoBatch(*w, kTenNumbers);
    ResultGridView* g = w->Grid();
    g->clearSelection();
    DeleteCommand(*w)->trigger();
    // With nothing selected, the delete command removes no rows.
    QCOMPARE(g->Model()->rowCount(), 10);
    SelectRows(g, {1, 4, 8});
    const int boxes = BoxCount();
    DeleteCommand(*w)->trigger();
    // The deletion asks no question: the box count is unchanged.
    QCOMPARE(BoxCount(), boxes);
    QCOMPARE(g->Model()->rowCount(), 7);
    // Rows 1, 4 and 8 are gone, leaving the numbers that end in 0, 2, 3, 5, 6, 7 and 9.
    QCOMPARE(Column(*w, 0), QStringList({"13912345670", "13000000002", "18907550003", "13912345675",
                                         "13800138006", "13000000007", "13307550009"}));
    // The row numbers are renumbered 1 to 7 with no gaps.
    for (int r = 0; r < 7; ++r)
      QCOMPARE(g->Model()->headerData(r, Qt::Vertical, Qt::DisplayRole).toInt(), r + 1);
    CloseMainWindow(w);
  }

  void gridIsReadOnlyAndIgnoresDeleteKeys() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, kTenNumbers);
    ResultGridView* g = w->Grid();
    g->setFocus();
    SelectRows(g, {0});
    g->setCurrentIndex(g->Model()->index(0, 0));
    QTest::keyClick(g, Qt::Key_Delete);
    QTest::keyClick(g, Qt::Key_Backspace);
    QTest::keyClicks(g, "99");
    QTest::keyClick(g, Qt::Key_F2);
    // None of the keys changed the grid: no rows were removed and the cell is unchanged.
    QCOMPARE(g->Model()->rowCount(), 10);
    QCOMPARE(Cell(*w, 0, 0), QStringLiteral("13912345670"));
    // Cells lack the editable flag, so F2 and typing start no editor.
    QVERIFY(!(g->Model()->flags(g->Model()->index(0, 0)) & Qt::ItemIsEditable));
    CloseMainWindow(w);
  }

  void sortingByHeaderClicksAndNumbersFollow() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, kTenNumbers);
    ResultGridView* g = w->Grid();
    QHeaderView* header = g->horizontalHeader();
    SelectRows(g, {1});  // 13800138001
    // The first click sorts ascending, with 13000000002 before 13000000007 and 18907550008 last.
    emit header->sectionClicked(0);
    QCOMPARE(Column(*w, 0).first(), QStringLiteral("13000000002"));
    QCOMPARE(Column(*w, 0).last(), QStringLiteral("18907550008"));
    QCOMPARE(header->sortIndicatorSection(), 0);
    // The row numbers count the order shown; the selection went along.
    QCOMPARE(g->Model()->headerData(0, Qt::Vertical, Qt::DisplayRole).toInt(), 1);
    // In ascending order, 13000000002, 13000000007, 13307550004 and 13307550009 come before
    // 13800138001, so the selection follows it to displayed row 4.
    QCOMPARE(g->SelectedDisplayRows(), std::vector<int>{4});
    QCOMPARE(Cell(*w, 4, 0), QStringLiteral("13800138001"));
    emit header->sectionClicked(0);
    QCOMPARE(Column(*w, 0).first(), QStringLiteral("18907550008"));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // The third click on the same column returns to input order, leaving sort column -1. The cycle
    // is ascending, descending, unsorted.
    emit header->sectionClicked(0);
    QCOMPARE(Column(*w, 0).first(), QStringLiteral("13912345670"));
    QCOMPARE(g->Model()->SortColumn(), -1);
    // Chinese provinces follow pinyin: bei, guang, jiang, shan.
    emit header->sectionClicked(1);
    QStringList provinces = Column(*w, 1);
    // removeDuplicates keeps first occurrences, so the list shows the order in which the province
    // groups appear.
    provinces.removeDuplicates();
    QCOMPARE(provinces, QStringList({"北京", "广东", "江苏", "山东"}));
    // Deleting keeps the sort; the numbers start again from 1.
    SelectRows(g, {0});
    DeleteCommand(*w)->trigger();
    // The deletion keeps the sort on column 1.
    QCOMPARE(g->Model()->SortColumn(), 1);
    QCOMPARE(g->Model()->headerData(0, Qt::Vertical, Qt::DisplayRole).toInt(), 1);
    // A new batch shows its rows in input order again.
    RunMemoBatch(*w, kTenNumbers);
    // A new batch clears both the model's sort column and the header's sort indicator.
    QCOMPARE(g->Model()->SortColumn(), -1);
    QCOMPARE(header->sortIndicatorSection(), -1);
    CloseMainWindow(w);
  }

  void columnsCanBeHiddenAndShownAgain() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, kTenNumbers);
    ResultGridView* g = w->Grid();
    // The menu is built without a parent and freed by the unique_ptr. Each checkbox is named
    // "column" plus its column index.
    std::unique_ptr<QMenu> menu(g->BuildColumnMenu(nullptr));
    auto* city = menu->findChild<QCheckBox*>(QStringLiteral("column2"));
    QVERIFY(city);
    QCOMPARE(city->text(), QStringLiteral("归属地城市"));
    city->setChecked(false);
    QVERIFY(g->horizontalHeader()->isSectionHidden(2));
    QCOMPARE(g->VisibleColumnsInOrder(), (std::vector<int>{0, 1}));
    menu->findChild<QCheckBox*>(QStringLiteral("column0"))->setChecked(false);
    auto* last = menu->findChild<QCheckBox*>(QStringLiteral("column1"));
    last->setChecked(false);
    // The last shown column stays.
    QVERIFY(last->isChecked());
    QCOMPARE(g->VisibleColumnsInOrder(), std::vector<int>{1});
    // A new batch shows every column again.
    RunMemoBatch(*w, kTenNumbers);
    QCOMPARE(g->VisibleColumnsInOrder(), (std::vector<int>{0, 1, 2}));
    CloseMainWindow(w);
  }

  void draggingOneRowEdgeSizesAllRows() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, kTenNumbers);
    RowNumberHeader* h = w->Grid()->Indicator();
    QWidget* vp = h->viewport();
    // The last pixel row of row 0's section, where a press grabs that row's lower edge.
    const int y = h->sectionViewportPosition(0) + h->sectionSize(0) - 1;
    QTest::mousePress(vp, Qt::LeftButton, {}, QPoint(10, y));
    QTest::mouseMove(vp, QPoint(10, y + 15));
    // Drags the edge 15 pixels down before releasing.
    QTest::mouseRelease(vp, Qt::LeftButton, {}, QPoint(10, y + 15));
    const int tall = h->sectionSize(0);
    QVERIFY(tall > 20);
    // Row 7, which was never dragged, gets the same height, so the drag resized every row.
    QCOMPARE(h->sectionSize(7), tall);
    CloseMainWindow(w);
  }
};

// Gives the runner a new instance of the test class, owned by the returned pointer.
std::unique_ptr<QObject> MakeGridTest() { return std::make_unique<GridTest>(); }

}  // namespace phoneloc::ui::test

#include "GridTest.moc"
