#include "ui/frame/BalloonTip.h"

#include <QApplication>
#include <QCursor>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QStyle>

namespace phoneloc::ui {

BalloonTip::BalloonTip(QWidget* target)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus),
      target_(target) {
  setObjectName(QStringLiteral("balloonTip"));
  setAttribute(Qt::WA_ShowWithoutActivating);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(12, 10 + kTail, 12, 10);
  grid->setHorizontalSpacing(8);
  grid->setVerticalSpacing(4);
  icon_ = new QLabel(this);
  icon_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(24, 24));
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("balloonTitle"));
  QFont bold = title_->font();
  bold.setBold(true);
  title_->setFont(bold);
  text_ = new QLabel(this);
  text_->setObjectName(QStringLiteral("balloonText"));
  text_->setWordWrap(true);
  text_->setTextFormat(Qt::PlainText);
  text_->setFixedWidth(300);
  grid->addWidget(icon_, 0, 0, 2, 1, Qt::AlignTop);
  grid->addWidget(title_, 0, 1);
  grid->addWidget(text_, 1, 1);

  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xff, 0xff, 0xe6));
  pal.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
  setPalette(pal);
  for (QLabel* l : {title_, text_}) l->setPalette(pal);

  rest_.setSingleShot(true);
  rest_.setInterval(500);
  connect(&rest_, &QTimer::timeout, this, [this] {
    if (target_ && target_->isVisible() && PointerOverTarget()) ShowAt(QCursor::pos());
  });
  expire_.setSingleShot(true);
  expire_.setInterval(12000);
  connect(&expire_, &QTimer::timeout, this, &QWidget::hide);
  if (target_) {
    target_->installEventFilter(this);
    // The tip goes with its control.
    connect(target_, &QObject::destroyed, this, &QObject::deleteLater);
  }
}

BalloonTip* BalloonTip::AttachTo(QWidget* target, const QString& title, const QString& text) {
  auto* tip = target->property("_balloonTip").value<BalloonTip*>();
  if (!tip) {
    tip = new BalloonTip(target);
    target->setProperty("_balloonTip", QVariant::fromValue(tip));
  }
  tip->SetContent(title, text);
  return tip;
}

void BalloonTip::SetContent(const QString& title, const QString& text) {
  title_->setText(title);
  text_->setText(text);
  adjustSize();
}

void BalloonTip::Arm() { rest_.start(); }

bool BalloonTip::PointerOverTarget() const {
  return target_ && (target_->underMouse() || target_->rect().contains(target_->mapFromGlobal(QCursor::pos())));
}

QString BalloonTip::Title() const { return title_->text(); }
QString BalloonTip::Text() const { return text_->text(); }

void BalloonTip::ShowAt(const QPoint& globalPos) {
  adjustSize();
  // The tail points up at the pointer; the balloon stays on the screen.
  QPoint topLeft(globalPos.x() - 24, globalPos.y() + 16);
  if (QScreen* s = QGuiApplication::screenAt(globalPos)) {
    QRect area = s->availableGeometry();
    topLeft.setX(std::clamp(topLeft.x(), area.left(), std::max(area.left(), area.right() - width())));
    topLeft.setY(std::min(topLeft.y(), area.bottom() - height()));
  }
  move(topLeft);
  show();
  raise();
  expire_.start();
}

bool BalloonTip::eventFilter(QObject* watched, QEvent* event) {
  if (watched == target_) {
    switch (event->type()) {
      case QEvent::Enter:
        rest_.start();
        break;
      case QEvent::Leave:
      case QEvent::Hide:
      case QEvent::MouseButtonPress:
      case QEvent::KeyPress:
        rest_.stop();
        hide();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

QPainterPath BalloonTip::Shape() const {
  QRectF body = QRectF(rect()).adjusted(0.5, kTail + 0.5, -0.5, -0.5);
  QPainterPath path;
  path.addRoundedRect(body, 6, 6);
  QPainterPath tail;
  tail.moveTo(16, kTail + 1);
  tail.lineTo(24, 0.5);
  tail.lineTo(32, kTail + 1);
  tail.closeSubpath();
  return path.united(tail);
}

void BalloonTip::resizeEvent(QResizeEvent* event) {
  // A mask, not a translucent window: X servers without compositing would
  // paint the corners black.
  setMask(QRegion(Shape().toFillPolygon().toPolygon()));
  QWidget::resizeEvent(event);
}

void BalloonTip::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(palette().color(QPalette::Window));
  p.setPen(QPen(QColor(0x76, 0x76, 0x76), 1));
  p.drawPath(Shape());
}

void BalloonTip::mousePressEvent(QMouseEvent*) { hide(); }

void ShowBalloonHint(QWidget* control, const QString& title) {
  if (!control) return;
  const QString text = control->property("hint").toString();
  // The window under the pointer: for a memo, its editing area.
  QWidget* under = QApplication::widgetAt(QCursor::pos());
  QWidget* target = under && (under == control || control->isAncestorOf(under)) ? under : control;
  BalloonTip* tip = BalloonTip::AttachTo(target, title, text);
  tip->Arm();
}

}  // namespace phoneloc::ui
