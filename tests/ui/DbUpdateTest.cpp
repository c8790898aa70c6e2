// Newer location data from the window: files picked in the dialog are
// imported in the background and take effect at once; a damaged file or a
// cancel leaves Data.mdb as it was; a batch running meanwhile keeps the data
// it started with; the information dialog shows what the database holds.
#include <QApplication>
#include <QBarSet>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "UiFixture.h"
#include "UiTests.h"
#include "ui/app/DbUpdate.h"
#include "ui/app/F_DbInfo.h"
#include "ui/frame/FileDialogs.h"
#include "ui/frame/MessageBoxes.h"
#include "ui/lists/ResultGridView.h"
#include "ui/lists/ResultTableModel.h"
#include "support/Messages.h"

namespace phoneloc::ui::test {
namespace {

// Upper bound, in milliseconds, for one import to finish; WAIT_UNTIL_IDLE polls the updater for at
// most this long.
constexpr int kImportTimeoutMs = 30000;

// Appends v as four bytes, lowest first: 59 becomes the bytes 0x3B, 0x00, 0x00, 0x00.
void AppendLe32(std::string& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// One index entry for MakeDat: prefix is the seven-digit number range, record picks one of the
// given record strings by position, and type is written as a single byte.
struct DatEntry {
  std::uint32_t prefix;
  std::size_t record;
  std::uint8_t type;
};

// A phone.dat of version "2210" with these records and index entries.
std::string MakeDat(const std::vector<std::string>& records, const std::vector<DatEntry>& entries) {
  // Layout built below: four version bytes, a four-byte offset of the index, the NUL-terminated
  // records, then nine bytes per entry (prefix, record offset, type). The 8 in each offset counts
  // the version and offset fields before the first record. For kBaseDat, the first record is 25
  // UTF-8 bytes plus its NUL, so it sits at 8 and the second at 34. The second is 24 bytes plus
  // its NUL, which makes the body 51 bytes, puts the index at 59 and makes the file 77 bytes long.
  std::string body;
  std::vector<std::uint32_t> at;
  for (const auto& r : records) {
    at.push_back(static_cast<std::uint32_t>(8 + body.size()));
    body += r;
    body += '\0';
  }
  std::string out = "2210";
  AppendLe32(out, static_cast<std::uint32_t>(8 + body.size()));
  out += body;
  for (const auto& e : entries) {
    AppendLe32(out, e.prefix);
    // at.at throws std::out_of_range when an entry names a record that was not given.
    AppendLe32(out, at.at(e.record));
    out += static_cast<char>(e.type);
  }
  return out;
}

// Base source: 1380013 points at the first record and 1700000 at the second, with types 1 and 5.
const std::string kBaseDat = MakeDat({"浙江|杭州|310000|0571", "广东|广州|510000|020"},
                                     {{1380013, 0, 1}, {1700000, 1, 5}});
// One CSV correction for 1380013, with a CRLF line end; in importedFilesTakeEffectAtOnce its row
// wins over the phone.dat row for the same prefix.
const char kFixCsv[] = "NUM,PROVINCE,CITY,AREACODE,POSTCODE,RUNCOMP\r\n1380013,上海,上海,021,200000,中国移动\r\n";

// Display text of one grid cell; the tests read column 1 as the province and column 2 as the city.
QString Cell(TfrmF_Main& w, int row, int column) {
  auto* m = w.Grid()->Model();
  return m->data(m->index(row, column), Qt::DisplayRole).toString();
}

// The provinces a batch over these numbers finds.
QStringList Provinces(TfrmF_Main& w, const QString& numbers) {
  // Runs the batch, then reads column 1 of every row, so an unmatched number keeps its place as an
  // empty string.
  RunMemoBatch(w, numbers);
  QStringList p;
  for (int r = 0; r < w.Grid()->Model()->rowCount(); ++r) p << Cell(w, r, 1);
  return p;
}

// Absolute path of a file in the app folder, in the form handed to the primed dialog.
QString Path(const AppFolder& f, const char* name) { return QString::fromStdString((f / name).string()); }

// File names in the folder, sorted so that two listings compare equal whatever order the directory
// iteration yields; used to show that a failed import adds or removes no file.
std::vector<std::string> Listing(const AppFolder& f) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(f.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// Expected caption once the database carries the given date: the base caption, four spaces, the
// label, then the date.
QString DatedCaption(const char* date) {
  return QString::fromUtf8(texts::kMainCaption) + QStringLiteral("    数据库更新日期至：") + QString::fromUtf8(date);
}

DbUpdater* Updater(TfrmF_Main& w) { return w.DatabaseUpdater(); }

// Picks the files in the (primed) dialog and starts the import.
void StartImport(TfrmF_Main& w, const QStringList& files) {
  // Primes the next file dialog with these names; an empty list makes the dialog come back with
  // nothing picked.
  FileDialogs::SetNextFileNames(files);
  Find<QToolButton>(&w, "btnUpdateDb")->click();
}

// Names of temporary files left in the folder.
std::vector<std::string> Temporaries(const AppFolder& f) {
  std::vector<std::string> names = Listing(f);
  // Keeps only the names that contain .tmp anywhere.
  std::erase_if(names, [](const std::string& n) { return n.find(".tmp") == std::string::npos; });
  return names;
}

// QTRY keeps running the event loop while it polls, so the import's completion reaches the window
// before the check can pass.
#define WAIT_UNTIL_IDLE(w) QTRY_VERIFY_WITH_TIMEOUT(!Updater(w)->IsBusy(), kImportTimeoutMs)

}  // namespace

class DbUpdateTest : public QObject {
  Q_OBJECT
 private slots:
  // Clears the recorded boxes and primed dialog answers so that no test function sees another's
  // state.
  void init() {
    MessageBoxes::ClearHistory();
    FileDialogs::ClearPrimed();
  }

  void importedFilesTakeEffectAtOnce() {
    AppFolder folder;
    folder.Write("base.dat", kBaseDat);
    folder.Write("fix.csv", kFixCsv);
    auto w = OpenMainWindow(folder);
    QCOMPARE(w->windowTitle(), DatedCaption("2026-11-01"));
    auto* button = Find<QToolButton>(w, "btnUpdateDb");
    QCOMPARE(button->text(), QStringLiteral("更新号码库"));

    // The table of corrections is picked first but still lies on top.
    StartImport(*w, {Path(folder, "fix.csv"), Path(folder, "base.dat")});
    // The dialog was really opened, and it offered phone.dat files among its filters.
    QVERIFY(FileDialogs::LastRequest().has_value());
    QVERIFY(FileDialogs::LastRequest()->nameFilters.join(' ').contains(QStringLiteral("*.dat")));
    // Right after the click the import runs in the background: the button is disabled and the
    // progress panel is shown.
    QVERIFY(Updater(*w)->IsBusy());
    QVERIFY(!button->isEnabled());
    QVERIFY(Find<QWidget>(w, "pnlDbImport")->isVisible());
    WAIT_UNTIL_IDLE(*w);

    QVERIFY(button->isEnabled());
    QVERIFY(!Find<QWidget>(w, "pnlDbImport")->isVisible());
    // Success is reported in an information box whose text starts with kDbUpdateDone.
    QCOMPARE(MessageBoxes::History().back().icon, phoneloc::BoxIcon::Information);
    QVERIFY2(LastBoxText().startsWith(QString::fromUtf8(kDbUpdateDone)), qPrintable(LastBoxText()));
    // The caption now shows the date of the imported data instead of the sample's 2026-11-01.
    QCOMPARE(w->windowTitle(), DatedCaption("2022-10"));
    // Row 0 takes its province from fix.csv, row 1 from base.dat's 1700000 entry, and 13912345678,
    // which neither source lists, finds nothing.
    QCOMPARE(Provinces(*w, QStringLiteral("13800138000\n17000001234\n13912345678")),
             (QStringList{QStringLiteral("上海"), QStringLiteral("广东"), QString()}));
    // Column 2 of row 1 carries the city from the same phone.dat record.
    QCOMPARE(Cell(*w, 1, 2), QStringLiteral("广州"));
    // The new file is what the next start reads, with no temporary left.
    QCOMPARE(Temporaries(folder), std::vector<std::string>{});
    CloseMainWindow(w);
    // Reopening reads Data.mdb from disk, so the imported data must have been written there and
    // not only held in memory.
    w = OpenMainWindow(folder);
    QCOMPARE(w->windowTitle(), DatedCaption("2022-10"));
    QCOMPARE(Provinces(*w, QStringLiteral("13800138000")), QStringList{QStringLiteral("上海")});
    CloseMainWindow(w);
  }

  void aCancelledDialogImportsNothing() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    const std::string before = folder.Read("Data.mdb");
    // No files are picked, so the import must not start, show a box or touch Data.mdb.
    StartImport(*w, {});
    QVERIFY(!Updater(*w)->IsBusy());
    QCOMPARE(BoxCount(), 0);
    QCOMPARE(folder.Read("Data.mdb"), before);
    CloseMainWindow(w);
  }

  void aDamagedFileIsNamedWithItsPlaceAndTheOldDataStays() {
    AppFolder folder;
    folder.Write("base.dat", kBaseDat);
    folder.Write("bad.csv", "NUM,PROVINCE\n1380013,x\n12345,y\n");
    // Dropping the last 4 bytes leaves 5 of the second entry's 9, so the file ends inside an index
    // entry.
    folder.Write("cut.dat", kBaseDat.substr(0, kBaseDat.size() - 4));
    // Sound files without a row: a phone.dat cut where its index begins,
    // a table with its header alone.
    folder.Write("noindex.dat", kBaseDat.substr(0, kBaseDat.size() - 2 * 9));
    folder.Write("head.csv", "NUM,PROVINCE,CITY\r\n");
    struct Case {
      QStringList files;
      QString file;   // named in the box
      QString place;  // a pattern of the byte or line named
      QString logged;  // a pattern of the English detail in ErrorLog.txt
    };
    const QList<Case> cases = {
        {{QStringLiteral("bad.csv")},
         QStringLiteral("bad.csv"),
         QStringLiteral("第 3 行：NUM 列的“12345”不是七位号段"),
         QStringLiteral("bad.csv: line 3: NUM \"12345\" is not a seven-digit prefix")},
        {{QStringLiteral("cut.dat")},
         QStringLiteral("cut.dat"),
         QStringLiteral("第 \\d+ 字节处：文件在一个索引条目中间被截断"),
         QStringLiteral("cut.dat: byte \\d+: the file is truncated")},
        // A sound source does not carry a damaged one through.
        {{QStringLiteral("base.dat"), QStringLiteral("bad.csv")},
         QStringLiteral("bad.csv"),
         QStringLiteral("第 3 行"),
         QStringLiteral("bad.csv: line 3")},
        {{QStringLiteral("missing.csv")},
         QStringLiteral("missing.csv"),
         QStringLiteral("文件不存在"),
         QStringLiteral("missing.csv: No such file")},
        {{QStringLiteral("noindex.dat")},
         QStringLiteral("noindex.dat"),
         QStringLiteral("没有可导入的号码段"),
         QStringLiteral("nothing to import")},
        {{QStringLiteral("head.csv")},
         QStringLiteral("head.csv"),
         QStringLiteral("没有可导入的号码段"),
         QStringLiteral("nothing to import")},
    };
    // Snapshots are taken once before the loop, and every case must leave them unchanged, so a
    // failed case cannot carry into the next one.
    auto w = OpenMainWindow(folder);
    const std::string before = folder.Read("Data.mdb");
    const auto listing = Listing(folder);
    const QString title = w->windowTitle();
    for (const Case& c : cases) {
      MessageBoxes::ClearHistory();
      QStringList paths;
      // Names become absolute paths inside the folder; missing.csv is never written, so that case
      // points at no file.
      for (const QString& f : c.files) paths << QString::fromStdString((folder / f.toStdString()).string());
      StartImport(*w, paths);
      WAIT_UNTIL_IDLE(*w);
      // Each failure shows exactly one box, the error, with no question before it.
      QCOMPARE(BoxCount(), 1);
      const ShownBox& box = MessageBoxes::History().back();
      QCOMPARE(box.icon, phoneloc::BoxIcon::Error);
      QCOMPARE(box.caption, QStringLiteral("错误"));
      QVERIFY2(box.text.startsWith(QString::fromUtf8(kDbUpdateFailed)), qPrintable(box.text));
      QVERIFY2(box.text.contains(c.file), qPrintable(box.text));
      QVERIFY2(box.text.contains(QRegularExpression(c.place)), qPrintable(box.text));
      // Chinese only: no English word is left once the names are taken out.
      QString words = box.text;
      // Full paths are removed before bare names; in the other order the name would be stripped
      // out of each path and its folder letters would stay behind, failing the check below.
      for (const QString& f : paths) words.remove(f);
      for (const QString& f : c.files) words.remove(f);
      // Any leftover run of two lowercase Latin letters means English text reached the user.
      QVERIFY2(!words.contains(QRegularExpression(QStringLiteral("[a-z]{2,}"))), qPrintable(box.text));
      // The English detail is for the maintainer.
      const QString log = QString::fromStdString(folder.ErrorLog());
      QVERIFY2(log.contains(QRegularExpression(c.logged)), qPrintable(log));
      QCOMPARE(folder.Read("Data.mdb"), before);
      QCOMPARE(Listing(folder), listing);
      QCOMPARE(w->windowTitle(), title);
      QVERIFY(Find<QToolButton>(w, "btnUpdateDb")->isEnabled());
      // The sample database's province for 13800138000 is still answered after each failure.
      QCOMPARE(Provinces(*w, QStringLiteral("13800138000")), QStringList{QStringLiteral("北京")});
    }
    CloseMainWindow(w);
  }

  // The sample database has 5 rows; a table of 2 is less than half of it.
  void aMuchSmallerDatabaseIsAskedAboutFirst() {
    struct Case {
      int answer;        // to the question: 1 yes, 0 no
      QString province;  // of 13800138000 afterwards
    };
    // Answer 0 declines and keeps the old data; answer 1 accepts, and the CSV's 上海 replaces 北京.
    const QList<Case> cases = {{0, QStringLiteral("北京")}, {1, QStringLiteral("上海")}};
    for (const Case& c : cases) {
      AppFolder folder;
      // Two rows against the sample's five: 2 is below 2.5, half of 5, so the question is asked.
      folder.Write("two.csv", "NUM,PROVINCE\r\n1380013,上海\r\n1500000,上海\r\n");
      auto w = OpenMainWindow(folder);
      const std::string before = folder.Read("Data.mdb");
      const auto listing = Listing(folder);
      const QString title = w->windowTitle();
      MessageBoxes::ClearHistory();
      // Sets the reply that the question box will receive.
      MessageBoxes::PrimeAnswer(c.answer);
      StartImport(*w, {Path(folder, "two.csv")});
      WAIT_UNTIL_IDLE(*w);

      QVERIFY(BoxCount() >= 1);
      // History was cleared just before, so the first box is the question.
      const ShownBox& question = MessageBoxes::History().front();
      QVERIFY(question.question);
      QVERIFY2(question.text.contains(QStringLiteral("只有 2 条")) && question.text.contains(QStringLiteral("5 条")),
               qPrintable(question.text));
      // Declining shows nothing after the question and leaves the file, listing and caption
      // untouched; accepting adds the done box.
      if (c.answer == 0) {
        QCOMPARE(BoxCount(), 1);
        QCOMPARE(folder.Read("Data.mdb"), before);
        QCOMPARE(Listing(folder), listing);
        QCOMPARE(w->windowTitle(), title);
      } else {
        QCOMPARE(BoxCount(), 2);
        QVERIFY2(LastBoxText().startsWith(QString::fromUtf8(kDbUpdateDone)), qPrintable(LastBoxText()));
      }
      QCOMPARE(Provinces(*w, QStringLiteral("13800138000")), QStringList{c.province});
      QVERIFY(!Find<QWidget>(w, "pnlDbImport")->isVisible());
      QVERIFY(Find<QToolButton>(w, "btnUpdateDb")->isEnabled());
      CloseMainWindow(w);
    }
  }

  void cancelLeavesDataMdbAsItWas() {
    AppFolder folder;
    folder.Write("base.dat", kBaseDat);
    auto w = OpenMainWindow(folder);
    const std::string before = folder.Read("Data.mdb");
    const auto listing = Listing(folder);
    const QString title = w->windowTitle();

    // The import waits at its first report until cancel has been pressed.
    std::promise<void> pressed;
    std::shared_future<void> released = pressed.get_future().share();
    // The hook holds the import at its report until pressed is set, for at most 30 seconds; once
    // the future is ready, later reports pass at once. A shared_future lets the copied lambda wait
    // on it.
    Updater(*w)->SetProgressHook([released] { released.wait_for(std::chrono::seconds(30)); });
    StartImport(*w, {Path(folder, "base.dat")});
    auto* cancel = Find<QPushButton>(w, "btnCancelImport");
    QVERIFY(cancel->isVisible());
    // The window is painted and readable meanwhile.
    QCoreApplication::processEvents();
    QVERIFY(w->Grid()->isEnabled());
    // Cancel is pressed while the import is held and the import is released only afterwards, so it
    // sees the cancel when it resumes instead of finishing first.
    cancel->click();
    pressed.set_value();
    WAIT_UNTIL_IDLE(*w);

    // A cancel shows no box and leaves Data.mdb, the listing, the caption and the lookups as they
    // were.
    QCOMPARE(BoxCount(), 0);
    QCOMPARE(folder.Read("Data.mdb"), before);
    QCOMPARE(Listing(folder), listing);
    QCOMPARE(w->windowTitle(), title);
    QVERIFY(!Find<QWidget>(w, "pnlDbImport")->isVisible());
    QCOMPARE(Provinces(*w, QStringLiteral("13800138000")), QStringList{QStringLiteral("北京")});
    // Removes the hook so that later reports do not wait on this test's future.
    Updater(*w)->SetProgressHook({});
    CloseMainWindow(w);
  }

  void aBatchRunningWhenTheImportEndsKeepsItsData() {
    AppFolder folder;
    // Three rows for the sample's five: replaced without a question.
    folder.Write("base.dat", MakeDat({"浙江|杭州|310000|0571", "广东|广州|510000|020"},
                                     {{1380013, 0, 1}, {1700000, 1, 5}, {1700001, 1, 5}}));
    auto w = OpenMainWindow(folder);
    // Inode of the current Data.mdb; a different inode later means the file was replaced by a new
    // one rather than rewritten in place.
    struct stat old {};
    QCOMPARE(::stat((folder / "Data.mdb").c_str(), &old), 0);

    std::promise<void> go;
    std::shared_future<void> released = go.get_future().share();
    Updater(*w)->SetProgressHook([released] { released.wait_for(std::chrono::seconds(30)); });
    StartImport(*w, {Path(folder, "base.dat")});
    // Once the batch runs, the import is let go and the new file is in
    // place before the batch goes on with its rows.
    bool replacedDuringBatch = false;
    // The zero-delay timer fires from inside the batch's event processing; if no batch is running
    // yet, it does nothing.
    QTimer::singleShot(0, w, [&] {
      if (!w->IsRunning()) return;
      // Lets the held import go on, then busy-waits on the window's thread for up to 30 seconds
      // until Data.mdb's inode changes, so the batch cannot go on until the file has been
      // replaced.
      go.set_value();
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      struct stat now {};
      while (std::chrono::steady_clock::now() < deadline) {
        if (::stat((folder / "Data.mdb").c_str(), &now) == 0 && now.st_ino != old.st_ino) {
          replacedDuringBatch = true;
          break;
        }
        std::this_thread::yield();
      }
    });
    QString numbers;
    // 50000 copies of one number.
    for (int i = 0; i < 50000; ++i) numbers += QStringLiteral("13800138000\n");
    RunMemoBatch(*w, numbers);
    QVERIFY(replacedDuringBatch);
    // Every row of the batch has the data it started with.
    const int rows = w->Grid()->Model()->rowCount();
    QCOMPARE(rows, 50000);
    // The first, middle and last rows all show 北京, the province from before the replacement.
    for (int r : {0, rows / 2, rows - 1}) QCOMPARE(Cell(*w, r, 1), QStringLiteral("北京"));
    // The batch has ended but the import is still busy; only once it is idle do the caption and
    // the lookups change.
    QVERIFY(Updater(*w)->IsBusy());
    WAIT_UNTIL_IDLE(*w);
    QCOMPARE(w->windowTitle(), DatedCaption("2022-10"));
    // 13800138000 now resolves through base.dat's 1380013 entry to the first record, 浙江.
    QCOMPARE(Provinces(*w, QStringLiteral("13800138000")), QStringList{QStringLiteral("浙江")});
    Updater(*w)->SetProgressHook({});
    CloseMainWindow(w);
  }

  // SQLite's English reason goes to the log; the dialog says it in Chinese.
  void infoDialogOfADamagedDatabaseSaysWhyInChinese() {
    AppFolder folder;
    // 4096 bytes of 'x' do not form an SQLite database, so opening it fails.
    folder.Write("Data.mdb", std::string(4096, 'x'));
    auto w = OpenMainWindow(folder);
    QString rows;
    // Runs on the dialog the next click opens: reads the rows label if it is the info dialog, then
    // closes whatever opened.
    OnNextModal([&](QWidget* modal) {
      if (auto* dlg = qobject_cast<TfrmF_DbInfo*>(modal)) rows = Find<QLabel>(dlg, "lblDbRows")->text();
      modal->close();
    });
    Find<QToolButton>(w, "btnDbInfo")->click();
    // No modal is left open once the click returns.
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(rows, QStringLiteral("无法读取号码库：文件已损坏或不是号码库。详细原因已记入ErrorLog.txt。"));
    QVERIFY2(QString::fromStdString(folder.ErrorLog()).contains(QStringLiteral("Data.mdb: Cannot open")),
             folder.ErrorLog().c_str());
    CloseMainWindow(w);
  }

  void infoDialogShowsRowsDateCardTypesAndSegments() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    QString rows, date, missing;
    QStringList types;
    QList<qreal> bars;
    OnNextModal([&](QWidget* modal) {
      auto* dlg = qobject_cast<TfrmF_DbInfo*>(modal);
      // Any other modal is closed and the handler returns.
      if (!dlg) return modal->close(), void();
      QCOMPARE(dlg->windowTitle(), QStringLiteral("号码库信息"));
      rows = Find<QLabel>(dlg, "lblDbRows")->text();
      date = Find<QLabel>(dlg, "lblDbDate")->text();
      missing = Find<QLabel>(dlg, "lblDbMissing")->text();
      auto* t = Find<QTableWidget>(dlg, "tblDbCardTypes");
      // Each card-type row becomes "name count".
      for (int r = 0; r < t->rowCount(); ++r) types << t->item(r, 0)->text() + QLatin1Char(' ') + t->item(r, 1)->text();
      // Samples 129 to 200, one step past each end of 130-199.
      for (int segment = 129; segment <= 200; ++segment) bars << dlg->SegmentShare(segment);
      Find<QPushButton>(dlg, "btnOK")->click();
    });
    Find<QToolButton>(w, "btnDbInfo")->click();
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QCOMPARE(rows, QStringLiteral("行数：5"));
    QCOMPARE(date, QStringLiteral("数据日期：2026-11-01"));
    QCOMPARE(types, (QStringList{QStringLiteral("中国电信 2"), QStringLiteral("中国移动 2"), QStringLiteral("中国联通 1")}));
    // One prefix of 10,000 in each of 130, 133, 138, 139 and 189; nothing
    // outside 130-199.
    QCOMPARE(bars.size(), 72);
    QCOMPARE(bars.front(), -1.0);
    QCOMPARE(bars.back(), -1.0);
    for (int segment = 130; segment <= 199; ++segment) {
      const bool present = segment == 130 || segment == 133 || segment == 138 || segment == 139 || segment == 189;
      // bars[segment - 129] maps segment 130 to index 1 and 199 to index 70.
      QCOMPARE(bars[segment - 129], present ? 0.01 : 0.0);
    }
    // 70 segments in 130-199 minus the 5 present leaves 65 missing, and 170 is among them.
    QVERIFY2(missing.contains(QStringLiteral("（65个）")), qPrintable(missing));
    QVERIFY2(missing.contains(QStringLiteral("170")), qPrintable(missing));
    CloseMainWindow(w);
  }
};

// Creates the test object; the caller owns it through the unique_ptr.
std::unique_ptr<QObject> MakeDbUpdateTest() { return std::make_unique<DbUpdateTest>(); }

}  // namespace phoneloc::ui::test

#include "DbUpdateTest.moc"
