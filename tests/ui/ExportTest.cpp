// Export of the grid from the window, and the window's state while numbers
// are de-duplicated.
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <semaphore>
#include <QHeaderView>
#include <QTest>
#include <QToolButton>

#include "UiFixture.h"
#include "UiTests.h"
#include "ui/frame/FileDialogs.h"
#include "ui/frame/MessageBoxes.h"
#include "core/base/Codec.h"
#include "core/export/Export.h"
#include "ui/lists/ExportGrid.h"
#include "ui/lists/FilterBar.h"
#include "ui/lists/ResultGridView.h"
#include "ui/lists/ResultTableModel.h"
#include "core/workbook/XlsReader.h"
#include "support/TempDir.h"
#include "core/base/AtomicFile.h"
#include <sys/wait.h>
#include <unistd.h>
#include "support/Messages.h"

namespace phoneloc::ui::test {
namespace {

// A small table of numbers, to be written as an input workbook.
class NumberList : public phoneloc::ExportSource {
 public:
  // Holds the numbers by value, moved in. The table has one column, captioned "手机", and one row
  // per number.
  explicit NumberList(std::vector<std::string> numbers) : numbers_(std::move(numbers)) {}
  std::size_t ColumnCount() const override { return 1; }
  std::string_view Caption(std::size_t) const override { return "手机"; }
  std::size_t RowCount() const override { return numbers_.size(); }
  // The column index is ignored because there is only one column. row must be less than
  // RowCount(). The returned view points into numbers_, so it is valid only while this NumberList
  // lives. When a temporary is passed to ExportTo, it lives until that call returns.
  std::string_view Cell(std::size_t row, std::size_t) const override { return numbers_[row]; }

 private:
  std::vector<std::string> numbers_;
};

// Joins the name onto the folder's path. The result is true for a directory as well as a file, so
// it also serves to check that no folder was created.
bool Exists(const AppFolder& folder, const std::string& name) {
  return std::filesystem::exists(folder / name);
}

// Precondition: at least one box has been shown, because back() on an empty history is undefined.
const ShownBox& LastBox() { return MessageBoxes::History().back(); }

}  // namespace

// Qt Test runs each private slot as a test, and calls init before every one of them.
class ExportTest : public QObject {
  Q_OBJECT
 private slots:
  // Clears the shown boxes, the primed box answers, the primed dialog results and the recorded
  // dialog request. Counts such as BoxCount() == 1 and checks on LastRequest() then see only what
  // the current test caused.
  void init() {
    MessageBoxes::ClearHistory();
    MessageBoxes::ClearPrimedAnswers();
    FileDialogs::ClearPrimed();
    FileDialogs::ClearLastRequest();
  }

  void beforeAnyBatchWarnsAndOpensNoDialog() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    // The primed name stays unused because no dialog opens. That is why the test clears it again
    // before closing the window.
    FileDialogs::SetNextFileName(PathIn(folder, "never.xls"));
    ClickExport(*w);
    QCOMPARE(BoxCount(), 1);
    QCOMPARE(LastBox().text, QString::fromUtf8(texts::kNothingToExport));
    QCOMPARE(LastBox().caption, QStringLiteral("提示"));
    QCOMPARE(LastBox().icon, phoneloc::BoxIcon::Warning);
    // An empty LastRequest proves that the save dialog was never asked for, not merely cancelled.
    QVERIFY(!FileDialogs::LastRequest().has_value());
    QVERIFY(!Exists(folder, "never.xls"));
    FileDialogs::ClearPrimed();
    CloseMainWindow(w);
  }

