#pragma once
// Every message box of the program goes through here, so that tests can
// have the boxes answered and recorded instead of shown.
#include <QString>
#include <deque>

#include "frame/Reporter.h"

class QWidget;

namespace phoneloc::ui {

struct ShownBox {
  phoneloc::BoxIcon icon;
  QString text;
  QString caption;
};

class MessageBoxes {
 public:
  // A modal box with the icon, the caption, the text and one OK button;
  // returns when the user has closed it.
  static void Show(QWidget* parent, phoneloc::BoxIcon icon, const QString& text,
                   const QString& caption);

  // While on, boxes are recorded and answered at once without being shown.
  static void SetAutoAnswer(bool on);
  static bool AutoAnswer();

  // The latest boxes, oldest first (a bounded history).
  static const std::deque<ShownBox>& History();
  static void ClearHistory();

  static constexpr std::size_t kHistoryLimit = 100;
};

}  // namespace phoneloc::ui
