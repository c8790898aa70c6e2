// The window's jobs (exports, workbooks being read): they run while the
// window's own event loop goes on, show their progress, can be cancelled,
// report their errors, keep the window from closing under them; and what
// the end of an export tells and offers.
#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <atomic>
#include <filesystem>
#include <semaphore>
#include <set>
#include <thread>

#include "UiFixture.h"
#include "UiTests.h"
#include "core/export/Export.h"
#include "support/ReadExport.h"
#include "ui/frame/FileDialogs.h"
#include "ui/frame/MessageBoxes.h"
#include "ui/frame/Shell.h"
#include "ui/lists/ExportGrid.h"
#include "ui/lists/ResultGridView.h"
#include "ui/lists/ResultTableModel.h"

namespace phoneloc::ui::test {
namespace {

std::set<std::string> Entries(const AppFolder& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder.path())) names.insert(e.path().filename().string());
  return names;
}

QString Numbers(int count) {
  QString text;
  for (int i = 0; i < count; ++i) text += QString::number(13800000000LL + i) + '\n';
  return text;
}

const ShownBox& LastBox() { return MessageBoxes::History().back(); }

// The line of the last box that starts with prefix, without it.
QString LineAfter(const QString& prefix) {
  for (const QString& line : LastBoxText().split(QStringLiteral("\r\n")))
    if (line.startsWith(prefix)) return line.mid(prefix.size());
  return {};
}

// Clicks "导出" and returns at once, the export still at work.
void StartExport(TfrmF_Main& w) { Find<QToolButton>(&w, "btnExport")->click(); }

// Holds an export at a step until released, from the exporting thread.
class HeldExport {
 public:
  explicit HeldExport(int atStep) {
    SetExportStepHook([this, atStep] {
      if (++steps_ == atStep) go_.acquire();
    });
  }
  ~HeldExport() {
    Release();
    SetExportStepHook({});
  }
  int Steps() const { return steps_; }
  void Release() {
    if (!released_.exchange(true)) go_.release();
  }

 private:
  std::atomic<int> steps_{0};
  std::atomic<bool> released_{false};
  std::binary_semaphore go_{0};
};

// Records what the window would open instead of opening it.
class OpenedAddresses {
 public:
  OpenedAddresses() {
    SetAddressOpener([this](const QString& address) {
      opened_ << QUrl(address).toLocalFile();
      return true;
    });
  }
  ~OpenedAddresses() {
    SetAddressOpener([](const QString&) { return true; });
  }
  const QStringList& Opened() const { return opened_; }

 private:
  QStringList opened_;
};

}  // namespace

class JobTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    MessageBoxes::ClearHistory();
    MessageBoxes::ClearPrimedAnswers();
    FileDialogs::ClearPrimed();
  }

  // The click returns with the export still running: the window's own event
  // loop runs it, no loop of a handler. Meanwhile the bar and the cancel
  // button show it, and nothing else may start.
  void aJobRunsBesideTheWindowsEventLoop() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, Numbers(2000));
    folder.Write("other.txt", "13912345678\n");
    HeldExport held(100);
    FileDialogs::SetNextFileName(PathIn(folder, "big.xlsx"), 4);
    StartExport(*w);
    QVERIFY(w->IsRunning());
    QTRY_VERIFY(held.Steps() >= 100);
    auto* bar = Find<QProgressBar>(w, "pro1");
    QTRY_VERIFY(bar->maximum() > 0 && bar->value() > 0 && bar->value() < bar->maximum());
    QVERIFY(Find<QPushButton>(w, "btnCancelJob")->isVisible());
    QVERIFY(!w->findChild<QWidget*>("rbn1")->isEnabled());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::BusyCursor);

    // A second job is refused, and so is a dropped file.
    bool secondRan = false;
    QVERIFY(!w->RunJob([&](JobControl&) { secondRan = true; }, true, {}));
    w->GridFileDropped(PathIn(folder, "other.txt"));
    QCoreApplication::processEvents();
    QCOMPARE(w->Grid()->Model()->TotalRows(), 2000);
    QVERIFY(!std::filesystem::exists(folder / "big.xlsx"));

    held.Release();
    WAIT_FOR_JOB(w);
    QVERIFY(!secondRan);
    QCOMPARE(LastBox().text, QString::fromUtf8(kExportDone));
    QVERIFY(std::filesystem::exists(folder / "big.xlsx"));
    QVERIFY(Find<QPushButton>(w, "btnCancelJob")->isHidden());
    QVERIFY(w->findChild<QWidget*>("rbn1")->isEnabled());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    CloseMainWindow(w);
  }

  // A close asked for during a job does not close the window under it: the
  // job is told to stop (one that cannot stop early runs to its end, its
  // result dropped), and the window closes once the job's thread has ended.
  void closingWaitsForTheJob() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    std::binary_semaphore go(0);
    std::atomic<bool> workEnded{false};
    JobEnd told;
    bool finished = false;
    QVERIFY(w->RunJob(
        [&](JobControl&) {
          go.acquire();
          workEnded = true;
        },
        false,
        [&](const JobEnd& end) {
          told = end;
          finished = true;
        }));
    QVERIFY(Find<QPushButton>(w, "btnCancelJob")->isHidden());  // it cannot stop early
    QVERIFY(!w->close());
    QCoreApplication::processEvents();
    QVERIFY(!w.isNull());
    QVERIFY(w->isVisible());
    QVERIFY(!workEnded);
    go.release();
    QTRY_VERIFY(w.isNull());
    QVERIFY(workEnded);
    QVERIFY(finished);
    QVERIFY(told.cancelled);
    QVERIFY(told.quiet);
    QVERIFY(!told.error);
  }

  // No job's thread outlives the window: a window that goes (as at the
  // program's end) cancels its jobs, those beside it too, and joins them;
  // no finish runs on a window that is gone.
  void theWindowGoesOnlyWithItsJobsEnded() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    std::atomic<bool> foregroundEnded{false}, backgroundEnded{false};
    bool finished = false;
    const auto untilCancelled = [](std::atomic<bool>& ended) {
      return [&ended](JobControl& control) {
        while (!control.cancel) std::this_thread::yield();
        ended = true;
      };
    };
    QVERIFY(w->RunJob(untilCancelled(foregroundEnded), true, [&](const JobEnd&) { finished = true; }));
    QVERIFY(w->Jobs().Start(JobRunner::Kind::Background, untilCancelled(backgroundEnded),
                            [&](const JobEnd&) { finished = true; }));
    QCOMPARE(w->Jobs().Running(), 2);
    delete w.data();
    QVERIFY(foregroundEnded);
    QVERIFY(backgroundEnded);
    QCoreApplication::processEvents();
    QVERIFY(!finished);
    QVERIFY(QApplication::overrideCursor() == nullptr);  // the busy cursor is the application's
  }

  // A workbook being read is the window's job too: closed meanwhile, the
  // window waits for the reading and then looks nothing up.
  void closingWhileAWorkbookIsReadDropsIt() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, QStringLiteral("13800138000"));
    const int rowsBefore = w->Grid()->Model()->TotalRows();
    FileDialogs::SetNextFileName(PathIn(folder, "list.xlsx"), 4);
    StartExport(*w);
    WAIT_FOR_JOB(w);
    const int boxes = BoxCount();
    FileDialogs::SetNextFileName(PathIn(folder, "list.xlsx"));
    Find<QToolButton>(w, "btnSelFile")->click();
    // The job ends only once the window's loop has heard of it.
    QVERIFY(w->IsRunning());
    QVERIFY(!w->close());
    QVERIFY(!w.isNull());
    QCOMPARE(w->Grid()->Model()->TotalRows(), rowsBefore);
    QTRY_VERIFY(w.isNull());
    // Nothing was looked up: no summary; the result was exported, so no
    // question either.
    QCOMPARE(BoxCount(), boxes);
  }

  // Whatever job fails, the failure comes back as a box with the reason
  // and the window is the user's again.
  void anErrorInAJobIsReported_data() {
    QTest::addColumn<QString>("job");
    QTest::addColumn<QString>("expected");
    QTest::newRow("damaged workbook") << "read" << QStringLiteral("无法读取文件：");
    QTest::newRow("export into a missing folder") << "export" << QString::fromUtf8(kExportFailed);
  }
  void anErrorInAJobIsReported() {
    QFETCH(QString, job);
    QFETCH(QString, expected);
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, QStringLiteral("13800138000\n13912345678"));
    if (job == "read") {
      folder.Write("bad.xlsx", "PK\x03\x04 this is no workbook");
      MessageBoxes::PrimeAnswer(1);  // the result may be replaced
      FileDialogs::SetNextFileName(PathIn(folder, "bad.xlsx"));
      Find<QToolButton>(w, "btnSelFile")->click();
    } else {
      FileDialogs::SetNextFileName(PathIn(folder, "missing/out.xlsx"), 4);
      StartExport(*w);
    }
    WAIT_FOR_JOB(w);
    QCOMPARE(LastBox().icon, phoneloc::BoxIcon::Error);
    QVERIFY2(LastBox().text.startsWith(expected), qPrintable(LastBox().text));
    QVERIFY(!folder.ErrorLog().empty());
    QCOMPARE(w->Grid()->Model()->TotalRows(), 2);  // the results stay
    QVERIFY(Find<QPushButton>(w, "btnCancelJob")->isHidden());
    QVERIFY(w->findChild<QWidget*>("rbn1")->isEnabled());
    QVERIFY(QApplication::overrideCursor() == nullptr);
    CloseMainWindow(w);
  }

  // The success box offers to open the file or its folder; what it would
  // open is handed to the desktop's opener, which the test records.
  void successBoxOffersToOpenTheFileOrItsFolder_data() {
    QTest::addColumn<int>("pressed");
    QTest::addColumn<QString>("opened");
    QTest::newRow("确定") << -1 << QString();
    QTest::newRow("打开文件") << 0 << "file";
    QTest::newRow("打开所在文件夹") << 1 << "folder";
  }
  void successBoxOffersToOpenTheFileOrItsFolder() {
    QFETCH(int, pressed);
    QFETCH(QString, opened);
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, QStringLiteral("13800138000"));
    OpenedAddresses addresses;
    MessageBoxes::PrimeAnswer(pressed);
    FileDialogs::SetNextFileName(PathIn(folder, "名单 #1.csv"), 5);
    StartExport(*w);
    WAIT_FOR_JOB(w);
    QCOMPARE(LastBox().text, QString::fromUtf8(kExportDone));
    QCOMPARE(LastBox().offers,
             (QStringList{QString::fromUtf8(kOpenExportedFile), QString::fromUtf8(kOpenExportFolder)}));
    const QString file = QString::fromStdString((folder / "名单 #1.csv").string());
    const QString dir = QString::fromStdString(folder.path().string());
    QCOMPARE(addresses.Opened(), opened.isEmpty() ? QStringList{} : QStringList{opened == "file" ? file : dir});
    CloseMainWindow(w);
  }

  // A split names what it made: the files of a group export, the sheets of
  // a grouped workbook, the sheets an .xls went on over.
  void successBoxNamesTheSheetsOrFilesASplitMade() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, QStringLiteral("13800138000\n18907551234\n13912345678\n13307551234\n13800138001"));
    OpenedAddresses addresses;

    // A file per province: the box lists the files that are new. The save
    // dialog keeps its choices in config.ini, which is no file of the export.
    folder.Write("config.ini", "");
    const std::set<std::string> before = Entries(folder);
    FileDialogs::SetNextFileName(PathIn(folder, "名单.csv"), 5, 1);
    MessageBoxes::PrimeAnswer(0);  // its only offer: the folder
    StartExport(*w);
    WAIT_FOR_JOB(w);
    std::set<std::string> made;
    for (const std::string& name : Entries(folder))
      if (!before.count(name)) made.insert(name);
    QVERIFY(made.size() > 1);
    std::set<std::string> listed;
    for (const QString& name : LineAfter(QStringLiteral("文件：")).split(QStringLiteral("、")))
      listed.insert(name.toStdString());
    QCOMPARE(listed, made);
    QCOMPARE(LastBox().offers, QStringList{QString::fromUtf8(kOpenExportFolder)});
    QCOMPARE(addresses.Opened(), QStringList{QString::fromStdString(folder.path().string())});

    // A sheet per province: the box lists the sheets the workbook has.
    FileDialogs::SetNextFileName(PathIn(folder, "名单.xlsx"), 4, 1);
    StartExport(*w);
    WAIT_FOR_JOB(w);
    QStringList sheets;
    for (const auto& sheet : phoneloc::test::ReadExportWithPython("xlsx", folder / "名单.xlsx"))
      sheets << QString::fromStdString(sheet.name);
    QVERIFY(sheets.size() > 1);
    QCOMPARE(LineAfter(QStringLiteral("工作表：")), sheets.join(QStringLiteral("、")));

    // An .xls holds 65,535 rows a sheet: more go on in Sheet2.
    RunMemoBatch(*w, Numbers(70000));
    FileDialogs::SetNextFileName(PathIn(folder, "多.xls"), 0);
    StartExport(*w);
    WAIT_FOR_JOB(w);
    sheets.clear();
    for (const auto& sheet : phoneloc::test::ReadExportWithPython("xls", folder / "多.xls"))
      sheets << QString::fromStdString(sheet.name);
    QCOMPARE(sheets, (QStringList{"Sheet1", "Sheet2"}));
    QCOMPARE(LineAfter(QStringLiteral("数据分在 2 个工作表中：")), sheets.join(QStringLiteral("、")));
    CloseMainWindow(w);
  }

  // A cancelled export says so and leaves the folder as it was, the group
  // export's files too.
  void cancelledExportSaysSoAndWritesNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("split");
    QTest::newRow("one workbook") << "big.xls" << 0 << 0;
    QTest::newRow("a file per province") << "big.csv" << 5 << 1;
  }
  void cancelledExportSaysSoAndWritesNothing() {
    QFETCH(QString, name);
    QFETCH(int, entry);
    QFETCH(int, split);
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, Numbers(2000) + QStringLiteral("13912345678\n18907551234\n"));
    // The save dialog keeps its choices in config.ini; the export itself
    // writes nothing.
    folder.Write("config.ini", "");
    const std::set<std::string> before = Entries(folder);
    HeldExport held(100);
    FileDialogs::SetNextFileName(PathIn(folder, name.toStdString()), entry, split);
    StartExport(*w);
    QTRY_VERIFY(held.Steps() >= 100);
    Find<QPushButton>(w, "btnCancelJob")->click();
    held.Release();
    WAIT_FOR_JOB(w);
    QVERIFY(held.Steps() < 2002);
    QCOMPARE(LastBox().text, QString::fromUtf8(kExportCancelled));
    QCOMPARE(LastBox().icon, phoneloc::BoxIcon::Information);
    QVERIFY(LastBox().offers.isEmpty());
    QCOMPARE(Entries(folder), before);
    QVERIFY(w->HasUnsavedResults());
    CloseMainWindow(w);
  }
};

std::unique_ptr<QObject> MakeJobTest() { return std::make_unique<JobTest>(); }

}  // namespace phoneloc::ui::test

#include "JobTest.moc"
