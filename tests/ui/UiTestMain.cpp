// Runs every window test class in one application, offscreen; message boxes
// are recorded and answered instead of shown, and no browser is started.
#include <QTest>
#include <cstdlib>

#include "ui/app/Application.h"
#include "ui/frame/MessageBoxes.h"
#include "ui/frame/Shell.h"
#include "ui/web/WebEngineSetup.h"
#include "UiTests.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  phoneloc::ui::PrepareWebEngine();
  phoneloc::ui::Application app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  phoneloc::ui::MessageBoxes::SetAutoAnswer(true);
  phoneloc::ui::SetAddressOpener([](const QString&) { return true; });

  int failed = 0;
  for (auto& make : phoneloc::ui::test::AllTests()) {
    std::unique_ptr<QObject> test = make();
    failed += QTest::qExec(test.get(), argc, argv);
  }
  return failed == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
