#pragma once
// A picture or text that acts on a click, with a hand cursor.
#include <QLabel>

namespace phoneloc::ui {

class ClickLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ClickLabel(QWidget* parent = nullptr);

 signals:
  void clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

}  // namespace phoneloc::ui
