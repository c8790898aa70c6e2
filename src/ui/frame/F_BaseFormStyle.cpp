#include "ui/frame/F_BaseFormStyle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>

#include "ui/frame/ErrorGuard.h"
#include "ui/frame/PrepareComponents.h"

namespace phoneloc::ui {

TfrmF_BaseFormStyle::TfrmF_BaseFormStyle(QWidget* owner, std::filesystem::path appDir,
                                         Qt::WindowFlags flags)
    : TfrmF_BaseForm(owner, flags), appDir_(std::move(appDir)) {
  setWindowTitle(QStringLiteral("基类带参数"));
  setAttribute(Qt::WA_DeleteOnClose);
  // Key preview: the window sees every key before the focused control.
  qApp->installEventFilter(this);
}

TfrmF_BaseFormStyle::~TfrmF_BaseFormStyle() {
  if (loop_) loop_->quit();
}

void TfrmF_BaseFormStyle::RunFormCreate() {
  Guarded([this] { FormCreate(); });
}

void TfrmF_BaseFormStyle::FormCreate() { PrepareComponents(this); }

void TfrmF_BaseFormStyle::FormShow() {}

void TfrmF_BaseFormStyle::FormClose() { setAttribute(Qt::WA_DeleteOnClose); }

bool TfrmF_BaseFormStyle::FormKeyDown(int key, Qt::KeyboardModifiers) {
  if (key == Qt::Key_Escape) {
    close();
    return true;
  }
  return false;
}

int TfrmF_BaseFormStyle::ShowModal() {
  if (loop_) return mrCancel;
  int result = mrCancel;
  QEventLoop loop;
  loop_ = &loop;
  resultSink_ = &result;
  modalResult_ = mrNone;
  connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
  setWindowModality(Qt::ApplicationModal);
  adjustSize();
  CenterOnScreen();
  show();
  raise();
  activateWindow();
  // The loop may outlive the window: a window freed while shown ends it.
  QPointer<TfrmF_BaseFormStyle> self(this);
  loop.exec(QEventLoop::DialogExec);
  if (self) {
    loop_ = nullptr;
    resultSink_ = nullptr;
  }
  return result;
}

void TfrmF_BaseFormStyle::SetModalResult(int result) {
  modalResult_ = result;
  if (result != mrNone && loop_) close();
}

void TfrmF_BaseFormStyle::showEvent(QShowEvent* event) {
  if (!shown_ && !event->spontaneous()) {
    shown_ = true;
    Guarded([this] { FormShow(); });
  }
  TfrmF_BaseForm::showEvent(event);
}

void TfrmF_BaseFormStyle::closeEvent(QCloseEvent* event) {
  if (!CanClose()) {
    event->ignore();
    return;
  }
  bool mayClose = true;
  Guarded([&] { mayClose = FormCloseQuery(); });
  if (!mayClose) {
    event->ignore();
    return;
  }
  Guarded([this] { FormClose(); });
  // Whatever the close step did, the window closes and is freed.
  setAttribute(Qt::WA_DeleteOnClose);
  event->accept();
  if (resultSink_) *resultSink_ = modalResult_ == mrNone ? mrCancel : modalResult_;
  if (loop_) loop_->quit();
  resultSink_ = nullptr;
  loop_ = nullptr;
}

bool TfrmF_BaseFormStyle::OwnsKeyEvent(QObject* watched) const {
  if (!watched->isWidgetType()) return false;
  auto* w = static_cast<QWidget*>(watched);
  // Popups (menus, drop-down lists) handle their own keys.
  return w->window() == this && isEnabled();
}

bool TfrmF_BaseFormStyle::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && OwnsKeyEvent(watched)) {
    auto* key = static_cast<QKeyEvent*>(event);
    bool handled = false;
    Guarded([&] { handled = FormKeyDown(key->key(), key->modifiers()); });
    if (handled) return true;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Enter presses the focused button, else the default button.
      QPushButton* target = qobject_cast<QPushButton*>(watched);
      if (!target) target = defaultButton_;
      if (target && target->isEnabled() && target->isVisible()) {
        target->click();
        return true;
      }
    }
  }
  return TfrmF_BaseForm::eventFilter(watched, event);
}

}  // namespace phoneloc::ui
