#pragma once
// A balloon tip: information icon, bold title and the control's hint text,
// shown over a control while the pointer rests there.
#include <QPointer>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace phoneloc::ui {

class BalloonTip : public QWidget {
  Q_OBJECT
 public:
  // One balloon per target, reused on every entry of the pointer.
  static BalloonTip* AttachTo(QWidget* target, const QString& title, const QString& text);

  QString Title() const;
  QString Text() const;
  QWidget* Target() const { return target_; }

  // Shows the tip once the pointer has rested over the target.
  void Arm();
  // Shows the tip beside the pointer now.
  void ShowAt(const QPoint& globalPos);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  BalloonTip(QWidget* target);
  void SetContent(const QString& title, const QString& text);
  QPainterPath Shape() const;
  bool PointerOverTarget() const;

  QPointer<QWidget> target_;
  QLabel* icon_;
  QLabel* title_;
  QLabel* text_;
  QTimer rest_;
  QTimer expire_;
  static constexpr int kTail = 10;
};

// Gives the control under the pointer a balloon with the control's hint
// text (its "hint" property), the information icon and the title.
void ShowBalloonHint(QWidget* control, const QString& title);

}  // namespace phoneloc::ui
