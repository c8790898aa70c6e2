#include "ui/lists/InputMemo.h"

#include <QMimeData>
#include <QTextCursor>

#include "ui/lists/BigTextView.h"

namespace phoneloc::ui {

InputMemo::InputMemo(QWidget* parent) : QPlainTextEdit(parent) {
  setObjectName(QStringLiteral("mmoInput"));
  setLineWrapMode(QPlainTextEdit::WidgetWidth);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  view_ = new BigTextView(this);
  view_->hide();
  connect(view_, &BigTextView::clearRequested, this, [this] { SetText({}); });
  connect(this, &QPlainTextEdit::textChanged, this, [this] {
    // Text set from outside while the long list was shown replaces it.
    if (large_ && !settingText_) LeaveLargeMode();
  });
}

std::size_t InputMemo::CountLines(std::string_view text) {
  std::size_t n = 0;
  for (char c : text)
    if (c == '\n') ++n;
  return n;
}

std::string InputMemo::Text() const {
  if (large_) return largeText_;
  return toPlainText().toStdString();
}

void InputMemo::SetText(std::string_view utf8) {
  settingText_ = true;
  if (CountLines(utf8) > kMaxEditableLines) {
    largeText_.assign(utf8);
    large_ = true;
    QPlainTextEdit::clear();
    setReadOnly(true);
    view_->SetText(&largeText_);
    view_->setGeometry(rect());
    view_->show();
    view_->raise();
    setFocusProxy(view_);
  } else {
    LeaveLargeMode();
    setPlainText(QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())));
  }
  settingText_ = false;
}

void InputMemo::LeaveLargeMode() {
  if (!large_) return;
  const bool hadFocus = view_->hasFocus();
  large_ = false;
  setFocusProxy(nullptr);
  view_->hide();
  view_->SetText(nullptr);
  std::string().swap(largeText_);
  setReadOnly(false);
  if (hadFocus) setFocus();
}

void InputMemo::insertFromMimeData(const QMimeData* source) {
  if (source && source->hasText()) {
    const QString pasted = source->text();
    if (pasted.count(QLatin1Char('\n')) > static_cast<qsizetype>(kMaxEditableLines)) {
      // Building the editor's document for such a list would freeze the
      // window: the whole text goes to the light view instead.
      QTextCursor c = textCursor();
      const QString all = toPlainText();
      QString merged = all.left(c.selectionStart()) + pasted + all.mid(c.selectionEnd());
      SetText(merged.toStdString());
      return;
    }
  }
  QPlainTextEdit::insertFromMimeData(source);
}

void InputMemo::resizeEvent(QResizeEvent* event) {
  QPlainTextEdit::resizeEvent(event);
  view_->setGeometry(rect());
}

void InputMemo::enterEvent(QEnterEvent* event) {
  QPlainTextEdit::enterEvent(event);
  emit mouseEntered();
}

}  // namespace phoneloc::ui
