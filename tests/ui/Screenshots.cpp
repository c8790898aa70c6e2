// Pictures of the windows for a look by eye: the main window after a
// batch, both dialogs, and the main window in the dark skin. Not a test:
//   ui_screenshots OUTPUT_FOLDER [app folder with Data.mdb]
#include <QApplication>
#include <QItemSelectionModel>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "app/Application.h"
#include "app/F_Main.h"
#include "frame/F_About.h"
#include "frame/F_Set.h"
#include "frame/MessageBoxes.h"
#include "lists/InputMemo.h"
#include "lists/ResultGridView.h"
#include "lists/ResultTableModel.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  phoneloc::ui::Application app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  phoneloc::ui::MessageBoxes::SetAutoAnswer(true);
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  phoneloc::test::TempDir temp;
  std::filesystem::path appDir = argc > 2 ? std::filesystem::path(argv[2]) : temp.path();
  if (argc <= 2) phoneloc::test::MakeTestDatabase(appDir / "Data.mdb", phoneloc::test::SampleRows());

  auto* w = new phoneloc::ui::TfrmF_Main(appDir);
  w->resize(1440, 860);
  w->show();
  QCoreApplication::processEvents();
  auto shot = [&](QWidget* widget, const QString& name) {
    QCoreApplication::processEvents();
    widget->grab().save(out + QLatin1Char('/') + name);
  };
  shot(w, QStringLiteral("main-empty.png"));
  QString numbers;
  const char* samples[] = {"13800138000", "13912345678", "15012345678", "18612345678", "13300000000",
                           "0755-88888888", "010-12345678", "abc", "17712345678", "13512345678"};
  for (int i = 0; i < 60; ++i) numbers += QString::fromLatin1(samples[i % 10]) + QLatin1Char('\n');
  w->Memo()->setPlainText(numbers);
  w->btnStartClick();
  auto* g = w->Grid();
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

  for (QToolButton* b : w->findChild<QToolBar*>(QStringLiteral("bar1"))->findChildren<QToolButton*>())
    if (b->property("hint").toString().contains(QStringLiteral("Dark"))) b->click();
  shot(w, QStringLiteral("main-dark.png"));
  set = new phoneloc::ui::TfrmF_Set(w, appDir, w->Reports());
  set->show();
  shot(set, QStringLiteral("settings-dark.png"));
  set->close();
  for (QToolButton* b : w->findChild<QToolBar*>(QStringLiteral("bar1"))->findChildren<QToolButton*>())
    if (b->property("hint").toString() == QStringLiteral("Office2013")) b->click();
  shot(w, QStringLiteral("main-office2013.png"));
  w->close();
  QCoreApplication::processEvents();
  return 0;
}
