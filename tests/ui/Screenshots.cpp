// Pictures of the windows for a look by eye: the main window after a
// batch, the dialogs, and the main window in the dark skin. Not a test:
//   ui_screenshots OUTPUT_FOLDER [app folder with Data.mdb]
#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <atomic>
#include <semaphore>
#include <functional>
#include <QComboBox>
#include <QFileDialog>
#include <QScreen>
#include <QTabWidget>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QLineEdit>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "ui/app/Application.h"
#include "ui/app/F_DbInfo.h"
#include "ui/app/F_Main.h"
#include "ui/frame/F_About.h"
#include "ui/frame/F_Set.h"
#include "ui/frame/FileDialogs.h"
#include "ui/frame/MessageBoxes.h"
#include "ui/lists/ExportGrid.h"
#include "ui/lists/InputMemo.h"
#include "ui/lists/ResultGridView.h"
#include "ui/lists/ResultTableModel.h"
#include "TestPaths.h"
#include "ui/lists/FilterBar.h"
#include "ui/lists/StatisticsPage.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

// Drives the main window and its dialogs through fixed states and saves a PNG of each into the
// output folder, without checking what they show. Unless an app folder is given, it builds a
// sample database in a temporary folder, and it copies the two shipped skins beside it. It then
// shoots the window empty and after a batch, the settings, about and database-info dialogs,
// disabled controls in three skins, and the statistics page over a second generated database. It
// also shoots filter, undo, update-check and replace states, the export dialog, and exports held
// partway through. Message boxes are auto-answered, except while the held exports run, so that
// their closing boxes stay up long enough to be shot.
int main(int argc, char** argv) {
  // An explicit QT_QPA_PLATFORM is left alone, so xcb can be chosen for the whole-screen shots
  // further down.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  phoneloc::ui::Application app(argc, argv);
  // Keeps the application alive when the first main window and the dialogs are closed while more
  // shots remain.
  app.setQuitOnLastWindowClosed(false);
  phoneloc::ui::MessageBoxes::SetAutoAnswer(true);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  phoneloc::test::TempDir temp;
  // With no second argument, the app folder is the temporary folder, which lives until main
  // returns.
  std::filesystem::path appDir = argc > 2 ? std::filesystem::path(argv[2]) : temp.path();
  if (argc <= 2) phoneloc::test::MakeTestDatabase(appDir / "Data.mdb", phoneloc::test::SampleRows());
  // Skins are copied only when missing, so a given app folder keeps its own skin files.
  for (const char* skin : {"Office2013.skinres", "Office2016Dark.skinres"})
    if (!std::filesystem::exists(appDir / skin))
      std::filesystem::copy_file(std::filesystem::path(PHONELOC_APP_DIR) / skin, appDir / skin);

  auto* w = new phoneloc::ui::TfrmF_Main(appDir);
  w->resize(1440, 860);
  w->show();
  QCoreApplication::processEvents();
  // Pending events are processed before each grab, so layout and painting have caught up.
  auto shot = [&](QWidget* widget, const QString& name) {
    QCoreApplication::processEvents();
    widget->grab().save(out + QLatin1Char('/') + name);
  };
  shot(w, QStringLiteral("main-empty.png"));
  QString numbers;
  const char* samples[] = {"13800138000", "13912345678", "15012345678", "18612345678", "13300000000",
                           "0755-88888888", "010-12345678", "abc", "17712345678", "13512345678"};
  // 60 lines cycle through the ten samples six times, including the non-number "abc" and two
  // landlines.
  for (int i = 0; i < 60; ++i) numbers += QString::fromLatin1(samples[i % 10]) + QLatin1Char('\n');
  w->Memo()->setPlainText(numbers);
  w->btnStartClick();
  auto* g = w->Grid();
  // Rows 2 and 4 are selected so the shot shows the selection highlight.
  g->selectionModel()->select(g->Model()->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  g->selectionModel()->select(g->Model()->index(4, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  shot(w, QStringLiteral("main-after-batch.png"));

  auto* set = new phoneloc::ui::TfrmF_Set(w, appDir, w->Reports());
  set->show();
  shot(set, QStringLiteral("settings.png"));
  set->close();
  auto* about = new phoneloc::ui::TfrmF_About(w, appDir);
  about->show();
  shot(about, QStringLiteral("about.png"));
  about->close();
  auto* info = new phoneloc::ui::TfrmF_DbInfo(w, appDir, appDir / "Data.mdb");
  info->resize(980, 640);
  info->show();
  shot(info, QStringLiteral("dbinfo.png"));
  info->close();

  // Every disabled control, in both skins: the ribbon and the pages as
  // during a run, the maker's links without a site, the product menu.
  auto disabledShots = [&](const QString& skin) {
    // The main window is re-enabled right after its shot, because the menu and about dialog that
    // follow need it usable.
    w->SetMainWindowEnabled(false);
    shot(w, QStringLiteral("main-disabled-%1.png").arg(skin));
    w->SetMainWindowEnabled(true);
    QMenu* menu = w->findChild<QMenu*>(QStringLiteral("pmu2"));
    menu->popup(w->mapToGlobal(QPoint(400, 100)));
    shot(menu, QStringLiteral("menu-%1.png").arg(skin));
    menu->hide();
    auto* about = new phoneloc::ui::TfrmF_About(w, appDir);
    about->show();
    shot(about, QStringLiteral("about-%1.png").arg(skin));
    about->close();
  };
  disabledShots(QStringLiteral("light"));
  // Picks the dark skin by matching its button's hint, since the skin buttons carry no text.
  for (QToolButton* b : w->findChild<QToolBar*>(QStringLiteral("bar1"))->findChildren<QToolButton*>())
    if (b->property("hint").toString().contains(QStringLiteral("Dark"))) b->click();
  shot(w, QStringLiteral("main-dark.png"));
  disabledShots(QStringLiteral("dark"));
  set = new phoneloc::ui::TfrmF_Set(w, appDir, w->Reports());
  set->show();
  shot(set, QStringLiteral("settings-dark.png"));
  set->close();
  for (QToolButton* b : w->findChild<QToolBar*>(QStringLiteral("bar1"))->findChildren<QToolButton*>())
    if (b->property("hint").toString() == QStringLiteral("Office2013")) b->click();
  shot(w, QStringLiteral("main-office2013.png"));
  disabledShots(QStringLiteral("office2013"));

  // The statistics page over a batch of many places, in both skins, and
  // the grid filtered from it.
  const std::filesystem::path statsDir = temp.path() / "stats";
  // The statistics run gets its own folder and database; overwrite_existing lets the skins be
  // copied again over any earlier ones.
  std::filesystem::create_directories(statsDir);
  for (const char* skin : {"Office2013.skinres", "Office2016Dark.skinres"})
    std::filesystem::copy_file(std::filesystem::path(PHONELOC_APP_DIR) / skin, statsDir / skin,
                               std::filesystem::copy_options::overwrite_existing);
  static const char* places[][2] = {
      {"广东", "广州"}, {"广东", "深圳"}, {"广东", "东莞"}, {"北京", "北京"}, {"上海", "上海"}, {"江苏", "南京"},
      {"江苏", "苏州"}, {"浙江", "杭州"}, {"浙江", "宁波"}, {"山东", "济南"}, {"山东", "青岛"}, {"四川", "成都"},
      {"湖北", "武汉"}, {"河南", "郑州"}, {"湖南", "长沙"}, {"福建", "厦门"}, {"福建", "福州"}, {"陕西", "西安"},
      {"重庆", "重庆"}, {"天津", "天津"}, {"辽宁", "沈阳"}, {"安徽", "合肥"}, {"云南", "昆明"}, {"黑龙江", "哈尔滨"},
      {"内蒙古", "呼和浩特"}, {"新疆", "乌鲁木齐"}};
  static const char* carriers[] = {"中国移动", "中国联通", "中国电信", "中国广电"};
  std::vector<phoneloc::test::LocRow> rows;
  QString batch;
  // Each of the 26 places gets a prefix, for example 1380000 + 3 = 1380003 for 北京. It also gets an
  // area code "0" + (200 + i) and a carrier that cycles through the four.
  for (int i = 0; i < static_cast<int>(std::size(places)); ++i) {
    const std::string prefix = std::to_string(1380000 + i);
    rows.push_back({prefix, places[i][0], places[i][1], "0" + std::to_string(200 + i), std::to_string(510000 + i),
                    carriers[i % 4]});
    // Fewer numbers for the later places.
    for (int k = 0; k < 60 - 2 * i; ++k) batch += QString::fromStdString(prefix) + QStringLiteral("%1\n").arg(k, 4, 10, QLatin1Char('0'));
  }
  // These landlines use 0200, the area code given to place 0, so they sit beside the mobile
  // numbers in the statistics.
  for (int k = 0; k < 25; ++k) batch += QStringLiteral("0200-8888%1\n").arg(k, 4, 10, QLatin1Char('0'));
  // Twelve lines that are not numbers give the statistics unmatched rows to show.
  for (int k = 0; k < 12; ++k) batch += QStringLiteral("未知号码%1\n").arg(k);
  phoneloc::test::MakeTestDatabase(statsDir / "Data.mdb", rows);
  // The first window is closed and its events processed before a new window opens on the
  // statistics folder.
  w->close();
  QCoreApplication::processEvents();
  w = new phoneloc::ui::TfrmF_Main(statsDir);
  w->resize(1440, 900);
  w->show();
  QCoreApplication::processEvents();
  w->Memo()->setPlainText(batch);
  w->btnStartClick();
  auto clickSkin = [&](const QString& name) {
    for (QToolButton* b : w->findChild<QToolBar*>(QStringLiteral("bar1"))->findChildren<QToolButton*>())
      if (b->property("hint").toString() == name) b->click();
    QCoreApplication::processEvents();
  };
  clickSkin(QStringLiteral("Office2013"));
  w->Pages()->setCurrentWidget(w->Statistics());
  shot(w, QStringLiteral("stats-office2013.png"));
  // The second shot scrolls the statistics to the bottom to show its last entries.
  w->Statistics()->verticalScrollBar()->setValue(w->Statistics()->verticalScrollBar()->maximum());
  shot(w, QStringLiteral("stats-office2013-end.png"));
  clickSkin(QStringLiteral("Office2016Dark"));
  w->Statistics()->verticalScrollBar()->setValue(0);
  shot(w, QStringLiteral("stats-dark.png"));
  w->Statistics()->verticalScrollBar()->setValue(w->Statistics()->verticalScrollBar()->maximum());
  shot(w, QStringLiteral("stats-dark-end.png"));
  w->FilterGridBy(phoneloc::LocField::Province, QStringLiteral("广东"));
  // The text filter applies on top of the province filter set just before.
  w->Filters()->TextBox()->setText(QStringLiteral("1380001"));
  w->Filters()->ApplyText();
  shot(w, QStringLiteral("grid-filtered-dark.png"));
  clickSkin(QStringLiteral("Office2013"));
  shot(w, QStringLiteral("grid-filtered-office2013.png"));

  // In both skins: a filter without rows, the undo buttons after a
  // de-duplication, the update check while it runs (grabbed before its
  // answer is handed over), and the question before a result is replaced.
  for (const QString& skin : {QStringLiteral("Office2013"), QStringLiteral("Office2016Dark")}) {
    clickSkin(skin);
    w->Filters()->TextBox()->setText(QStringLiteral("没有这个"));
    w->Filters()->ApplyText();
    shot(w, QStringLiteral("grid-nomatch-%1.png").arg(skin));
    // Filters are cleared so that rows 1 and 3 below refer to the whole grid.
    w->Filters()->ClearFilters();
    auto* grid = w->Grid();
    grid->clearSelection();
    for (int r : {1, 3})
      grid->selectionModel()->select(grid->Model()->index(r, 0),
                                     QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Deleting two rows enables the undo buttons for the shot; the undo that follows restores the
    // grid for the next skin.
    w->btnDeleteClick();
    shot(w, QStringLiteral("undo-enabled-%1.png").arg(skin));
    w->btnUndoClick();
    w->btnUpdateClick();
    // grab() is used directly rather than shot, because shot processes events and could deliver
    // the update answer before the busy state is captured.
    w->grab().save(out + QStringLiteral("/update-busy-%1.png").arg(skin));
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QString::fromUtf8(phoneloc::ui::kReplaceUnexported),
                    QMessageBox::Yes | QMessageBox::No, w);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("是(&Y)"));
    box.button(QMessageBox::No)->setText(QStringLiteral("否(&N)"));
    box.setDefaultButton(QMessageBox::No);
    // show() rather than exec(), so the question stays up without blocking while it is grabbed.
    box.show();
    shot(&box, QStringLiteral("replace-question-%1.png").arg(skin));
    box.hide();
    while (w->IsCheckingForUpdate()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);

    // The export's save dialog with its choices, as it opens (the type last
    // chosen) and with the text type picked, its encoding choice enabled;
    // on a real display the whole screen too, with the window manager's frame.
    std::function<void()> exportShots = [&] {
      // Runs from a timer, because the file dialog opens modally inside btnExportClick. Until the
      // dialog is active the lambda reschedules itself every 50 ms, which is why it is held in a
      // std::function.
      auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dlg) {
        QTimer::singleShot(50, w, exportShots);
        return;
      }
      dlg->resize(900, 560);
      shot(dlg, QStringLiteral("export-dialog-%1.png").arg(skin));
      if (auto* types = dlg->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
        // setCurrentIndex alone does not emit the activated signals a user's pick would send, so
        // they are emitted by hand for the dialog to react to the text type.
        types->setCurrentIndex(1);
        emit types->activated(1);
        emit types->textActivated(types->currentText());
      }
      shot(dlg, QStringLiteral("export-dialog-txt-%1.png").arg(skin));
      if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QGuiApplication::primaryScreen()->grabWindow(0).save(out + QStringLiteral("/export-screen-%1.png").arg(skin));
      // Rejecting the dialog cancels the export, and btnExportClick returns.
      dlg->reject();
    };
    // Queued before btnExportClick, so that it fires inside the dialog's modal loop.
    QTimer::singleShot(0, w, exportShots);
    w->btnExportClick();
  }

  // The window's job in both skins: an export held at a step (the bar and
  // the cancel button), then the boxes its end shows: the success with its
  // offers, the files of a group export, a cancel. Under a window system
  // (QT_QPA_PLATFORM=xcb) the whole screen is taken, frames included.
  auto screen = [&](QWidget* widget, const QString& name) {
    QCoreApplication::processEvents();
    // Under xcb, scrot takes the whole screen so window frames show; elsewhere only the widget is
    // grabbed.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
      QProcess::execute(QStringLiteral("scrot"), {QStringLiteral("-o"), out + QLatin1Char('/') + name});
    else widget->grab().save(out + QLatin1Char('/') + name);
  };
  // Keeps processing events for ms milliseconds, so animations and repaints finish before a shot.
  auto settle = [](int ms) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  };
  // Takes the next modal box once it is up, then closes it with OK.
  auto shootNextBox = [&](const QString& name) {
    // The timer is on the heap and captures name by value, because it outlives the call and fires
    // while a later modal box runs its own loop.
    auto* timer = new QTimer;
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [timer, name, &screen, &settle] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      timer->stop();
      timer->deleteLater();
      settle(300);
      screen(modal, name);
      auto* box = qobject_cast<QMessageBox*>(modal);
      // The box is closed with OK where it has that button, so the export's end goes on as if
      // answered.
      if (box && box->button(QMessageBox::Ok)) box->button(QMessageBox::Ok)->click();
      else modal->close();
    });
    timer->start();
  };
  // Both are shared with the export step hook. The hook counts steps, and on the 300th it blocks
  // on go until release.
  std::atomic<int> steps{0};
  std::binary_semaphore go(0);
  auto holdExport = [&](const QString& file, int entry, int split) {
    steps = 0;
    phoneloc::ui::SetExportStepHook([&] {
      if (++steps == 300) go.acquire();
    });
    phoneloc::ui::FileDialogs::SetNextFileName(file, entry, split);
    w->btnExportClick();
    while (steps < 300) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    settle(200);
  };
  auto release = [&] {
    // Unblocks the held export and waits for it to end. The hook is cleared afterwards, so later
    // exports are not held.
    go.release();
    while (w->IsRunning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    phoneloc::ui::SetExportStepHook({});
  };
  w->Filters()->ClearFilters();
  // The whole window on the screen, its status bar too.
  w->showNormal();
  w->setGeometry(40, 40, 1280, 760);
  // Auto-answers are turned off so the boxes at each export's end actually appear.
  phoneloc::ui::MessageBoxes::SetAutoAnswer(false);
  for (const QString& skin : {QStringLiteral("Office2013"), QStringLiteral("Office2016Dark")}) {
    clickSkin(skin);
    const QString folder = QString::fromStdString((temp.path() / skin.toStdString()).string());
    std::filesystem::create_directories(folder.toStdString());
    holdExport(folder + QStringLiteral("/导出结果.xlsx"), 4, 0);
    screen(w, QStringLiteral("job-running-%1.png").arg(skin));
    // The box shooter must be armed before release, because release waits for the job, and the job
    // ends only after its modal box is closed with OK.
    shootNextBox(QStringLiteral("export-done-%1.png").arg(skin));
    release();
    holdExport(folder + QStringLiteral("/分组.csv"), 5, 1);
    shootNextBox(QStringLiteral("export-split-%1.png").arg(skin));
    release();
    holdExport(folder + QStringLiteral("/取消.xlsx"), 4, 0);
    // The cancel is clicked while the export is held; its box follows once release lets the job
    // move on.
    w->findChild<QPushButton*>(QStringLiteral("btnCancelJob"))->click();
    shootNextBox(QStringLiteral("export-cancelled-%1.png").arg(skin));
    release();
  }
  // Auto-answers are restored, so closing the window does not wait on a question.
  phoneloc::ui::MessageBoxes::SetAutoAnswer(true);
  w->close();
  QCoreApplication::processEvents();
  return 0;
}
