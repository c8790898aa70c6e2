#include "ui/web/F_FormHint.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWebEngineView>
#include <algorithm>

#include "ui/web/SilentWebPage.h"
#include "ui/web/WebViews.h"

namespace phoneloc::ui {

TfrmF_FormHint::TfrmF_FormHint(QWidget* owner, const std::filesystem::path& appDir)
    : TfrmF_BaseFormStyle(owner, appDir, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("TfrmF_FormHint"));
  setWindowTitle(QStringLiteral("提示"));
  resize(350, 200);
  // A notice must not take the keyboard from the window the user types in.
  setAttribute(Qt::WA_ShowWithoutActivating);
  RunFormCreate();
}

void TfrmF_FormHint::FormCreate() {
  TfrmF_BaseFormStyle::FormCreate();
  settings_ = phoneloc::ReadPopupSettings(AppDir());

  wb1 = CreateSilentView(this, QStringLiteral("wb1"));
  setCentralWidget(wb1);
  if (auto* page = SilentPageOf(wb1))
    page->SetNewWindowHandler([this](const QUrl& url, bool userInitiated) { wb1NewWindow2(url, userInitiated); });

  setWindowTitle(QString::fromStdString(settings_.caption));
  Navigate(wb1, settings_.address);

  // A size of 0 asks for no window at all; the smallest one is shown.
  outer_ = QSize(std::max(1, settings_.width), std::max(1, settings_.height));
  // A title bar with the close box alone, or no title bar at all (Qt
  // drops the frameless hint when any title bar hint goes with it).
  Qt::WindowFlags flags = Qt::Window | Qt::WindowStaysOnTopHint;
  if (!settings_.border) flags |= Qt::FramelessWindowHint;
  else flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  hasCloseBox_ = settings_.border && settings_.closeBox;
  if (hasCloseBox_) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  setWindowFlags(flags);
  closeOnNewWindow_ = settings_.closeOnNewWindow;
  setFixedSize(outer_);
  move(PlaceOn(QGuiApplication::primaryScreen(), outer_));
}

void TfrmF_FormHint::FormShow() {
  TfrmF_BaseFormStyle::FormShow();
  // The frame's size is known only once the window is on the screen.
  QTimer::singleShot(0, this, [this] { FitAndPlace(); });
}

void TfrmF_FormHint::FitAndPlace() {
  if (placing_) return;
  placing_ = true;
  // The outer size is the frame's: the client area is what is left inside
  // it, and the frame's lower edge is what must stay above the task bar.
  const QSize frame = frameGeometry().size() - size();
  placedFrame_ = frame;
  setFixedSize(std::max(1, outer_.width() - frame.width()), std::max(1, outer_.height() - frame.height()));
  move(PlaceOn(screen() ? screen() : QGuiApplication::primaryScreen(), outer_));
  placing_ = false;
}

bool TfrmF_FormHint::event(QEvent* event) {
  const bool result = TfrmF_BaseFormStyle::event(event);
  // Placed again once the desktop has put its frame around the window.
  if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && isVisible() &&
      frameGeometry().size() - size() != placedFrame_)
    FitAndPlace();
  return result;
}

QPoint TfrmF_FormHint::PlaceOn(const QScreen* screen, QSize outer) {
  if (!screen) return {};
  const QRect g = screen->geometry();
  const QRect a = screen->availableGeometry();
  const int taskbar = phoneloc::BottomTaskbarHeight(g.y(), g.height(), a.y(), a.height());
  const phoneloc::PopupPlacement p =
      phoneloc::PlacePopup(outer.width(), outer.height(), g.width(), g.height(), taskbar);
  return {g.x() + p.left, g.y() + p.top};
}

bool TfrmF_FormHint::FormKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  if (TfrmF_BaseFormStyle::FormKeyDown(key, modifiers)) return true;
  // Alt+F4 alone is eaten: Esc, the close box or a new window close it.
  return key == Qt::Key_F4 && (modifiers & ~Qt::KeypadModifier) == Qt::AltModifier;
}

void TfrmF_FormHint::closeEvent(QCloseEvent* event) {
  // Without a close box, a close asked for by the desktop can only be its
  // Alt+F4 (or the like): refused, as the window's own Alt+F4 is.
  if (event->spontaneous() && !hasCloseBox_) {
    event->ignore();
    return;
  }
  TfrmF_BaseFormStyle::closeEvent(event);
}

void TfrmF_FormHint::wb1NewWindow2(const QUrl& url, bool userInitiated) {
  OpenNewWindowInBrowser(url, userInitiated);
  // A window the page opened by itself was dropped, as if never asked for.
  if (closeOnNewWindow_ && userInitiated) close();
}

}  // namespace phoneloc::ui
