#pragma once
// The indicator column at the left of the grid: each row's position in the
// order shown, counting from 1; bold red for selected rows.
#include <QHeaderView>

namespace phoneloc::ui {

class RowNumberHeader : public QHeaderView {
  Q_OBJECT
 public:
  explicit RowNumberHeader(QWidget* parent = nullptr);
  static constexpr int kMinimumWidth = 40;

  // Font and colour of a row's number, as painted.
  QFont NumberFont(int row) const;
  QColor NumberColor(int row) const;
  // Wide enough for the largest number shown.
  void FitWidth();

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  QSize sizeHint() const override;

 private:
  bool RowSelected(int row) const;
};

}  // namespace phoneloc::ui
