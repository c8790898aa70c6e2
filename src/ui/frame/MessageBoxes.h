#pragma once
// Every message box of the program goes through here, so that tests can
// have the boxes answered and recorded instead of shown.
#include <QString>
#include <QStringList>
#include <deque>

#include "core/base/Reporter.h"

class QWidget;

namespace phoneloc::ui {

struct ShownBox {
  phoneloc::BoxIcon icon;
  QString text;
  QString caption;
  // A question (Ask or Choose) rather than a notice.
  bool question = false;
  // The buttons of an Offer besides OK.
  QStringList offers = {};
};

class MessageBoxes {
 public:
  // A modal box with the icon, the caption, the text and one OK button;
  // returns when the user has closed it.
  static void Show(QWidget* parent, phoneloc::BoxIcon icon, const QString& text,
                   const QString& caption);

  // Show with buttons besides OK that offer a next step ("打开文件"): the
  // index of the offer pressed, -1 for OK or a closed box.
  static int Offer(QWidget* parent, phoneloc::BoxIcon icon, const QString& text, const QString& caption,
                   const QStringList& offers);

  // A modal question with "是" and "否"; true for yes. Closing the box
  // answers no.
  static bool Ask(QWidget* parent, const QString& text, const QString& caption);
  // A modal list to pick one of items from, with the buttons "确定" and
  // noneCaption; the index of the item picked, -1 for noneCaption, or
  // kChoiceCancelled when the box was closed or left with Esc.
  static constexpr int kChoiceCancelled = -2;
  static int Choose(QWidget* parent, const QString& text, const QString& caption,
                    const QStringList& items, const QString& noneCaption);

  // While on, boxes are recorded and answered at once without being shown:
  // a notice by OK, a question by the next primed answer, else yes (the
  // first item for a choice), an offer by the next primed answer, else OK.
  static void SetAutoAnswer(bool on);
  // The answer of the next question under auto-answer: 1 yes, 0 no; for a
  // choice the index picked, -1 for none, kChoiceCancelled for a cancel;
  // for an offer the index pressed, -1 for OK.
  static void PrimeAnswer(int answer);
  static void ClearPrimedAnswers();
  static bool AutoAnswer();

  // The latest boxes, oldest first (a bounded history).
  static const std::deque<ShownBox>& History();
  static void ClearHistory();

  static constexpr std::size_t kHistoryLimit = 100;
};

}  // namespace phoneloc::ui
