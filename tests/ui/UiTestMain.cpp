// Runs the window test classes in one application, offscreen; message boxes
// are recorded and answered instead of shown, and no browser is started.
//   ui_tests                          every class
//   ui_tests CLASS [FUNCTION...] [-o ...]  one class, with QtTest's arguments
//   ui_tests --classes                the class names, one a line
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "ui/app/Application.h"
#include "ui/frame/MessageBoxes.h"
#include "ui/frame/Shell.h"
#include "ui/web/WebEngineSetup.h"
#include "UiTests.h"

int main(int argc, char** argv) {
  using phoneloc::ui::test::AllTests;
  using phoneloc::ui::test::TestClass;
  std::vector<TestClass> classes = AllTests();
  if (argc > 1 && std::string_view(argv[1]) == "--classes") {
    for (const TestClass& c : classes) std::printf("%.*s\n", static_cast<int>(c.name.size()), c.name.data());
    return EXIT_SUCCESS;
  }
  // A first argument that is not an option names the class; the rest goes
  // to QtTest, as if the class were the program.
  std::vector<char*> args(argv, argv + argc);
  if (argc > 1 && argv[1][0] != '-') {
    const std::string_view name = argv[1];
    std::erase_if(classes, [&](const TestClass& c) { return c.name != name; });
    if (classes.empty()) {
      std::fprintf(stderr, "ui_tests: no test class %s (ui_tests --classes lists them)\n", argv[1]);
      return EXIT_FAILURE;
    }
    args.erase(args.begin() + 1);
  }
  int qtArgc = static_cast<int>(args.size());
  args.push_back(nullptr);

  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  phoneloc::ui::PrepareWebEngine();
  phoneloc::ui::Application app(qtArgc, args.data());
  app.setQuitOnLastWindowClosed(false);
  phoneloc::ui::MessageBoxes::SetAutoAnswer(true);
  phoneloc::ui::SetAddressOpener([](const QString&) { return true; });

  int failed = 0;
  for (const TestClass& c : classes) {
    std::unique_ptr<QObject> test = c.make();
    failed += QTest::qExec(test.get(), qtArgc, args.data());
  }
  return failed == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}
