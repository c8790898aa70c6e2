// The statistics page and the filters of the grid: counts after a batch,
// a de-duplication and deleted rows; a click on the page filtering the
// grid; the text filter; export of a filtered view; a new batch clearing it.
#include <QAction>
#include <QApplication>
#include <QInputMethodEvent>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "UiFixture.h"
#include "UiTests.h"
#include "ui/frame/FileDialogs.h"
#include "ui/frame/MessageBoxes.h"
#include "ui/lists/FilterBar.h"
#include "ui/lists/ResultGridView.h"
#include "ui/lists/ResultTableModel.h"
#include "ui/lists/RowNumberHeader.h"
#include "ui/lists/StatisticsPage.h"
#include "support/Messages.h"

namespace phoneloc::ui::test {
namespace {

using phoneloc::LocField;

// Mobile numbers of three provinces, two fixed-line numbers, one known only
// by its segment (199: 中国电信), one unknown.
const QString kNumbers = QStringLiteral(
    "13800138000\n13800138001\n13912345678\n18907551234\n13307551234\n"
    "0755-88888888\n010-12345678\nabc\n19999999999\n");

QString Cell(TfrmF_Main& w, int row, int column) {
  auto* m = w.Grid()->Model();
  return m->data(m->index(row, column), Qt::DisplayRole).toString();
}

QStringList Column(TfrmF_Main& w, int column) {
  QStringList values;
  for (int r = 0; r < w.Grid()->Model()->rowCount(); ++r) values << Cell(w, r, column);
  return values;
}

// A table of the page as "name count share" lines.
QStringList TableLines(TfrmF_Main& w, const char* name) {
  auto* t = Find<QTableWidget>(&w, name);
  QStringList lines;
  for (int r = 0; t && r < t->rowCount(); ++r)
    lines << t->item(r, 0)->text() + QLatin1Char(' ') + t->item(r, 1)->text() + QLatin1Char(' ') + t->item(r, 2)->text();
  return lines;
}

// The bar of a value: its index in the chart's set, -1 when none.
int BarOf(TfrmF_Main& w, LocField field, const QString& value) {
  QBarSet* bars = w.Statistics()->Bars(field);
  for (int i = 0; bars && i < bars->count(); ++i)
    if (w.Statistics()->BarValue(field, i) == value) return i;
  return -1;
}

QLabel* RowsLabel(TfrmF_Main& w) { return Find<QLabel>(&w, "lblRows"); }

// Types into the filter box as a user would (Chinese through the input
// method) and presses Enter.
void TypeFilter(TfrmF_Main& w, const QString& text) {
  QLineEdit* box = Find<QLineEdit>(&w, "edtFilter");
  box->selectAll();
  QTest::keyClick(box, Qt::Key_Delete);
  for (QChar c : text) {
    if (c.unicode() < 0x80) {
      QTest::keyClick(box, c.toLatin1());
    } else {
      QInputMethodEvent typed;
      typed.setCommitString(QString(c));
      QApplication::sendEvent(box, &typed);
    }
  }
  QCOMPARE(box->text(), text);
  QTest::keyClick(box, Qt::Key_Return);
}

void ClickTableRow(TfrmF_Main& w, const char* table, int row) {
  auto* t = Find<QTableWidget>(&w, table);
  QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->visualItemRect(t->item(row, 0)).center());
}


}  // namespace

class StatsTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    MessageBoxes::ClearHistory();
    FileDialogs::ClearPrimed();
  }

  void pageCountsEveryBatch() {
    AppFolder folder;
    folder.Write("config.ini", "[Version]\r\nGETRUNCOMP=1\r\n");
    auto w = OpenMainWindow(folder);
    QTabWidget* pages = w->Pages();
    QCOMPARE(pages->indexOf(w->Statistics()), 2);
    QCOMPARE(pages->tabText(2), QStringLiteral("统计"));
    QVERIFY(pages->isTabVisible(2));
    QCOMPARE(w->Statistics()->objectName(), QStringLiteral("tabStats"));
    QCOMPARE(w->Statistics()->Shown().Rows, std::size_t{0});

    RunMemoBatch(*w, kNumbers);
    QCOMPARE(pages->currentWidget()->objectName(), QStringLiteral("tabMain"));
    QCOMPARE(TableLines(*w, "tblSummary"), (QStringList{"总行数 9 100.0%", "手机号码 5 55.6%", "固话号码 2 22.2%",
                                                        "仅知卡类型 1 11.1%", "未查到 1 11.1%"}));
    QCOMPARE(TableLines(*w, "tblProvince"), (QStringList{"北京 3 42.9%", "广东 3 42.9%", "江苏 1 14.3%"}));
    // The segment's row counts among the card types, not among the places.
    QCOMPARE(TableLines(*w, "tblCardType"),
             (QStringList{"中国电信 3 37.5%", "中国移动 3 37.5%", "固话号码 2 25.0%"}));
    QCOMPARE(TableLines(*w, "tblCity"), (QStringList{"北京 3 42.9%", "深圳 2 28.6%", "东莞 1 14.3%", "常州 1 14.3%"}));
    // The chart has the same values, the largest on top (the last bar).
    QBarSet* bars = w->Statistics()->Bars(LocField::City);
    QCOMPARE(bars->count(), 4);
    QCOMPARE(bars->at(3), 3.0);
    QCOMPARE(bars->at(0), 1.0);
    QCOMPARE(w->Statistics()->BarValue(LocField::City, 3), QStringLiteral("北京"));
    QVERIFY(Find<QChartView>(w, "chtProvince") && Find<QChartView>(w, "chtCardType") && Find<QChartView>(w, "chtCity"));

    // Deleting rows and de-duplicating count again.
    ResultGridView* g = w->Grid();
    g->clearSelection();
    for (int r : {6, 7})
      g->selectionModel()->select(g->Model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w->findChild<QAction*>(QStringLiteral("btnDelete"))->trigger();
    QCOMPARE(TableLines(*w, "tblSummary"),
             (QStringList{"总行数 7 100.0%", "手机号码 5 71.4%", "固话号码 1 14.3%", "仅知卡类型 1 14.3%",
                          "未查到 0 0.0%"}));
    RunMemoBatch(*w, QStringLiteral("13800138000\n13800138000\n13912345678\n"));
    QCOMPARE(w->Statistics()->Shown().Rows, std::size_t{3});
    Find<QToolButton>(w, "btnDelSame")->click();
    QCOMPARE(LastBoxText(), QString::fromStdString(texts::DedupDone(1)));
    QCOMPARE(TableLines(*w, "tblProvince"), (QStringList{"北京 1 50.0%", "江苏 1 50.0%"}));
    QCOMPARE(w->Statistics()->Shown().Rows, std::size_t{2});
    CloseMainWindow(w);
  }

  void clickOnThePageFiltersTheGrid() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, kNumbers);
    ResultTableModel* m = w->Grid()->Model();
    QCOMPARE(RowsLabel(*w)->text(), QStringLiteral("共 9 行"));
    w->Pages()->setCurrentWidget(w->Statistics());

    // A bar of the province chart.
    const int guangdong = BarOf(*w, LocField::Province, QStringLiteral("广东"));
    QVERIFY(guangdong >= 0);
    emit w->Statistics()->Bars(LocField::Province)->clicked(guangdong);
    QCOMPARE(w->Pages()->currentWidget()->objectName(), QStringLiteral("tabMain"));
    QCOMPARE(Column(*w, 0), (QStringList{"18907551234", "13307551234", "0755-88888888"}));
    QCOMPARE(Column(*w, 1), (QStringList{"广东", "广东", "广东"}));
    // The row numbers count the rows shown.
    for (int r = 0; r < 3; ++r) QCOMPARE(m->headerData(r, Qt::Vertical, Qt::DisplayRole).toInt(), r + 1);
    QCOMPARE(w->Grid()->Indicator()->count(), 3);
    QVERIFY(RowsLabel(*w)->isVisible());
    QCOMPARE(RowsLabel(*w)->text(), QStringLiteral("显示 3 / 9 行"));
    auto* provinceItem = Find<QToolButton>(w, "btnFilterProvince");
    QVERIFY(provinceItem);
    QVERIFY(provinceItem->text().contains(QStringLiteral("广东")));

    // A row of the card type table, with the province filter still on.
    w->Pages()->setCurrentWidget(w->Statistics());
    const int landline = TableLines(*w, "tblCardType").indexOf(QStringLiteral("固话号码 2 25.0%"));
    QVERIFY(landline >= 0);
    ClickTableRow(*w, "tblCardType", landline);
    QCOMPARE(w->Pages()->currentWidget()->objectName(), QStringLiteral("tabMain"));
    QCOMPARE(Column(*w, 0), QStringList{"0755-88888888"});
    QCOMPARE(RowsLabel(*w)->text(), QStringLiteral("显示 1 / 9 行"));

    // A city replaces nothing but adds; removing the province item widens again.
    w->FilterGridBy(LocField::City, QStringLiteral("北京"));
    QCOMPARE(Column(*w, 0), QStringList{});
    QCOMPARE(RowsLabel(*w)->text(), QStringLiteral("显示 0 / 9 行"));
    Find<QToolButton>(w, "btnFilterProvince")->click();
    QCOMPARE(Column(*w, 0), QStringList{"010-12345678"});

    // A card type takes in the number known only by its segment.
    Find<QPushButton>(w, "btnClearFilter")->click();
    w->Pages()->setCurrentWidget(w->Statistics());
    ClickTableRow(*w, "tblCardType", TableLines(*w, "tblCardType").indexOf(QStringLiteral("中国电信 3 37.5%")));
    QCOMPARE(Column(*w, 0), (QStringList{"18907551234", "13307551234", "19999999999"}));
    QCOMPARE(Column(*w, 1), (QStringList{"广东", "广东", ""}));

    // The clear button shows every row again.
    Find<QPushButton>(w, "btnClearFilter")->click();
    QCOMPARE(m->rowCount(), 9);
    QVERIFY(!m->IsFiltered());
    QCOMPARE(RowsLabel(*w)->text(), QStringLiteral("共 9 行"));
    QCOMPARE(Cell(*w, 8, 0), QStringLiteral("19999999999"));
    CloseMainWindow(w);
  }

  void textFilterKeepsRowsContainingIt() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, kNumbers);
    struct Case {
      const char* text;
      QStringList numbers;
    } cases[] = {
        {"0755", {"18907551234", "13307551234", "0755-88888888"}},
        {"ABC", {"abc"}},                                    // ASCII letters in either case
        {"深圳", {"18907551234", "0755-88888888"}},          // a location column
        {"北", {"13800138000", "13800138001", "010-12345678"}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
      TypeFilter(*w, QString::fromUtf8(c.text));
      QCOMPARE(Column(*w, 0), c.numbers);
      QCOMPARE(RowsLabel(*w)->text(), QStringLiteral("显示 %1 / 9 行").arg(c.numbers.size()));
    }
    // Sorting keeps the filter; the order shown is the sort's.
    TypeFilter(*w, QStringLiteral("0755"));
    w->Grid()->SortByColumn(0, Qt::AscendingOrder);
    QCOMPARE(Column(*w, 0), (QStringList{"0755-88888888", "13307551234", "18907551234"}));
    // Emptying the box shows every row, in the sort's order.
    Find<QLineEdit>(w, "edtFilter")->clear();
    QCOMPARE(w->Grid()->Model()->rowCount(), 9);
    QCOMPARE(RowsLabel(*w)->text(), QStringLiteral("共 9 行"));
    CloseMainWindow(w);
  }

  void deleteAndDedupWorkOnTheTableWhileFiltered() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, QStringLiteral("13800138000\n18907551234\n13800138000\n13307551234\n18907551234\n"));
    w->FilterGridBy(LocField::Province, QStringLiteral("广东"));
    QCOMPARE(Column(*w, 0), (QStringList{"18907551234", "13307551234", "18907551234"}));
    // The second shown row is the table's fourth.
    ResultGridView* g = w->Grid();
    g->clearSelection();
    g->selectionModel()->select(g->Model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    w->findChild<QAction*>(QStringLiteral("btnDelete"))->trigger();
    QCOMPARE(Column(*w, 0), (QStringList{"18907551234", "18907551234"}));
    QCOMPARE(w->Table().RowCount(), std::size_t{4});
    QCOMPARE(RowsLabel(*w)->text(), QStringLiteral("显示 2 / 4 行"));
    // De-duplication works on the whole table; the filter stays.
    Find<QToolButton>(w, "btnDelSame")->click();
    QCOMPARE(LastBoxText(), QString::fromStdString(texts::DedupDone(2)));
    QCOMPARE(w->Table().RowCount(), std::size_t{2});
    QCOMPARE(Column(*w, 0), QStringList{"18907551234"});
    QCOMPARE(RowsLabel(*w)->text(), QStringLiteral("显示 1 / 2 行"));
    QCOMPARE(w->Statistics()->Shown().Rows, std::size_t{2});
    CloseMainWindow(w);
  }

  void exportWritesTheFilteredView() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, kNumbers);
    // Without a filter: the reference, written before any filter was set.
    FileDialogs::SetNextFileName(QString::fromStdString((folder / "all.csv").string()), 5);
    Find<QToolButton>(w, "btnExport")->click();
    WAIT_FOR_JOB(w);
    const std::string all = folder.Read("all.csv");
    QCOMPARE(CsvRows(all).size(), 10);

    w->FilterGridBy(LocField::Province, QStringLiteral("北京"));
    w->Grid()->SortByColumn(0, Qt::DescendingOrder);
    FileDialogs::SetNextFileName(QString::fromStdString((folder / "beijing.csv").string()), 5);
    Find<QToolButton>(w, "btnExport")->click();
    WAIT_FOR_JOB(w);
    QCOMPARE(LastBoxText(), QStringLiteral("已导出筛选后的 3 / 9 行"));
    const QList<QStringList> expected = {
        {"手机", "归属地省份", "归属地城市"},
        {"13800138001", "北京", "北京"},
        {"13800138000", "北京", "北京"},
        {"010-12345678", "北京", "北京"},
    };
    QCOMPARE(CsvRows(folder.Read("beijing.csv")), expected);

    // Filters cleared and the sort back to the table's order: the same bytes.
    Find<QPushButton>(w, "btnClearFilter")->click();
    w->Grid()->SortByColumn(-1, Qt::AscendingOrder);
    FileDialogs::SetNextFileName(QString::fromStdString((folder / "again.csv").string()), 5);
    Find<QToolButton>(w, "btnExport")->click();
    WAIT_FOR_JOB(w);
    QCOMPARE(folder.Read("again.csv"), all);
    CloseMainWindow(w);
  }

  void newBatchClearsTheFilters() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, kNumbers);
    w->FilterGridBy(LocField::RunComp, QStringLiteral("中国移动"));
    TypeFilter(*w, QStringLiteral("1380"));
    QCOMPARE(w->Grid()->Model()->rowCount(), 2);
    RunMemoBatch(*w, QStringLiteral("13912345678\n18907551234\n"));
    ResultTableModel* m = w->Grid()->Model();
    QVERIFY(!m->IsFiltered());
    QCOMPARE(m->rowCount(), 2);
    QCOMPARE(Find<QLineEdit>(w, "edtFilter")->text(), QString());
    QVERIFY(!Find<QToolButton>(w, "btnFilterCardType"));
    QCOMPARE(RowsLabel(*w)->text(), QStringLiteral("共 2 行"));
    QCOMPARE(w->Statistics()->Shown().Rows, std::size_t{2});
    CloseMainWindow(w);
  }

  void chartsTakeTheSkinsColours() {
    AppFolder folder;
    folder.AddShippedSkins();
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, kNumbers);
    w->Pages()->setCurrentWidget(w->Statistics());
    auto skin = [&](const QString& name) {
      for (QToolButton* b : w->findChild<QToolBar*>(QStringLiteral("bar1"))->findChildren<QToolButton*>())
        if (b->property("hint").toString() == name) b->click();
      QCoreApplication::processEvents();
    };
    for (const QString& name : {QStringLiteral("Office2016Dark"), QStringLiteral("Office2013")}) {
      skin(name);
      const bool dark = name.contains(QStringLiteral("Dark"));
      QChart* chart = Find<QChartView>(w, "chtProvince")->chart();
      const QColor background = chart->backgroundBrush().color();
      QCOMPARE(background.lightness() < 128, dark);
      for (QAbstractAxis* axis : chart->axes()) {
        const QColor label = axis->labelsBrush().color();
        // Labels stand out from the background.
        QVERIFY2(std::abs(label.lightness() - background.lightness()) > 100, qPrintable(name));
      }
    }
    CloseMainWindow(w);
  }
};

std::unique_ptr<QObject> MakeStatsTest() { return std::make_unique<StatsTest>(); }

}  // namespace phoneloc::ui::test

#include "StatsTest.moc"
