#include "ui/lists/RowNumberHeader.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyleOptionHeader>

namespace phoneloc::ui {

RowNumberHeader::RowNumberHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {
  setObjectName(QStringLiteral("grdDataIndicator"));
  setSectionResizeMode(QHeaderView::Interactive);
  setHighlightSections(false);
  setSectionsClickable(false);
  setMinimumWidth(kMinimumWidth);
}

bool RowNumberHeader::RowSelected(int row) const {
  QItemSelectionModel* sel = selectionModel();
  return sel && sel->isRowSelected(row, rootIndex());
}

QFont RowNumberHeader::NumberFont(int row) const {
  QFont f = font();
  f.setBold(RowSelected(row));
  return f;
}

QColor RowNumberHeader::NumberColor(int row) const {
  return RowSelected(row) ? QColor(255, 0, 0) : palette().color(QPalette::WindowText);
}

void RowNumberHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  if (!rect.isValid()) return;
  QStyleOptionHeader opt;
  initStyleOption(&opt);
  opt.rect = rect;
  opt.section = logicalIndex;
  opt.state = QStyle::State_Enabled | QStyle::State_Raised;
  opt.position = QStyleOptionHeader::Middle;
  opt.orientation = Qt::Vertical;
  opt.text.clear();
  painter->save();
  style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);
  // The number is the row's place in the order shown.
  const int shown = visualIndex(logicalIndex) + 1;
  painter->setFont(NumberFont(logicalIndex));
  painter->setPen(NumberColor(logicalIndex));
  painter->drawText(rect.adjusted(2, 1, -2, -1), Qt::AlignCenter | Qt::TextSingleLine,
                    QString::number(shown));
  painter->restore();
}

QSize RowNumberHeader::sizeHint() const {
  QSize s = QHeaderView::sizeHint();
  QFont bold = font();
  bold.setBold(true);
  const int digits = QString::number(std::max(1, count())).size();
  const int w = QFontMetrics(bold).horizontalAdvance(QString(digits, QLatin1Char('8'))) + 10;
  s.setWidth(std::max(kMinimumWidth, w));
  return s;
}

void RowNumberHeader::FitWidth() { updateGeometry(); }

}  // namespace phoneloc::ui