  void dialogProposesTheInputNameAndWritesAWorkbook() {
    AppFolder folder;
    // Writes a two-number input workbook through the core export. Loading it through the file
    // button then gives the window an input name to build its proposal from.
    phoneloc::ExportTo(NumberList({"13800138000", "13912345678"}), folder / "list.xls",
                       phoneloc::ExportFormat::Xls);
    auto w = OpenMainWindow(folder);
    FileDialogs::SetNextFileName(PathIn(folder, "list.xls"));
    Find<QToolButton>(w, "btnSelFile")->click();
    WAIT_FOR_JOB(w);
    QCOMPARE(w->Grid()->Model()->rowCount(), 2);

    // Accepted unchanged with the first entry selected.
    FileDialogs::SetNextFileName(PathIn(folder, "处理后-list"), 0);
    ClickExport(*w);
    const auto& request = FileDialogs::LastRequest();
    QVERIFY(request.has_value());
    QVERIFY(request->save);
    // The proposal is the prefix "处理后-" plus the input file's stem, without its extension; the
    // default suffix supplies xls.
    QCOMPARE(request->initialPath, QStringLiteral("处理后-list"));
    QCOMPARE(request->defaultSuffix, QStringLiteral("xls"));
    QCOMPARE(request->nameFilters, FileDialogs::ToNameFilters(QString::fromUtf8(texts::kExportFilter)));
    // The six entries are in the order that FormatOfFilterEntry maps: 0 xls, 1 txt, 2 xml, 3 htm,
    // 4 xlsx, 5 csv. Only the first words of each entry are checked.
    QCOMPARE(request->nameFilters.size(), 6);
    QVERIFY(request->nameFilters[0].startsWith(QStringLiteral("EXCEL文件(*.xls) (*.xls")));
    QVERIFY(request->nameFilters[3].startsWith(QStringLiteral("HTML文件(*.htm) (*.htm")));
    QVERIFY(request->nameFilters[4].startsWith(QStringLiteral("EXCEL 2007文件(*.xlsx) (*.xlsx")));
    QVERIFY(request->nameFilters[5].startsWith(QStringLiteral("CSV文件(*.csv) (*.csv")));

    QCOMPARE(LastBox().text, QStringLiteral("恭喜，资料导出成功！"));
    QCOMPARE(LastBox().caption, QStringLiteral("提示"));
    QCOMPARE(LastBox().icon, phoneloc::BoxIcon::Information);
    // Cells are read one-based. There are 3 rows (the caption row plus two numbers) and 3 columns
    // (the number, province and city).
    const phoneloc::SheetData sheet = phoneloc::ReadXls(folder / "处理后-list.xls");
    QCOMPARE(sheet.RowCount(), std::size_t{3});
    QCOMPARE(sheet.ColumnCount(), std::size_t{3});
    QCOMPARE(sheet.Cell(1, 1), std::string_view("手机"));
    QCOMPARE(sheet.Cell(1, 2), std::string_view("归属地省份"));
    QCOMPARE(sheet.Cell(2, 1), std::string_view("13800138000"));
    QCOMPARE(sheet.Cell(3, 3), std::string_view("常州"));
    CloseMainWindow(w);
  }

