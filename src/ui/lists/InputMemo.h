#pragma once
// The input memo: one number per line, typed, pasted or loaded from a
// file. A list too long to edit comfortably is shown read-only by a light
// view over the same text, so that a million lines load in a moment.
#include <QPlainTextEdit>
#include <string>
#include <string_view>

namespace phoneloc::ui {

class BigTextView;

class InputMemo : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit InputMemo(QWidget* parent = nullptr);

  // The whole text, lines ended as typed or loaded.
  std::string Text() const;
  void SetText(std::string_view utf8);
  bool IsLargeText() const { return large_; }

  // Lists with more lines than this are shown read-only.
  static constexpr std::size_t kMaxEditableLines = 50000;

 signals:
  void mouseEntered();

 protected:
  void insertFromMimeData(const QMimeData* source) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;

 private:
  void LeaveLargeMode();
  static std::size_t CountLines(std::string_view text);

  BigTextView* view_;
  std::string largeText_;
  bool large_ = false;
  bool settingText_ = false;
};

}  // namespace phoneloc::ui
