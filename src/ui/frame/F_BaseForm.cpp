#include "ui/frame/F_BaseForm.h"

#include <QGuiApplication>
#include <QScreen>

namespace phoneloc::ui {

TfrmF_BaseForm::TfrmF_BaseForm(QWidget* owner, Qt::WindowFlags flags) : QMainWindow(owner, flags) {
  setWindowTitle(QStringLiteral("基类窗体"));
  resize(636, 453);
}

void TfrmF_BaseForm::CenterOnScreen() {
  QScreen* screen = parentWidget() ? parentWidget()->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  QRect area = screen->availableGeometry();
  QRect frame = frameGeometry();
  frame.moveCenter(area.center());
  move(frame.topLeft());
}

}  // namespace phoneloc::ui
