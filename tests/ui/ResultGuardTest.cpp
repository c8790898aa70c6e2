// A result in the grid is the user's work: newer location data changes it
// only when the user asks, another run replaces an unexported one only when
// the user agrees, and de-duplication, deletion and a new lookup can be
// undone. The manual update check shows that it runs and answers once; a
// filter that lets no row by says so.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include "UiFixture.h"
#include "UiTests.h"
#include "core/export/Export.h"
#include "support/LocalHttpServer.h"
#include "ui/app/DbUpdate.h"
#include "ui/frame/FileDialogs.h"
#include "ui/frame/MessageBoxes.h"
#include "ui/lists/FilterBar.h"
#include "ui/lists/InputFiles.h"
#include "ui/lists/InputMemo.h"
#include "ui/lists/ResultGridView.h"
#include "ui/lists/ResultTableModel.h"

namespace phoneloc::ui::test {
namespace {

using phoneloc::test::LocalHttpServer;
using phoneloc::test::Reply;

constexpr int kImportTimeoutMs = 30000;

// The grid as it shows its rows, cells joined by "|".
QStringList GridLines(TfrmF_Main& w) {
  auto* m = w.Grid()->Model();
  QStringList lines;
  for (int r = 0; r < m->rowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < m->columnCount(); ++c) cells << m->data(m->index(r, c), Qt::DisplayRole).toString();
    lines << cells.join('|');
  }
  return lines;
}

QStringList TableLines(TfrmF_Main& w, const char* name) {
  auto* t = Find<QTableWidget>(&w, name);
  QStringList lines;
  for (int r = 0; t && r < t->rowCount(); ++r) lines << t->item(r, 0)->text() + ' ' + t->item(r, 1)->text();
  return lines;
}


// Exports the grid as CSV into the folder; its rows.
QList<QStringList> ExportCsv(TfrmF_Main& w, const AppFolder& f, const char* name) {
  FileDialogs::SetNextFileName(PathIn(f, name), 5);
  Find<QToolButton>(&w, "btnExport")->click();
  WaitForJob(w);
  return CsvRows(f.Read(name));
}

void Import(TfrmF_Main& w, const AppFolder& f, const char* name) {
  FileDialogs::SetNextFileNames({PathIn(f, name)});
  Find<QToolButton>(&w, "btnUpdateDb")->click();
  QTRY_VERIFY_WITH_TIMEOUT(!w.DatabaseUpdater()->IsBusy(), kImportTimeoutMs);
}

void Key(TfrmF_Main& w, Qt::Key key) {
  w.Grid()->setFocus();
  QTest::keyClick(w.Grid(), key, Qt::ControlModifier);
}

// Rows of the table in the grid's order, for a test to select by.
void SelectRows(TfrmF_Main& w, const QList<int>& rows) {
  w.Grid()->clearSelection();
  for (int r : rows)
    w.Grid()->selectionModel()->select(w.Grid()->Model()->index(r, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

// A workbook whose captions name no "手机" column.
void WriteBook(const AppFolder& f, const char* name) {
  struct Book : phoneloc::ExportSource {
    std::size_t ColumnCount() const override { return 2; }
    std::string_view Caption(std::size_t c) const override { return c == 0 ? "姓名" : "电话"; }
    std::size_t RowCount() const override { return 1; }
    std::string_view Cell(std::size_t, std::size_t c) const override { return c == 0 ? "王" : "13912345678"; }
  };
  phoneloc::ExportTo(Book(), f / name, phoneloc::ExportFormat::Xlsx);
}

}  // namespace

class ResultGuardTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    MessageBoxes::ClearHistory();
    MessageBoxes::ClearPrimedAnswers();
    FileDialogs::ClearPrimed();
  }

  // The same prefixes imported in another order, fewer rows and other
  // places: the grid, an export and the statistics stay as looked up;
  // "用新号码库重新查询" shows the new data, counts the changed rows and
  // can be undone.
  void anImportChangesNoResultUntilAsked() {
    AppFolder folder;
    folder.Write("new.csv",
                 "NUM,PROVINCE,CITY,AREACODE,POSTCODE,RUNCOMP\r\n"
                 "1391234,四川,西昌,0834,615000,中国移动\r\n"
                 "1380013,河南,郑州,0371,450000,中国移动\r\n");
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, QStringLiteral("13800138000\n13912345678\n13800138001\n010-12345678"));
    const QStringList looked = GridLines(*w);
    QCOMPARE(looked, (QStringList{"13800138000|北京|北京", "13912345678|江苏|常州", "13800138001|北京|北京",
                                  "010-12345678|北京|北京"}));
    const QList<QStringList> exported = ExportCsv(*w, folder, "before.csv");
    const QStringList provinces = TableLines(*w, "tblProvince");
    auto* relookup = Find<QToolButton>(w, "btnRelookup");
    QVERIFY(!relookup->isEnabled());

    Import(*w, folder, "new.csv");
    QVERIFY2(LastBoxText().contains(QString::fromUtf8(kKeptResults)), qPrintable(LastBoxText()));
    QCOMPARE(GridLines(*w), looked);
    QCOMPARE(ExportCsv(*w, folder, "after.csv"), exported);
    QCOMPARE(TableLines(*w, "tblProvince"), provinces);
    // A filter counts what the grid shows too.
    w->FilterGridBy(phoneloc::LocField::Province, QStringLiteral("北京"));
    QCOMPARE(w->Grid()->Model()->rowCount(), 3);
    w->Filters()->ClearFilters();
    // New lookups answer from the new data.
    QVERIFY(relookup->isEnabled());

    relookup->click();
    QCOMPARE(GridLines(*w), (QStringList{"13800138000|河南|郑州", "13912345678|四川|西昌", "13800138001|河南|郑州",
                                         "010-12345678||"}));
    QCOMPARE(LastBoxText(), QStringLiteral("已用新号码库重新查询，共有4行的结果有变化。"));
    QCOMPARE(TableLines(*w, "tblProvince"), (QStringList{"河南 2", "四川 1"}));
    QVERIFY(!relookup->isEnabled());

    Key(*w, Qt::Key_Z);
    QCOMPARE(GridLines(*w), looked);
    QCOMPARE(TableLines(*w, "tblProvince"), provinces);
    QVERIFY(relookup->isEnabled());
    QVERIFY(!w->HasUnsavedResults());  // as exported
    Key(*w, Qt::Key_Y);
    QCOMPARE(GridLines(*w).first(), QStringLiteral("13800138000|河南|郑州"));
    QVERIFY(w->HasUnsavedResults());
    MessageBoxes::PrimeAnswer(1);
    CloseMainWindow(w);
  }

