// The number check and the export in groups, from the window: the switch in
// the settings dialog, the statistics page's check table filtering the
// grid, and the export dialog's choice of groups.
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <signal.h>

#include <algorithm>
#include <cstdio>

#include "UiFixture.h"
#include "UiTests.h"
#include "core/base/IniFile.h"
#include "core/export/Export.h"
#include "core/results/ResultTableSource.h"
#include "support/SignalChild.h"
#include "ui/frame/FileDialogs.h"
#include "ui/frame/F_Set.h"
#include "ui/frame/MessageBoxes.h"
#include "ui/lists/ExportGrid.h"
#include "ui/lists/ResultGridView.h"
#include "ui/lists/ResultTableModel.h"
#include "ui/lists/StatisticsPage.h"

namespace phoneloc::ui::test {
namespace {

// The sheets of a workbook as openpyxl sees them: "name:rows" (captions
// included), one a line.
QStringList XlsxSheets(const std::filesystem::path& file) {
  const std::string cmd =
      "/usr/bin/python3 -c 'import openpyxl,sys\n"
      "b=openpyxl.load_workbook(sys.argv[1],read_only=True)\n"
      "for ws in b.worksheets: print(\"%s:%d\" % (ws.title, sum(1 for _ in ws.iter_rows())))' '" +
      file.string() + "'";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return {};
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  ::pclose(p);
  return QString::fromStdString(out).split('\n', Qt::SkipEmptyParts);
}

// Rows of the sample database: 北京 2 mobile and 1 fixed-line, 广东 2, 江苏 1,
// and numbers that are no phone numbers.
const QString kNumbers = QStringLiteral(
    "13800138000\n18907551234\n95588\n13912345678\n010-12345678\n1380013800\n13307551234\nabc\n13800138001\n");

}  // namespace

class SplitExportTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    MessageBoxes::ClearHistory();
    MessageBoxes::ClearPrimedAnswers();
    FileDialogs::ClearPrimed();
    FileDialogs::ClearLastRequest();
  }

  void settingsSwitchAddsTheCheckColumn() {
    AppFolder folder;
    folder.Write("config.ini", "[Version]\r\nGETRUNCOMP=1\r\n");
    auto w = OpenMainWindow(folder);
    // Saved without touching it: the file keeps the three keys alone.
    OnNextModal([](QWidget* modal) {
      auto* dlg = qobject_cast<TfrmF_Set*>(modal);
      if (!dlg) return modal->close(), void();
      Find<QPushButton>(dlg, "btnOK")->click();
    });
    Find<QToolButton>(w, "btnSet")->click();
    QCOMPARE(phoneloc::IniFile(folder / "config.ini").ReadInteger("Version", "GETNUMCHECK", -1), -1);
    RunMemoBatch(*w, QStringLiteral("13800138000"));
    QCOMPARE(w->Table().FieldIndex("NUMCHECK"), -1);

    bool wasChecked = true;
    OnNextModal([&](QWidget* modal) {
      auto* dlg = qobject_cast<TfrmF_Set*>(modal);
      if (!dlg) return modal->close(), void();
      auto* box = Find<QCheckBox>(dlg, "chkGETNUMCHECK");
      wasChecked = box->isChecked();
      box->setChecked(true);
      Find<QPushButton>(dlg, "btnOK")->click();
    });
    Find<QToolButton>(w, "btnSet")->click();
    QVERIFY(!wasChecked);
    QCOMPARE(phoneloc::IniFile(folder / "config.ini").ReadInteger("Version", "GETNUMCHECK", -1), 1);
    RunMemoBatch(*w, QStringLiteral("13800138000\n0755-1234"));
    const int col = w->Table().FieldIndex("NUMCHECK");
    QCOMPARE(col, 4);  // after 卡类型
    const auto* model = w->Grid()->Model();
    QCOMPARE(model->headerData(col, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("号码检查"));
    QCOMPARE(model->data(model->index(0, col), Qt::DisplayRole).toString(), QStringLiteral("手机"));
    QCOMPARE(model->data(model->index(1, col), Qt::DisplayRole).toString(), QStringLiteral("位数不对"));
    CloseMainWindow(w);
  }

  // The common use: keep 手机 and 固话, export them per province.
  void checkTableFiltersAndTheFilteredRowsAreSplit() {
    AppFolder folder;
    folder.Write("config.ini", "[Version]\r\nGETNUMCHECK=1\r\n");
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, kNumbers);
    StatisticsPage* stats = w->Statistics();
    QTableWidget* table = stats->CheckTable();
    QVERIFY(!table->isHidden());
    QCOMPARE(table->rowCount(), 6);
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("手机"));
    QCOMPARE(table->item(0, 1)->text(), QStringLiteral("5"));
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("固话"));
    QCOMPARE(table->item(1, 1)->text(), QStringLiteral("1"));
    // A click on 手机, then Ctrl and a click on 固话.
    table->selectRow(0);
    QCOMPARE(w->Grid()->Model()->rowCount(), 5);
    table->selectionModel()->select(table->model()->index(1, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCOMPARE(w->Grid()->Model()->rowCount(), 6);
    QVERIFY(Find<QToolButton>(w, "btnFilterCheck") != nullptr);

    // Grouped by province to .csv: a file per province, the largest first.
    FileDialogs::SetNextFileName(PathIn(folder, "名单.csv"), 5, 1);
    ClickExport(*w);
    QCOMPARE(FileDialogs::LastRequest()->choiceEntries, (QStringList{"不分组", "按省份", "按城市", "按卡类型"}));
    QVERIFY2(LastBoxText().startsWith(QStringLiteral("恭喜，资料导出成功！共3组")), qPrintable(LastBoxText()));
    QVERIFY(LastBoxText().contains(QStringLiteral("已导出筛选后的 6 / 9 行")));
    QVERIFY(!std::filesystem::exists(folder / "名单.csv"));
    const QList<QStringList> beijing = CsvRows(folder.Read("名单-北京.csv"));
    QCOMPARE(beijing.size(), 1 + 3);
    QCOMPARE(beijing[0], (QStringList{"手机", "归属地省份", "归属地城市", "号码检查"}));
    QCOMPARE(beijing[1], (QStringList{"13800138000", "北京", "北京", "手机"}));
    QCOMPARE(beijing[2], (QStringList{"010-12345678", "北京", "北京", "固话"}));
    QCOMPARE(CsvRows(folder.Read("名单-广东.csv")).size(), 1 + 2);
    QCOMPARE(CsvRows(folder.Read("名单-江苏.csv")).size(), 1 + 1);
    // 1380013800 (位数不对) was filtered out, and with it the only 未知 rows.
    QVERIFY(!std::filesystem::exists(folder / "名单-未知.csv"));

    // Again under the same name: asked first, and "no" writes nothing.
    folder.Write("名单-北京.csv", "kept");
    MessageBoxes::PrimeAnswer(0);
    FileDialogs::SetNextFileName(PathIn(folder, "名单.csv"), 5, 1);
    ClickExport(*w);
    QCOMPARE(LastBoxText(), QStringLiteral("分组导出的文件中有 3 个已存在。\r\n要替换它们吗？"));
    QCOMPARE(folder.Read("名单-北京.csv"), std::string("kept"));

    // The filter's button takes it away; the table's choice goes with it, so
    // a click on 手机 filters again.
    Find<QToolButton>(w, "btnFilterCheck")->click();
    QCOMPARE(w->Grid()->Model()->rowCount(), 9);
    QVERIFY(table->selectedItems().isEmpty());
    table->selectRow(0);
    QCOMPARE(w->Grid()->Model()->rowCount(), 5);
    CloseMainWindow(w);
  }

  // The real dialog, with its choice, over what the grid shows: its order
  // and its visible columns.
  void dialogsChoiceSplitsTheGridIntoSheets() {
    AppFolder folder;
    folder.Write("config.ini", "[Version]\r\nGETRUNCOMP=1\r\n");
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, kNumbers);
    ResultGridView* g = w->Grid();
    g->horizontalHeader()->hideSection(2);  // 归属地城市
    QStringList entries;
    OnNextModal([&](QWidget* modal) {
      auto* dlg = qobject_cast<QFileDialog*>(modal);
      if (!dlg) return modal->close(), void();
      auto* choice = dlg->findChild<QComboBox*>(QStringLiteral("cboChoice"));
      if (!choice) return dlg->reject();
      for (int i = 0; i < choice->count(); ++i) entries << choice->itemText(i);
      choice->setCurrentIndex(3);                          // 按卡类型
      dlg->selectNameFilter(dlg->nameFilters().value(4));  // .xlsx
      // Typed into the name box, as a user does.
      auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      if (!name) return dlg->reject();
      name->setText(PathIn(folder, "卡.xlsx"));
      static_cast<QDialog*>(dlg)->accept();  // QFileDialog::accept, which reads the name
    });
    ClickExport(*w);
    QCOMPARE(entries, (QStringList{"不分组", "按省份", "按城市", "按卡类型"}));
    QVERIFY2(LastBoxText().startsWith(QStringLiteral("恭喜，资料导出成功！共4组")), qPrintable(LastBoxText()));
    // 中国移动 4, 中国电信 2, 未知 2 (95588, abc), 固话号码 1: the sheets add up.
    QCOMPARE(XlsxSheets(folder / "卡.xlsx"), (QStringList{"中国移动:5", "中国电信:3", "未知:3", "固话号码:2"}));
    const std::string header = folder.Read("卡.xlsx");
    QVERIFY(!header.empty());
    CloseMainWindow(w);
  }

  void refusalIsToldAndNothingIsWritten() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, kNumbers);
    std::filesystem::create_directory(folder / "名单-广东.txt");
    FileDialogs::SetNextFileName(PathIn(folder, "名单.txt"), 1, 1);
    const int boxes = BoxCount();
    ClickExport(*w);
    QCOMPARE(BoxCount(), boxes + 1);  // no question whether to replace a folder
    QCOMPARE(MessageBoxes::History().back().icon, phoneloc::BoxIcon::Error);
    QVERIFY2(LastBoxText().contains(QStringLiteral("无法写入文件")), qPrintable(LastBoxText()));
    QVERIFY(!std::filesystem::exists(folder / "名单-北京.txt"));
    QVERIFY(!std::filesystem::exists(folder / "名单-未知.txt"));
    // Without a choice of groups the export is as it always was.
    FileDialogs::SetNextFileName(PathIn(folder, "名单.txt"), 1);
    ClickExport(*w);
    QCOMPARE(LastBoxText(), QStringLiteral("恭喜，资料导出成功！"));
    QVERIFY(std::filesystem::exists(folder / "名单.txt"));
    QVERIFY(!std::filesystem::exists(folder / "名单-北京.txt"));
    CloseMainWindow(w);
  }

  // The list the grid was read from is among the group files: refused
  // before the question whether to replace files, and nothing is written.
  void groupFileThatIsTheListIsRefused() {
    AppFolder folder;
    const std::string numbers = "13800138000\n13912345678\n";
    folder.Write("名单-北京.txt", numbers);
    auto w = OpenMainWindow(folder);
    FileDialogs::SetNextFileName(PathIn(folder, "名单-北京.txt"));
    Find<QToolButton>(w, "btnSelFile")->click();
    WAIT_FOR_JOB(w);
    QTRY_COMPARE(w->Grid()->Model()->rowCount(), 2);
    const int boxes = BoxCount();
    FileDialogs::SetNextFileName(PathIn(folder, "名单.txt"), 1, 2);  // by city
    ClickExport(*w);
    QCOMPARE(BoxCount(), boxes + 1);
    QCOMPARE(MessageBoxes::History().back().icon, phoneloc::BoxIcon::Error);
    QVERIFY2(LastBoxText().contains(QStringLiteral("它就是读入的文件")), qPrintable(LastBoxText()));
    QCOMPARE(folder.Read("名单-北京.txt"), numbers);
    QVERIFY(!std::filesystem::exists(folder / "名单-常州.txt"));
    CloseMainWindow(w);
  }

  // A group file cannot take its name once the others have taken theirs
  // (a folder took it meanwhile): every file stays as it was and the box
  // names the file.
  void failedSetLeavesEveryFileAsItWas() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, kNumbers);
    folder.Write("名单-北京.csv", "old");
    bool made = false;
    SetExportStepHook([&] {
      if (made) return;
      made = true;
      std::filesystem::create_directory(folder / "名单-江苏.csv");
      phoneloc::test::WriteFile(folder / "名单-江苏.csv" / "inside", "x");
    });
    MessageBoxes::PrimeAnswer(1);                                    // replace 名单-北京.csv
    FileDialogs::SetNextFileName(PathIn(folder, "名单.csv"), 5, 1);  // by province
    ClickExport(*w);
    SetExportStepHook({});
    QVERIFY(made);
    QCOMPARE(MessageBoxes::History().back().icon, phoneloc::BoxIcon::Error);
    const QString jiangsu = PathIn(folder, "名单-江苏.csv");
    QVERIFY2(LastBoxText().contains(QStringLiteral("无法写入文件：") + jiangsu), qPrintable(LastBoxText()));
    QVERIFY2(LastBoxText().contains(QStringLiteral("分组导出的文件都保持原样")), qPrintable(LastBoxText()));
    QCOMPARE(folder.Read("名单-北京.csv"), std::string("old"));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder.path()))
      if (const std::string n = e.path().filename().string(); n.rfind("名单", 0) == 0 || n.rfind(".phoneloc", 0) == 0)
        names.push_back(n);
    std::sort(names.begin(), names.end());
    QCOMPARE(names, (std::vector<std::string>{"名单-北京.csv", "名单-江苏.csv"}));
    CloseMainWindow(w);
  }

  // Ended by a signal while the files of an export in groups lie under
  // their temporary names, the program leaves none of them behind: the
  // application object sees to that, however many there are. A child of
  // this process writes them through the core (no Qt) and waits at the
  // last group.
  void terminatingSignalRemovesTheGroupsTemporaryFiles() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, kNumbers);
    const std::filesystem::path out = folder / "out";
    std::filesystem::create_directory(out);
    phoneloc::test::WriteFile(out / "名单-组0.csv", "old");
    std::vector<phoneloc::ExportGroup> many(50);
    for (std::size_t g = 0; g < many.size(); ++g) many[g] = {"组" + std::to_string(g), {0}};
    phoneloc::test::SignalChild child(
        [&](const std::function<void()>& ready) {
          const phoneloc::ExportProgress waitAtTheLast = [&](std::uint64_t done, std::uint64_t total) {
            if (done + 1 == total) {
              ready();
              phoneloc::test::WaitForSignal();
            }
            return true;
          };
          phoneloc::ExportGroupsTo(phoneloc::ResultTableSource(w->Table()), many, out / "名单.csv",
                                   phoneloc::ExportFormat::Csv, waitAtTheLast);
        },
        false);
    QVERIFY(child.Ready());
    QVERIFY(child.EndBy(SIGTERM));
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(out)) names.push_back(e.path().filename().string());
    QCOMPARE(names, std::vector<std::string>{"名单-组0.csv"});
    QCOMPARE(phoneloc::test::ReadFile(out / "名单-组0.csv"), std::string("old"));
    CloseMainWindow(w);
  }
};

std::unique_ptr<QObject> MakeSplitExportTest() { return std::make_unique<SplitExportTest>(); }

}  // namespace phoneloc::ui::test

#include "SplitExportTest.moc"