  // Ended by a signal (a logout, a kill) while it writes a file, the program
  // leaves no temporary file behind: its application object sees to that.
  // A child of this process writes; it runs the core only, no Qt.
  void terminatingSignalRemovesTheTemporaryFile() {
    AppFolder folder;
    const std::filesystem::path target = folder / "result.xlsx";
    // The target already holds "old", so after the kill the test can show that the unfinished
    // write never replaced it.
    phoneloc::test::WriteFile(target, "old");
    // The child sends the temporary file's path back through this pipe.
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t pid = ::fork();
    QVERIFY(pid >= 0);
    if (pid == 0) {
      ::close(ready[0]);
      // Clears the signal mask inherited from the parent's thread, so SIGTERM reaches the child
      // even if that thread had it blocked.
      sigset_t none;
      sigemptyset(&none);
      ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
      try {
        // The write goes to a temporary file next to the target and is never committed, so the
        // target keeps "old" until the file is finished.
        phoneloc::AtomicFile file(target);
        file.Write("new");
        const std::string temp = file.TempPath().string();
        // A short write exits with code 3, leaving the parent an empty or partial path that its
        // checks reject.
        if (::write(ready[1], temp.data(), temp.size()) != static_cast<ssize_t>(temp.size())) ::_exit(3);
        ::close(ready[1]);
        // The child only sleeps from here on, so it can end only through a signal such as the
        // SIGTERM sent below.
        for (;;) ::pause();
      } catch (...) {
        ::_exit(4);
      }
    }
    ::close(ready[1]);
    // The parent closed its own write end first; otherwise read would never see end of file after
    // the child closes its end.
    std::string temp;
    char buf[4096];
    for (ssize_t n; (n = ::read(ready[0], buf, sizeof buf)) > 0;) temp.append(buf, static_cast<std::size_t>(n));
    ::close(ready[0]);
    // An empty path means the child failed before it could report, for example through the exit
    // with code 4.
    QVERIFY2(!temp.empty(), "the child could not make its file");
    // Confirms that the temporary file existed before the signal, so its absence afterwards means
    // it was removed.
    QVERIFY(std::filesystem::exists(temp));
    ::kill(pid, SIGTERM);
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    // The child must have died from SIGTERM itself, not exited with a status code.
    QVERIFY(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    QVERIFY(!std::filesystem::exists(temp));
    // The target still reads "old", so the half-written "new" never took its place.
    QCOMPARE(phoneloc::test::ReadFile(target), std::string("old"));
  }

  void memoOnlyProposesThePrefixAlone() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, QStringLiteral("13800138000"));
    FileDialogs::SetNextFileName(QString());  // cancelled
    ClickExport(*w);
    QCOMPARE(FileDialogs::LastRequest()->initialPath, QStringLiteral("处理后-"));
    // The last box is still the batch's completion message, which shows that a cancelled dialog
    // adds no box.
    QCOMPARE(LastBoxText(), QString::fromStdString(texts::ListDone(1)));  // nothing shown on cancel
    CloseMainWindow(w);
  }

  // Each row gives the name typed, the filter entry selected, the file expected on disk and its
  // first bytes. A known extension wins over the entry (result.xlsx with entry 0 writes xlsx). A
  // missing or unknown extension gets the entry's extension added (result.v2 with entry 5 becomes
  // result.v2.csv).
  void chosenNameDecidesFormatAndFileName_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("written");
    QTest::addColumn<QByteArray>("startsWith");
    QTest::newRow("html entry, .htm written as .html") << "result.htm" << 3 << "result.html" << QByteArray("<!DOCTYPE html>");
    // A .txt is GBK unless the dialog says otherwise.
    const QByteArray gbkCaption = QByteArray::fromStdString(phoneloc::Utf8ToGbk("手机         "));
    QTest::newRow("upper-case .TXT with the xls entry") << "result.TXT" << 0 << "result.txt" << gbkCaption;
    QTest::newRow("no extension: the entry's format") << "result" << 1 << "result.txt" << gbkCaption;
    QTest::newRow("unknown extension: entry's added") << "result.v2" << 5 << "result.v2.csv" << QByteArray("\xEF\xBB\xBF手机,");
    // "PK" opens the zip container of an xlsx, and D0 CF 11 E0 opens the compound file of an xls.
    QTest::newRow("xlsx") << "result.xlsx" << 0 << "result.xlsx" << QByteArray("PK");
    QTest::newRow("xml in mixed case") << "result.Xml" << 0 << "result.xml" << QByteArray("<?xml");
    QTest::newRow("xls") << "result.xls" << 2 << "result.xls" << QByteArray("\xD0\xCF\x11\xE0");
  }
  void chosenNameDecidesFormatAndFileName() {
    QFETCH(QString, chosen);
    QFETCH(int, entry);
    QFETCH(QString, written);
    QFETCH(QByteArray, startsWith);
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, QStringLiteral("13800138000\n0519-88888888"));
    FileDialogs::SetNextFileName(PathIn(folder, chosen.toStdString()), entry);
    ClickExport(*w);
    QCOMPARE(LastBoxText(), QStringLiteral("恭喜，资料导出成功！"));
    const std::string bytes = folder.Read(written.toStdString());
    QVERIFY2(!bytes.empty(), qPrintable(written + " was not written"));
    // On failure, the first 40 bytes are shown to tell which format was written instead.
    QVERIFY2(QByteArray::fromStdString(bytes).startsWith(startsWith), bytes.substr(0, 40).c_str());
    // When the name was changed on writing, the name as typed must not exist as well.
    if (chosen != written) QVERIFY(!Exists(folder, chosen.toStdString()));
    CloseMainWindow(w);
  }

  void textExportIsTheGridInItsLayout() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, QStringLiteral("13800138000\n0519-88888888"));
    FileDialogs::SetNextFileName(PathIn(folder, "t.txt"), 1);
    // The window writes .txt files in GBK unless told otherwise
    // (ExportChoicesTest); UTF-8 here, to compare the layout as text.
    FileDialogs::SetNextSaveOptions(1, false);
    ClickExport(*w);
    // Each column is padded to its widest cell plus two, with each Chinese character counting two.
    // In the first column, "0519-88888888" is 13 wide, giving 15. "手机" counts 4 and gets 11
    // spaces, and "13800138000" counts 11 and gets 4 spaces. Lines end in CRLF.
    QCOMPARE(folder.Read("t.txt"), std::string("\xEF\xBB\xBF"
                                               "手机           归属地省份  归属地城市  \r\n"
                                               "13800138000    北京        北京        \r\n"
                                               "0519-88888888  江苏        常州        \r\n"));
    CloseMainWindow(w);
  }

  void exportFollowsTheGridsSortAndVisibleColumns() {
    AppFolder folder;
    // GETAREACODE=1 adds a fourth column, 城市区号, which is why the grid has 4 columns below.
    folder.Write("config.ini", "[Version]\r\nGETAREACODE=1\r\n");
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, QStringLiteral("13800138000\n0755-12345678\n13912345678\n13000000000"));
    ResultGridView* g = w->Grid();
    QCOMPARE(g->Model()->columnCount(), 4);
    // Sorts by the text of the number column, descending, so "139…" > "138…" > "130…" > "0755…",
    // as in the expected rows.
    g->SortByColumn(0, Qt::DescendingOrder);
    QHeaderView* h = g->horizontalHeader();
    h->hideSection(2);       // 归属地城市
    h->moveSection(3, 0);    // 城市区号 first
    // Only one row selected: every row is exported all the same.
    g->clearSelection();
    // The export ignores the selection and writes every row.
    g->selectRow(1);
    FileDialogs::SetNextFileName(PathIn(folder, "sorted.csv"), 5);
    ClickExport(*w);
    QCOMPARE(LastBoxText(), QStringLiteral("恭喜，资料导出成功！"));
    const QList<QStringList> rows = CsvRows(folder.Read("sorted.csv"));
    const QList<QStringList> expected = {
        {"城市区号", "手机", "归属地省份"},
        {"0519", "13912345678", "江苏"},
        {"010", "13800138000", "北京"},
        {"0531", "13000000000", "山东"},
        {"0755", "0755-12345678", "广东"},
    };
    // The file follows the grid as shown: area code first, the city column left out, and the rows
    // in sorted order.
    QCOMPARE(rows, expected);

    // Back to the table's order, all columns shown.
    g->SortByColumn(-1, Qt::AscendingOrder);
    h->showSection(2);
    FileDialogs::SetNextFileName(PathIn(folder, "plain.csv"), 5);
    ClickExport(*w);
    const QList<QStringList> plain = CsvRows(folder.Read("plain.csv"));
    QCOMPARE(plain.size(), 5);
    QCOMPARE(plain[0], (QStringList{"城市区号", "手机", "归属地省份", "归属地城市"}));
    QCOMPARE(plain[1][1], QStringLiteral("13800138000"));
    // Five rows are the caption row plus four numbers, the last in input order being 13000000000.
    QCOMPARE(plain[4][1], QStringLiteral("13000000000"));
    CloseMainWindow(w);
  }

  void emptyResultIsExportedWithCaptionsOnly() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    // An empty memo still runs a batch, with zero result rows.
    RunMemoBatch(*w, QString());
    // Entry 0 is xls, but the .csv name decides the format, so CsvRows can read the file.
    FileDialogs::SetNextFileName(PathIn(folder, "empty.csv"), 0);
    ClickExport(*w);
    QCOMPARE(LastBoxText(), QStringLiteral("恭喜，资料导出成功！"));
    QCOMPARE(CsvRows(folder.Read("empty.csv")), (QList<QStringList>{{"手机", "归属地省份", "归属地城市"}}));
    CloseMainWindow(w);
  }

  void failedExportShowsTheErrorAndKeepsTheOldFile() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, QStringLiteral("13800138000"));

    FileDialogs::SetNextFileName(PathIn(folder, "missing-folder/out.xls"), 0);
    ClickExport(*w);
    // The reason follows, as for a file that cannot be read.
    QCOMPARE(LastBox().text, QStringLiteral("资料导出失败，请检查相关软件是否安装或文件冲突！\r\n保存的文件夹不存在。"));
    QCOMPARE(LastBox().caption, QStringLiteral("错误"));
    QCOMPARE(LastBox().icon, phoneloc::BoxIcon::Error);
    // The error log names the folder that could not be written to.
    QVERIFY(QString::fromStdString(folder.ErrorLog()).contains(QStringLiteral("missing-folder")));
    QVERIFY(!Exists(folder, "missing-folder"));

    // An existing file whose temporary neighbour cannot be made (its name
    // would be too long) stays as it was, also for the root user.
    const std::string longName = std::string(250, 'x') + ".txt";
    folder.Write(longName, "old contents");
    // Counting first ensures that exactly one box, the error, comes from this export.
    const int boxes = BoxCount();
    FileDialogs::SetNextFileName(PathIn(folder, longName), 1);
    ClickExport(*w);
    QCOMPARE(BoxCount(), boxes + 1);
    QCOMPARE(LastBox().caption, QStringLiteral("错误"));
    QCOMPARE(folder.Read(longName), std::string("old contents"));
    // The window goes on working.
    QVERIFY(w->findChild<QWidget*>("rbn1")->isEnabled());
    FileDialogs::SetNextFileName(PathIn(folder, "ok.txt"), 1);
    ClickExport(*w);
    QCOMPARE(LastBoxText(), QStringLiteral("恭喜，资料导出成功！"));
    CloseMainWindow(w);
  }

  // What was written and what was left out is said when a filter was on;
  // the whole table is "saved" only by an unfiltered export.
  void filteredExportSaysHowManyRowsItWrote() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, QStringLiteral("13800138000\n0519-88888888\n13912345678"));
    w->Filters()->TextBox()->setText(QStringLiteral("江苏"));
    w->Filters()->ApplyText();
    // QTRY_COMPARE polls until the filter has reduced the three rows to the two in 江苏, or until it
    // times out.
    QTRY_COMPARE(w->Grid()->Model()->rowCount(), 2);
    FileDialogs::SetNextFileName(PathIn(folder, "some.csv"), 5);
    ClickExport(*w);
    QCOMPARE(LastBox().text, QStringLiteral("已导出筛选后的 2 / 3 行"));
    QCOMPARE(LastBox().caption, QStringLiteral("提示"));
    QCOMPARE(LastBox().icon, phoneloc::BoxIcon::Information);
    // Three rows: the caption row plus the two filtered rows.
    QCOMPARE(CsvRows(folder.Read("some.csv")).size(), 3);
    // Because only part of the table was written, the results still count as unsaved.
    QVERIFY(w->HasUnsavedResults());
    // Answers the question asked on closing with 1, the answer that goes ahead, just as 1 replaces
    // the file in the htm test.
    MessageBoxes::PrimeAnswer(1);
    CloseMainWindow(w);
  }

  // a.htm is written as a.html: the question is about a.html, and "否"
  // leaves it as it was.
  void htmAsksBeforeReplacingTheHtmlFile() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, QStringLiteral("13800138000"));
    folder.Write("a.html", "old page");
    // Answer 0 is the "否" of the replace question.
    MessageBoxes::PrimeAnswer(0);
    FileDialogs::SetNextFileName(PathIn(folder, "a.htm"), 3);
    ClickExport(*w);
    QVERIFY(LastBox().question);
    QCOMPARE(LastBox().caption, QString::fromUtf8(kReplaceCaption));
    QCOMPARE(LastBox().text, QStringLiteral("a.html 已存在。\r\n要替换它吗？"));
    QCOMPARE(folder.Read("a.html"), std::string("old page"));
    // After the refusal, neither a.html nor a.htm was written.
    QVERIFY(!Exists(folder, "a.htm"));

    MessageBoxes::PrimeAnswer(1);
    FileDialogs::SetNextFileName(PathIn(folder, "a.htm"), 3);
    ClickExport(*w);
    QCOMPARE(LastBoxText(), QStringLiteral("恭喜，资料导出成功！"));
    QVERIFY(QByteArray::fromStdString(folder.Read("a.html")).startsWith("<!DOCTYPE html>"));

    // A name written as chosen was asked about by the dialog already.
    const int boxes = BoxCount();
    // A name written unchanged brings only the success box, with no question of its own: one more
    // box, and it is not a question.
    FileDialogs::SetNextFileName(PathIn(folder, "a.html"), 3);
    ClickExport(*w);
    QCOMPARE(BoxCount(), boxes + 1);
    QVERIFY(!LastBox().question);
    CloseMainWindow(w);
  }

  // The export runs off the window's thread: while it waits, the cancel
  // button is shown, the window is disabled and can still be driven; a
  // cancel leaves neither the file nor a temporary one. Closing the window
  // meanwhile stops the export the same way, then closes.
  void exportCancelledMidwayLeavesNoFile_data() {
    QTest::addColumn<bool>("byClosing");
    QTest::newRow("cancel button") << false;
    QTest::newRow("close box") << true;
  }
  void exportCancelledMidwayLeavesNoFile() {
    QFETCH(bool, byClosing);
    AppFolder folder;
    // The save dialog keeps its choices in config.ini; the export itself
    // must leave nothing behind.
    folder.Write("config.ini", "");
    auto w = OpenMainWindow(folder);
    QString numbers;
    // 2000 numbers upward from 13800000000, one per line. The LL keeps the sum in 64 bits, because
    // this start value exceeds a 32-bit int.
    for (int i = 0; i < 2000; ++i) numbers += QString::number(13800000000LL + i) + '\n';
    RunMemoBatch(*w, numbers);
    // Counts the folder's entries, config.ini included, so that any file the export leaves behind,
    // temporary or final, changes the count.
    const auto before = std::distance(std::filesystem::directory_iterator(folder.path()),
                                      std::filesystem::directory_iterator());
    // Starts at 0, so acquire blocks the export thread until the test releases it.
    std::binary_semaphore go(0);
    // Atomic because the hook increments it on the export thread while the queued check reads it
    // on the window's thread.
    std::atomic<int> steps{0};
    SetExportStepHook([&] {
      // Holds the export at its 100th row until the test lets it go on.
      if (++steps == 100) go.acquire();
    });
    // The cancel button exists before the export but is hidden until the export runs.
    auto* cancel = Find<QPushButton>(w, "btnCancelJob");
    QVERIFY(cancel->isHidden());
    // Queued before ClickExport so that it runs from the event loop that keeps going while the
    // export waits, as the checks need.
    QTimer::singleShot(0, w, [&] {
      QTRY_VERIFY(steps >= 100);
      QVERIFY(cancel->isVisible());
      QVERIFY(!w->findChild<QWidget*>("rbn1")->isEnabled());
      // The bar shows how far the writer has come.
      auto* bar = Find<QProgressBar>(w, "pro1");
      // While held at row 100 of 2000, the bar must be strictly between empty and full.
      QTRY_VERIFY(bar->maximum() > 0 && bar->value() > 0 && bar->value() < bar->maximum());
      QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
      // While the export runs, close() is refused and returns false. The close request is still
      // taken as a stop.
      if (byClosing) QVERIFY(!w->close());
      else cancel->click();
      // Released only after the stop was requested, so the writer sees the cancel as soon as it
      // resumes instead of running on to the end.
      go.release();
    });
    FileDialogs::SetNextFileName(PathIn(folder, "big.xlsx"), 4);
    const int boxes = BoxCount();
    ClickExport(*w);
    // Clears the hook, which holds references to this test's locals, before the next export and
    // before they go out of scope.
    SetExportStepHook({});
    // Fewer than 2000 steps shows that the export stopped partway.
    QVERIFY(steps < 2000);
    QVERIFY(!Exists(folder, "big.xlsx"));
    // An equal entry count means no final file and no temporary file remain.
    QCOMPARE(std::distance(std::filesystem::directory_iterator(folder.path()), std::filesystem::directory_iterator()),
             before);
    if (byClosing) {
      // Still unsaved: asked, and answered yes.
      QTRY_VERIFY(w.isNull());
      // The one new box is the question about results not yet exported.
      QCOMPARE(BoxCount(), boxes + 1);
      QCOMPARE(LastBoxText(), QString::fromUtf8(texts::kNotExportedYet));
      return;
    }
    // A cancel is no failure, and says that nothing was written.
    QCOMPARE(BoxCount(), boxes + 1);
    QCOMPARE(LastBox().text, QString::fromUtf8(kExportCancelled));
    QCOMPARE(LastBox().icon, phoneloc::BoxIcon::Information);
    QVERIFY(cancel->isHidden());
    QVERIFY(w->findChild<QWidget*>("rbn1")->isEnabled());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    // A cancelled export saves nothing, so the results stay unsaved.
    QVERIFY(w->HasUnsavedResults());
    // The next export runs to its end.
    FileDialogs::SetNextFileName(PathIn(folder, "big.xlsx"), 4);
    ClickExport(*w);
    QCOMPARE(LastBoxText(), QStringLiteral("恭喜，资料导出成功！"));
    QVERIFY(Exists(folder, "big.xlsx"));
    CloseMainWindow(w);
  }

  void dedupDisablesTheWindowDuringThePass() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, QStringLiteral("13800138000\n13800138000\n13912345678"));
    QWidget* ribbon = w->findChild<QWidget*>("rbn1");
    QWidget* pages = w->findChild<QWidget*>("pgc2");
    // Records the ribbon's and the pages' enabled state at every change.
    struct Recorder : QObject {
      QList<bool> states;
      bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::EnabledChange) states << static_cast<QWidget*>(o)->isEnabled();
        return false;
      }
    } recorder;
    ribbon->installEventFilter(&recorder);
    pages->installEventFilter(&recorder);
    Find<QToolButton>(w, "btnDelSame")->click();
    ribbon->removeEventFilter(&recorder);
    pages->removeEventFilter(&recorder);
    // Both widgets are disabled before either is enabled again, which shows the whole pass ran
    // with the window disabled.
    QCOMPARE(recorder.states, (QList<bool>{false, false, true, true}));
    QCOMPARE(LastBoxText(), QString::fromStdString(texts::DedupDone(1)));
    // The duplicate 13800138000 was removed, leaving 2 of the 3 rows.
    QCOMPARE(w->Grid()->Model()->rowCount(), 2);
    CloseMainWindow(w);
  }

  void filterEntriesMapToFormats() {
    using phoneloc::ExportFormat;
    QCOMPARE(FormatOfFilterEntry(0), ExportFormat::Xls);
    QCOMPARE(FormatOfFilterEntry(1), ExportFormat::Txt);
    QCOMPARE(FormatOfFilterEntry(2), ExportFormat::Xml);
    QCOMPARE(FormatOfFilterEntry(3), ExportFormat::Html);
    QCOMPARE(FormatOfFilterEntry(4), ExportFormat::Xlsx);
    QCOMPARE(FormatOfFilterEntry(5), ExportFormat::Csv);
    // Entries outside 0..5 fall back to Xls, on both sides of the range.
    QCOMPARE(FormatOfFilterEntry(-1), ExportFormat::Xls);
    QCOMPARE(FormatOfFilterEntry(6), ExportFormat::Xls);
  }
};

// Gives the runner a new instance of the test class, owned by the returned pointer.
std::unique_ptr<QObject> MakeExportTest() { return std::make_unique<ExportTest>(); }

}  // namespace phoneloc::ui::test

#include "ExportTest.moc"
