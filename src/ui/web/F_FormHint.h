#pragma once
// The popup notice: a small window that stays on top at the lower right of
// the screen, just above the taskbar, and shows one web page. Its look comes
// from the ZS_GGTP_ keys of ad_info.ini, read when it is created.
#include <QPointer>
#include <QSize>
#include <QUrl>

#include "ui/frame/F_BaseFormStyle.h"
#include "core/web/PopupNotice.h"

class QScreen;
class QWebEngineView;

namespace phoneloc::ui {

class TfrmF_FormHint : public TfrmF_BaseFormStyle {
  Q_OBJECT
 public:
  TfrmF_FormHint(QWidget* owner, const std::filesystem::path& appDir);

  bool CloseOnNewWindow() const { return closeOnNewWindow_; }
  bool HasCloseBox() const { return hasCloseBox_; }
  const phoneloc::PopupSettings& Settings() const { return settings_; }
  QWebEngineView* Browser() const { return wb1; }
  // The window's outer size as the settings ask for it.
  QSize OuterSize() const { return outer_; }

  // The page asked for a new window: it opens in the user's browser (web
  // addresses only, and only when the user asked for it), and the popup
  // closes when CloseOnNewWindow holds.
  void wb1NewWindow2(const QUrl& url, bool userInitiated);

  // The outer top-left corner for a window of this outer size on the screen.
  static QPoint PlaceOn(const QScreen* screen, QSize outer);

 protected:
  void FormCreate() override;
  void FormShow() override;
  bool FormKeyDown(int key, Qt::KeyboardModifiers modifiers) override;
  void closeEvent(QCloseEvent* event) override;
  bool event(QEvent* event) override;

 private:
  // Makes the outer size (frame included) the one asked for and places it.
  void FitAndPlace();

  phoneloc::PopupSettings settings_;
  QWebEngineView* wb1 = nullptr;
  QSize outer_;
  // The frame's size when the window was last placed: the desktop tells it
  // only some time after the window is shown.
  QSize placedFrame_{-1, -1};
  bool placing_ = false;
  bool closeOnNewWindow_ = false;
  bool hasCloseBox_ = true;
};

// The popup shown last, while it is open (the unit's global).
inline QPointer<TfrmF_FormHint> frmF_FormHint;

}  // namespace phoneloc::ui
