#pragma once
// A ribbon-like command area: groups of large buttons, each group with its
// caption underneath, and a quick-access toolbar.
#include <QFrame>
#include <QString>

class QHBoxLayout;
class QLabel;
class QToolButton;
class QIcon;

namespace phoneloc::ui {

// A large button's caption as the ribbon sets it: on one line or two.
QString RibbonCaptionLines(const QString& caption);

class RibbonGroup : public QFrame {
  Q_OBJECT
 public:
  RibbonGroup(const QString& objectName, const QString& caption, QWidget* parent);
  // A large button: icon above, caption below; the hint is its tooltip.
  QToolButton* AddLargeButton(const QString& objectName, const QString& caption,
                              const QString& hint, const QIcon& icon);
  void AddWidget(QWidget* w);
  QString Caption() const;

 private:
  QHBoxLayout* buttons_;
  QLabel* caption_;
};

class RibbonBar : public QFrame {
  Q_OBJECT
  Q_PROPERTY(QString colorScheme READ ColorScheme WRITE SetColorScheme)
 public:
  explicit RibbonBar(QWidget* parent);
  RibbonGroup* AddGroup(const QString& objectName, const QString& caption);
  // Widgets at the right end of the ribbon.
  void AddTrailingWidget(QWidget* w);

  QString ColorScheme() const { return colorScheme_; }
  // The look the skins give to the ribbon ("UserSkin": the loaded skin).
  void SetColorScheme(const QString& scheme);

 private:
  QHBoxLayout* groups_;
  QString colorScheme_ = QStringLiteral("Blue");
};

}  // namespace phoneloc::ui
