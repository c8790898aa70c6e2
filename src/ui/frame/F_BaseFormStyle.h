#pragma once
// The styled base of every window: the pass over its components when it
// is created, Esc closing it whatever has the focus, the window freed once
// closed, and modal showing with a result.
#include <QPointer>
#include <QPushButton>
#include <filesystem>

#include "ui/frame/F_BaseForm.h"

class QEventLoop;

namespace phoneloc::ui {

// Modal results, with the values the settings store keeps.
inline constexpr int mrNone = 0;
inline constexpr int mrOk = 1;
inline constexpr int mrCancel = 2;

class TfrmF_BaseFormStyle : public TfrmF_BaseForm {
  Q_OBJECT
 public:
  TfrmF_BaseFormStyle(QWidget* owner, std::filesystem::path appDir, Qt::WindowFlags flags = {});
  ~TfrmF_BaseFormStyle() override;

  const std::filesystem::path& AppDir() const { return appDir_; }

  // Shows the window modally and returns its modal result once it has
  // closed (mrCancel when it was closed without one). The window is freed
  // after it closed, so the caller must not touch it afterwards.
  int ShowModal();
  int ModalResult() const { return modalResult_; }
  // A result other than mrNone closes a modal window.
  void SetModalResult(int result);
  bool IsShownModal() const { return loop_ != nullptr; }

 protected:
  // The window's own steps; an override runs the base step first. The
  // concrete window calls RunFormCreate() at the end of its constructor.
  virtual void FormCreate();
  virtual void FormShow();
  virtual void FormClose();
  // True when the key was handled.
  virtual bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers);

  void RunFormCreate();
  // The button that Enter presses when the focused control does not use it.
  void SetDefaultButton(QPushButton* button) { defaultButton_ = button; }

  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  // A window may refuse to close (while it is busy).
  virtual bool CanClose() const { return true; }
  // Asked when the window is about to close (after CanClose): false keeps
  // it open, for a window that asks the user first.
  virtual bool FormCloseQuery() { return true; }

 private:
  bool OwnsKeyEvent(QObject* watched) const;

  std::filesystem::path appDir_;
  int modalResult_ = mrNone;
  QEventLoop* loop_ = nullptr;
  int* resultSink_ = nullptr;
  bool shown_ = false;
  QPointer<QPushButton> defaultButton_;
};

}  // namespace phoneloc::ui
