// The desktop program: one main window over the application folder.
#include <QPointer>

#include "ui/app/Application.h"
#include "ui/app/F_Main.h"
#include "core/base/AppFolders.h"
#include "core/base/AppPaths.h"
#include "ui/frame/ErrorGuard.h"
#include "ui/web/WebEngineSetup.h"

int main(int argc, char** argv) {
  phoneloc::ui::PrepareWebEngine();
  phoneloc::ui::Application app(argc, argv);
  const std::filesystem::path appDir = phoneloc::StartApplication(phoneloc::ExecutableDir());
  phoneloc::ui::SetErrorLogFolder(appDir);
  QPointer<phoneloc::ui::TfrmF_Main> window = new phoneloc::ui::TfrmF_Main(appDir);
  window->showMaximized();
  for (;;) {
    try {
      return app.exec();
    } catch (...) {
      // Errors are caught per event; this is for anything Qt lets through.
      phoneloc::ui::LogCurrentException();
      if (!window) return 0;
    }
  }
}
