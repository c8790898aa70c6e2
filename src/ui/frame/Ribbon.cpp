#include "ui/frame/Ribbon.h"

#include <algorithm>
#include <climits>

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace phoneloc::ui {
namespace {

// Columns a text takes: a Chinese character as wide as two Latin ones.
int Columns(QStringView text) {
  int n = 0;
  for (QChar c : text)
    if (c != QLatin1Char('&')) n += c.unicode() < 0x80 ? 1 : 2;
  return n;
}

}  // namespace

QString RibbonCaptionLines(const QString& caption) {
  // Up to five Chinese characters stay on one line. A longer caption goes
  // on two, as an Office ribbon sets it, so that every button of a full
  // ribbon shows its whole caption on a screen 1280 pixels wide: its words
  // are cut into two halves as even as may be (the first the longer one),
  // and a key in brackets stays after the last word.
  if (Columns(caption) <= 10) return caption;
  qsizetype words = caption.indexOf(QLatin1Char('('));
  if (words < 0) words = caption.size();
  if (words < 2) return caption;
  qsizetype best = 1;
  int bestLonger = INT_MAX;
  for (qsizetype cut = 1; cut < words; ++cut) {
    const int first = Columns(QStringView(caption).left(cut));
    const int second = Columns(QStringView(caption).mid(cut, words - cut));
    const int longer = std::max(first, second);
    if (longer < bestLonger || (longer == bestLonger && first >= second)) {
      bestLonger = longer;
      best = cut;
    }
  }
  return caption.left(best) + QLatin1Char('\n') + caption.mid(best);
}

RibbonGroup::RibbonGroup(const QString& objectName, const QString& caption, QWidget* parent)
    : QFrame(parent) {
  setObjectName(objectName);
  setProperty("ribbonGroup", true);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(4, 2, 4, 0);
  v->setSpacing(0);
  buttons_ = new QHBoxLayout;
  buttons_->setSpacing(1);
  v->addLayout(buttons_, 1);
  caption_ = new QLabel(caption, this);
  caption_->setObjectName(objectName + QStringLiteral("Caption"));
  caption_->setProperty("ribbonCaption", true);
  caption_->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
  v->addWidget(caption_);
}

QToolButton* RibbonGroup::AddLargeButton(const QString& objectName, const QString& caption,
                                         const QString& hint, const QIcon& icon) {
  auto* b = new QToolButton(this);
  b->setObjectName(objectName);
  b->setProperty("ribbonLarge", true);
  b->setText(RibbonCaptionLines(caption));
  b->setToolTip(hint);
  b->setIcon(icon);
  b->setIconSize(QSize(32, 32));
  b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::NoFocus);
  b->setMinimumWidth(64);
  buttons_->addWidget(b);
  return b;
}

void RibbonGroup::AddWidget(QWidget* w) { buttons_->addWidget(w); }

QString RibbonGroup::Caption() const { return caption_->text(); }

RibbonBar::RibbonBar(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("rbn1"));
  groups_ = new QHBoxLayout(this);
  groups_->setContentsMargins(4, 4, 8, 2);
  groups_->setSpacing(0);
  groups_->addStretch(1);
}

RibbonGroup* RibbonBar::AddGroup(const QString& objectName, const QString& caption) {
  auto* g = new RibbonGroup(objectName, caption, this);
  // Groups stay left of the stretch; trailing widgets right of it.
  int stretchAt = -1;
  for (int i = 0; i < groups_->count(); ++i)
    if (groups_->itemAt(i)->spacerItem()) stretchAt = i;
  groups_->insertWidget(stretchAt < 0 ? groups_->count() : stretchAt, g);
  return g;
}

void RibbonBar::AddTrailingWidget(QWidget* w) { groups_->addWidget(w); }

void RibbonBar::SetColorScheme(const QString& scheme) {
  colorScheme_ = scheme;
  // Property selectors of style sheets are re-read only on a new polish.
  style()->unpolish(this);
  style()->polish(this);
}

}  // namespace phoneloc::ui