  // A run over the memo, an opened file or a dropped one asks before it
  // replaces a result not exported; no keeps it. Esc in the column chooser
  // keeps it too; "不查询" replaces it.
  void anUnexportedResultIsReplacedOnlyWhenSaidSo() {
    AppFolder folder;
    WriteBook(folder, "book.xlsx");
    folder.Write("list.txt", "13912345678\n");
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, QStringLiteral("13800138000\n13800138000"));
    const QStringList first = GridLines(*w);
    const auto replaceAsked = [] {
      return BoxCount() > 0 && MessageBoxes::History().back().question &&
             LastBoxText() == QStringLiteral("当前结果尚未导出，是否替换？");
    };

    MessageBoxes::ClearHistory();
    MessageBoxes::PrimeAnswer(0);
    RunMemoBatch(*w, QStringLiteral("13912345678"));
    QVERIFY(replaceAsked());
    QCOMPARE(GridLines(*w), first);

    MessageBoxes::ClearHistory();
    MessageBoxes::PrimeAnswer(0);
    FileDialogs::SetNextFileName(PathIn(folder, "list.txt"));
    Find<QToolButton>(w, "btnSelFile")->click();
    WAIT_FOR_JOB(w);
    QVERIFY(replaceAsked());
    QCOMPARE(GridLines(*w), first);
    QCOMPARE(QString::fromStdString(w->InputBaseName()), QString());

    MessageBoxes::ClearHistory();
    MessageBoxes::PrimeAnswer(0);
    w->GridFileDropped(PathIn(folder, "list.txt"));
    QTRY_VERIFY(replaceAsked());
    QCOMPARE(GridLines(*w), first);

    // Yes, then Esc in the column chooser: the grid and what can be undone
    // stay as they were.
    Find<QToolButton>(w, "btnDelSame")->click();
    QCOMPARE(w->Grid()->Model()->rowCount(), 1);
    MessageBoxes::ClearHistory();
    MessageBoxes::PrimeAnswer(1);
    MessageBoxes::PrimeAnswer(MessageBoxes::kChoiceCancelled);
    FileDialogs::SetNextFileName(PathIn(folder, "book.xlsx"));
    Find<QToolButton>(w, "btnSelFile")->click();
    WAIT_FOR_JOB(w);
    QCOMPARE(BoxCount(), 2);
    QCOMPARE(w->Grid()->Model()->columnCount(), 3);
    QCOMPARE(GridLines(*w), QStringList{first.first()});
    QVERIFY(Find<QToolButton>(w, "btnUndo")->isEnabled());
    Find<QToolButton>(w, "btnUndo")->click();
    QCOMPARE(GridLines(*w), first);

    // "不查询" is a choice: the rows are copied without locations.
    MessageBoxes::PrimeAnswer(1);
    MessageBoxes::PrimeAnswer(-1);
    FileDialogs::SetNextFileName(PathIn(folder, "book.xlsx"));
    Find<QToolButton>(w, "btnSelFile")->click();
    WAIT_FOR_JOB(w);
    QCOMPARE(GridLines(*w), QStringList{"王|13912345678||"});
    QVERIFY(!Find<QToolButton>(w, "btnUndo")->isEnabled());

