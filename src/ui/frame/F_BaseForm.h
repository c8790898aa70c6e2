#pragma once
// The plain base of every window of the program: a top-level window with
// the designed size, caption and place that the styled base builds on.
#include <QMainWindow>

namespace phoneloc::ui {

class TfrmF_BaseForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TfrmF_BaseForm(QWidget* owner = nullptr, Qt::WindowFlags flags = {});

  // Places the window in the middle of its owner's screen.
  void CenterOnScreen();
};

}  // namespace phoneloc::ui
