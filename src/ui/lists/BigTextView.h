#pragma once
// A read-only view of a very long list of lines (a million numbers and
// more) that draws only the lines on screen: a text document of that size
// would take seconds to build and hundreds of megabytes.
#include <QAbstractScrollArea>
#include <string>
#include <string_view>
#include <vector>

namespace phoneloc::ui {

class BigTextView : public QAbstractScrollArea {
  Q_OBJECT
 public:
  explicit BigTextView(QWidget* parent = nullptr);

  // The text stays owned by the caller and must outlive its use here.
  void SetText(const std::string* utf8);
  std::size_t LineCount() const { return lines_.size(); }
  QString Line(std::size_t i) const;

 signals:
  void clearRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void UpdateScrollBars();
  int LineHeight() const;
  int BannerHeight() const;
  void CopyAll() const;

  const std::string* text_ = nullptr;
  std::vector<std::string_view> lines_;
};

}  // namespace phoneloc::ui
