#include "ui/app/Application.h"

#include <QFont>
#include <QStyleFactory>

#include "ui/app/F_DbInfo.h"
#include "ui/frame/ErrorGuard.h"
#include "ui/frame/F_About.h"
#include "ui/frame/F_Set.h"
#include "ui/frame/Localizer.h"
#include "ui/frame/SkinController.h"
#include "ui/frame/WindowRegistry.h"
#include "core/base/AtomicFile.h"
#include "core/lookup/AppCore.h"

// Resources of a static library are brought in by name.
static void InitUiResources() { Q_INIT_RESOURCE(ui); }

namespace phoneloc::ui {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
  // Ended by SIGINT, SIGTERM or SIGHUP (a logout, kill), the program still
  // removes the temporary file of an export or update it was writing.
  RemoveTemporaryFilesOnSignals();
  InitUiResources();
  setApplicationName(QStringLiteral("phoneloc"));
  // The menu entry an installed copy ships: the desktop shows its name and
  // icon for the running window.
  setDesktopFileName(QStringLiteral("com.tolmera.phoneloc"));
  // No display name: the desktop would add it to every window's title, and
  // each window's caption is to read exactly as designed.
  setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  // A Chinese face for Chinese texts wherever the desktop's default lacks one.
  QFont f = font();
  f.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Source Han Sans SC"),
                 QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Microsoft YaHei"),
                 f.family()});
  if (f.pointSizeF() > 0 && f.pointSizeF() < 9.5) f.setPointSizeF(9.5);
  setFont(f);
  InstallQtTranslations();
  setStyleSheet(SkinController::BaseStyleSheet());
  RegisterWindowClasses();
}

Application::~Application() { UnregisterWindowClasses(); }

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    LogCurrentException();
  }
  return false;
}

void Application::RegisterWindowClasses() {
  RegisterWindowClass("TfrmF_Set", [](QWidget* owner, const WindowContext& c) -> TfrmF_BaseFormStyle* {
    return new TfrmF_Set(owner, c.appDir, *c.reporter);
  });
  RegisterWindowClass("TfrmF_About", [](QWidget* owner, const WindowContext& c) -> TfrmF_BaseFormStyle* {
    return new TfrmF_About(owner, c.appDir);
  });
  RegisterWindowClass("TfrmF_DbInfo", [](QWidget* owner, const WindowContext& c) -> TfrmF_BaseFormStyle* {
    return new TfrmF_DbInfo(owner, c.appDir, phoneloc::DatabaseIn(c.appDir));
  });
}

void Application::UnregisterWindowClasses() {
  UnregisterWindowClass("TfrmF_Set");
  UnregisterWindowClass("TfrmF_About");
  UnregisterWindowClass("TfrmF_DbInfo");
}

}  // namespace phoneloc::ui