    // An exported result goes without a question.
    ExportCsv(*w, folder, "out.csv");
    MessageBoxes::ClearHistory();
    RunMemoBatch(*w, QStringLiteral("13912345678"));
    QCOMPARE(BoxCount(), 1);  // the summary
    QCOMPARE(GridLines(*w), QStringList{"13912345678|江苏|常州"});
    MessageBoxes::PrimeAnswer(1);
    CloseMainWindow(w);
  }

  // De-duplication and deletions undone step by step restore the rows in
  // their order; redo repeats them; the exit question follows.
  void undoRestoresRowsAndOrder() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, QStringLiteral("13912345678\n13800138000\n13912345678\n0755-1234567\n13800138000\n010-1"));
    const QStringList batch = GridLines(*w);
    const QStringList provinces = TableLines(*w, "tblProvince");
    QCOMPARE(provinces.size(), 3);
    ExportCsv(*w, folder, "batch.csv");
    QVERIFY(!w->HasUnsavedResults());
    auto* undo = Find<QToolButton>(w, "btnUndo");
    auto* redo = Find<QToolButton>(w, "btnRedo");
    QVERIFY(!undo->isEnabled() && !redo->isEnabled());

    Find<QToolButton>(w, "btnDelSame")->click();
    const QStringList deduplicated = GridLines(*w);
    QCOMPARE(deduplicated.size(), 4);
    QVERIFY(w->HasUnsavedResults());
    // Rows picked in a sorted grid: the undo puts them back in the table's
    // order, and the grid stays sorted.
    w->Grid()->SortByColumn(0, Qt::AscendingOrder);
    SelectRows(*w, {0, 3});
    const QStringList gone = {GridLines(*w)[0], GridLines(*w)[3]};
    w->btnDeleteClick();
    QCOMPARE(w->Grid()->Model()->rowCount(), 2);
    w->Grid()->SortByColumn(-1, Qt::AscendingOrder);
    const QStringList deleted = GridLines(*w);
    for (const QString& line : gone) QVERIFY(!deleted.contains(line));

    Key(*w, Qt::Key_Z);
    QCOMPARE(GridLines(*w), deduplicated);
    QVERIFY(redo->isEnabled());
    undo->click();
    QCOMPARE(GridLines(*w), batch);
    QVERIFY(!undo->isEnabled());
    QVERIFY(!w->HasUnsavedResults());
    QCOMPARE(TableLines(*w, "tblProvince"), provinces);

    Key(*w, Qt::Key_Y);
    redo->click();
    QCOMPARE(GridLines(*w), deleted);
    QVERIFY(!redo->isEnabled());
    QVERIFY(w->HasUnsavedResults());
    MessageBoxes::PrimeAnswer(0);  // the exit question: no
    w->close();
    QVERIFY(w->isVisible());
    // In the memo, Ctrl+Z is the memo's own.
    w->Memo()->setFocus();
    QTest::keyClick(w->Memo(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(GridLines(*w), deleted);
    MessageBoxes::PrimeAnswer(1);
    CloseMainWindow(w);
  }

  // Asked for, the update check shows that it runs, keeps its button off
  // until the answer and shows one box however often it is asked.
  void aManualUpdateCheckShowsItRunsAndAnswersOnce() {
    LocalHttpServer server;
    server.Route("/update.htm", Reply::Ok("21"));  // this version
    AppFolder folder;
    folder.Write("config.ini", "[Web]\r\nSite=" + server.Url("") + "\r\n");
    auto w = OpenMainWindow(folder);
    MessageBoxes::ClearHistory();
    auto* button = Find<QToolButton>(w, "btnUpdate");
    auto* busy = Find<QLabel>(w, "lblUpdateCheck");
    QVERIFY(!busy->isVisible());
    const int before = w->PendingFetches();
    button->click();
    QVERIFY(w->IsCheckingForUpdate());
    QVERIFY(!button->isEnabled());
    QVERIFY(busy->isVisible());
    QCOMPARE(w->cursor().shape(), Qt::BusyCursor);
    w->btnUpdateClick();
    w->btnUpdateClick();
    QCOMPARE(w->PendingFetches(), before + 1);
    QTRY_VERIFY_WITH_TIMEOUT(!w->IsCheckingForUpdate(), 20000);
    QCOMPARE(BoxCount(), 1);
    QVERIFY(button->isEnabled());
    QVERIFY(!busy->isVisible());
    QCOMPARE(w->cursor().shape(), Qt::ArrowCursor);
    CloseMainWindow(w);
  }

  void aFilterWithoutRowsSaysSo() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    QCOMPARE(w->Grid()->ShownEmptyText(), QString::fromUtf8(kGridDropHint));
    RunMemoBatch(*w, QStringLiteral("13800138000"));
    QLineEdit* box = Find<QLineEdit>(w, "edtFilter");
    box->setText(QStringLiteral("nothing like it"));
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(w->Grid()->Model()->rowCount(), 0);
    QCOMPARE(w->Grid()->ShownEmptyText(), QStringLiteral("没有符合筛选条件的行"));
    w->Filters()->ClearFilters();
    QCOMPARE(w->Grid()->Model()->rowCount(), 1);
    MessageBoxes::PrimeAnswer(1);
    CloseMainWindow(w);
  }
};

std::unique_ptr<QObject> MakeResultGuardTest() { return std::make_unique<ResultGuardTest>(); }

}  // namespace phoneloc::ui::test

#include "ResultGuardTest.moc"
