// The window over an installed copy and over a portable one. The installed
// copy's decision is kept as the program keeps it at start (the tests run as
// root, for whom every folder is writable): it reads the shipped database
// and skins in place and writes the log, config.ini and an imported database
// into the user's XDG folders; the portable copy keeps all of it beside the
// program.
#include <QApplication>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <cstdlib>

#include "Installed.h"
#include "UiFixture.h"
#include "core/base/AppFolders.h"
#include "core/base/IniFile.h"
#include "support/Confined.h"
#include "ui/app/Application.h"
#include "ui/app/DbUpdate.h"
#include "ui/frame/FileDialogs.h"
#include "ui/frame/MessageBoxes.h"
#include "ui/frame/Shell.h"
#include "ui/frame/SkinController.h"
#include "ui/lists/ResultGridView.h"
#include "ui/lists/ResultTableModel.h"
#include "ui/web/WebEngineSetup.h"

namespace phoneloc::ui::test {
namespace {

namespace fs = std::filesystem;

const char kFixCsv[] = "NUM,PROVINCE,CITY,AREACODE,POSTCODE,RUNCOMP\r\n1380013,上海,上海,021,200000,中国移动\r\n";

QString Province(TfrmF_Main& w, const QString& number) {
  RunMemoBatch(w, number);
  auto* m = w.Grid()->Model();
  return m->rowCount() ? m->data(m->index(0, 1), Qt::DisplayRole).toString() : QString();
}

QToolButton* SkinButton(TfrmF_Main& w, const QString& hint) {
  for (QToolButton* b : Find<QToolBar>(&w, "bar1")->findChildren<QToolButton*>())
    if (b->property("hint").toString() == hint) return b;
  return nullptr;
}

// Where each file of the run is expected.
struct Expected {
  fs::path errorLog, config, importedDb;
  fs::path untouched;  // a folder that must not even be created
};

// Starts the window, picks a skin, imports new data and starts again,
// checking where each file went.
void RunThrough(const AppFolder& folder, const Expected& where, const fs::path& sources) {
  MessageBoxes::ClearHistory();
  auto w = OpenMainWindow(folder);
  QCOMPARE(w->windowTitle(), QString::fromUtf8(kMainCaption) + QStringLiteral("    数据库更新日期至：2026-11-01"));
  QVERIFY(phoneloc::test::ReadFile(where.errorLog).find("DevLocal.ini not Found!") != std::string::npos);
  QToolButton* skin = SkinButton(*w, QStringLiteral("Office2016Dark"));
  QVERIFY(skin);
  skin->click();
  CloseMainWindow(w);
  QCOMPARE(phoneloc::IniFile(where.config).ReadString("Version", "SkinName", ""), std::string("Office2016Dark"));

  w = OpenMainWindow(folder);
  QCOMPARE(Province(*w, QStringLiteral("13800138000")), QStringLiteral("北京"));
  FileDialogs::SetNextFileNames({QString::fromStdString((sources / "fix.csv").string())});
  Find<QToolButton>(w, "btnUpdateDb")->click();
  QTRY_VERIFY_WITH_TIMEOUT(!w->DatabaseUpdater()->IsBusy(), 30000);
  QVERIFY2(LastBoxText().startsWith(QString::fromUtf8(kDbUpdateDone)), qPrintable(LastBoxText()));
  QVERIFY(fs::is_regular_file(where.importedDb));
  QCOMPARE(Province(*w, QStringLiteral("13800138000")), QStringLiteral("上海"));
  CloseMainWindow(w);

  // The imported database is the one the next start reads.
  w = OpenMainWindow(folder);
  QCOMPARE(Province(*w, QStringLiteral("13800138000")), QStringLiteral("上海"));
  CloseMainWindow(w);
  QVERIFY(!fs::exists(where.untouched));
}

}  // namespace

class InstalledWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    MessageBoxes::ClearHistory();
    FileDialogs::ClearPrimed();
  }
  void cleanupTestCase() { qApp->setStyleSheet(SkinController::BaseStyleSheet()); }

  void installedWindowWritesOnlyTheUsersFolders() {
    AppFolder folder;
    folder.AddShippedSkins();
    phoneloc::test::TempDir user;
    phoneloc::test::WriteFile(user / "fix.csv", kFixCsv);
    phoneloc::test::UserHome home(user / "home");
    phoneloc::KeepFolders(phoneloc::InstalledFolders(folder.path()));
    const std::string before = phoneloc::test::Snapshot(folder.path());
    RunThrough(
        folder,
        {home.State() / "ErrorLog.txt", home.Config() / "config.ini", home.Data() / "Data.mdb", folder / "config.ini"},
        user.path());
    phoneloc::ForgetFolders(folder.path());
    QCOMPARE(phoneloc::test::Snapshot(folder.path()), before);
  }

  void portableWindowKeepsEverythingBesideTheProgram() {
    AppFolder folder;
    folder.AddShippedSkins();
    phoneloc::test::TempDir user;
    phoneloc::test::WriteFile(user / "fix.csv", kFixCsv);
    phoneloc::test::UserHome home(user / "home");
    RunThrough(folder, {folder / "ErrorLog.txt", folder / "config.ini", folder / "Data.mdb", user / "home"},
               user.path());
  }
};

}  // namespace phoneloc::ui::test

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  phoneloc::ui::PrepareWebEngine();
  phoneloc::ui::Application app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  phoneloc::ui::MessageBoxes::SetAutoAnswer(true);
  phoneloc::ui::SetAddressOpener([](const QString&) { return true; });
  phoneloc::ui::test::InstalledWindowTest test;
  return QTest::qExec(&test, argc, argv) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

#include "InstalledWindowTest.moc"
