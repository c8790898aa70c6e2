#include "ui/lists/BigTextView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include "ui/frame/CountText.h"
#include "core/base/Text.h"

namespace phoneloc::ui {

BigTextView::BigTextView(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("mmoInputLarge"));
  setFocusPolicy(Qt::StrongFocus);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  viewport()->setCursor(Qt::ArrowCursor);
}

void BigTextView::SetText(const std::string* utf8) {
  text_ = utf8;
  lines_ = text_ ? phoneloc::SplitLines(*text_) : std::vector<std::string_view>{};
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  UpdateScrollBars();
  viewport()->update();
}

QString BigTextView::Line(std::size_t i) const {
  if (i >= lines_.size()) return {};
  return QString::fromUtf8(lines_[i].data(), static_cast<qsizetype>(lines_[i].size()));
}

int BigTextView::LineHeight() const { return fontMetrics().lineSpacing(); }
int BigTextView::BannerHeight() const { return LineHeight() * 2 + 10; }

void BigTextView::UpdateScrollBars() {
  const int visible = std::max(1, (viewport()->height() - BannerHeight()) / LineHeight());
  const auto count = static_cast<long long>(lines_.size());
  verticalScrollBar()->setRange(0, static_cast<int>(std::clamp<long long>(count - visible, 0, INT_MAX)));
  verticalScrollBar()->setPageStep(visible);
  verticalScrollBar()->setSingleStep(1);
  horizontalScrollBar()->setRange(0, std::max(0, fontMetrics().averageCharWidth() * 100 - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
}

void BigTextView::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  UpdateScrollBars();
}

void BigTextView::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  const QPalette& pal = palette();
  p.fillRect(viewport()->rect(), pal.color(QPalette::Base));

  // A banner says why the text cannot be edited here.
  QRect banner(0, 0, viewport()->width(), BannerHeight());
  p.fillRect(banner, QColor(0xff, 0xf4, 0xce));
  p.setPen(QColor(0x8a, 0x6d, 0x00));
  p.drawLine(banner.bottomLeft(), banner.bottomRight());
  p.setPen(QColor(0x5c, 0x48, 0x00));
  p.drawText(banner.adjusted(6, 4, -6, -4), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
             QStringLiteral("共 %1 行，内容较多，仅供查看。右键菜单可复制或清空。").arg(Count(lines_.size())));

  const int lh = LineHeight();
  const int x = 4 - horizontalScrollBar()->value();
  int y = BannerHeight() + 2;
  p.setPen(pal.color(QPalette::Text));
  p.setClipRect(QRect(0, BannerHeight() + 1, viewport()->width(), viewport()->height()));
  for (std::size_t i = static_cast<std::size_t>(verticalScrollBar()->value());
       i < lines_.size() && y < viewport()->height(); ++i, y += lh)
    p.drawText(x, y + fontMetrics().ascent(), Line(i));
}

void BigTextView::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll)) {
    if (event->matches(QKeySequence::Copy)) CopyAll();
    return;
  }
  QAbstractScrollArea::keyPressEvent(event);
}

void BigTextView::CopyAll() const {
  if (text_) QApplication::clipboard()->setText(QString::fromUtf8(text_->data(), static_cast<qsizetype>(text_->size())));
}

void BigTextView::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction(QStringLiteral("复制全部(&C)"), this, [this] { CopyAll(); });
  menu.addAction(QStringLiteral("清空(&L)"), this, [this] { emit clearRequested(); });
  menu.exec(event->globalPos());
}

}  // namespace phoneloc::ui
