#pragma once
// The application object: Qt's own texts in Chinese, the program's font and
// look, the windows known by name, and the last line of defence against
// errors that escape an event handler.
#include <QApplication>

namespace phoneloc::ui {

class Application : public QApplication {
  Q_OBJECT
 public:
  Application(int& argc, char** argv);
  ~Application() override;

  // Every error that leaves an event handler is logged and nothing is
  // shown; the program goes on with the next event.
  bool notify(QObject* receiver, QEvent* event) override;

  // The windows that ShowModalByName can open.
  static void RegisterWindowClasses();
  static void UnregisterWindowClasses();
};

}  // namespace phoneloc::ui
