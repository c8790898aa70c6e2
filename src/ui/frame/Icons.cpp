#include "ui/frame/Icons.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace phoneloc::ui {

QIcon AppIcon(const QString& name) {
  return QIcon(QStringLiteral(":/phoneloc/icons/") + name + QStringLiteral(".svg"));
}

QPixmap ChatBadge() {
  const qreal dpr = 2.0;
  QPixmap pm(QSize(77, 22) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QLinearGradient g(0, 0, 0, 22);
  g.setColorAt(0, QColor(0x3d, 0xa5, 0xf4));
  g.setColorAt(1, QColor(0x12, 0x7b, 0xd6));
  p.setPen(QPen(QColor(0x0f, 0x68, 0xb8), 1));
  p.setBrush(g);
  p.drawRoundedRect(QRectF(0.5, 0.5, 76, 21), 10, 10);
  // A speech bubble.
  QPainterPath bubble;
  bubble.addEllipse(QRectF(6, 5, 13, 10));
  bubble.moveTo(9, 13);
  bubble.lineTo(7, 18);
  bubble.lineTo(13, 14);
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPath(bubble.simplified());
  QFont f = p.font();
  f.setPixelSize(11);
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::white);
  p.drawText(QRectF(21, 0, 54, 22), Qt::AlignCenter, QStringLiteral("在线交谈"));
  return pm;
}

}  // namespace phoneloc::ui
