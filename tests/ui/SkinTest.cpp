// Skin files as buttons, a skin picked and remembered, applied at start.
#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QRegularExpression>
#include <QHash>
#include <QMenu>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <utility>

#include "UiFixture.h"
#include "ui/lists/ResultGridView.h"
#include "UiTests.h"
#include "core/base/IniFile.h"
#include "ui/frame/MessageBoxes.h"
#include "ui/frame/SkinController.h"
#include "ui/frame/Skins.h"
#include "ui/lists/InputMemo.h"

namespace phoneloc::ui::test {
namespace {

QStringList SkinButtonHints(TfrmF_Main& w) {
  QStringList hints;
  for (QAction* a : Find<QToolBar>(&w, "bar1")->actions())
    if (auto* b = qobject_cast<QToolButton*>(Find<QToolBar>(&w, "bar1")->widgetForAction(a)))
      hints << b->property("hint").toString();
  return hints;
}

QToolButton* SkinButton(TfrmF_Main& w, const QString& hint) {
  for (QToolButton* b : Find<QToolBar>(&w, "bar1")->findChildren<QToolButton*>())
    if (b->property("hint").toString() == hint) return b;
  return nullptr;
}

// The relative luminance and the contrast ratio of WCAG 2.
double Luminance(const QColor& c) {
  auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The ground of a piece of drawn text is its most frequent colour; the text
// is the colour farthest from it. Antialiasing only blends the two, so the
// text's own colour is among the pixels of its strokes.
std::pair<QColor, QColor> GroundAndText(const QImage& image) {
  QHash<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y) | 0xff000000u];
  QRgb ground = 0;
  int most = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (it.value() > most) most = it.value(), ground = it.key();
  QColor text(ground);
  double best = 1.0;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it)
    if (const double r = ContrastRatio(QColor(ground), QColor(it.key())); r > best) best = r, text = QColor(it.key());
  return {QColor(ground), text};
}

}  // namespace

class SkinTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    MessageBoxes::ClearHistory();
    qApp->setStyleSheet(SkinController::BaseStyleSheet());
  }
  void cleanupTestCase() { qApp->setStyleSheet(SkinController::BaseStyleSheet()); }

  void skinFilesBecomeButtonsInFolderOrder() {
    AppFolder folder;
    folder.AddShippedSkins();
    folder.Write("old.skinres.bak", "");
    folder.Write("LOUD.SKINRES", "");
    auto w = OpenMainWindow(folder);
    QStringList expected;
    for (const SkinEntry& e : ListSkinFiles(folder.path())) expected << e.skinName;
    QCOMPARE(expected.size(), 3);
    QVERIFY(expected.contains(QStringLiteral("Office2013")));
    QVERIFY(expected.contains(QStringLiteral("old.ski")));
    QCOMPARE(SkinButtonHints(*w), expected);
    QVERIFY(SkinButton(*w, QStringLiteral("Office2013"))->text().isEmpty());
    CloseMainWindow(w);
  }

  void noSkinFileNoButton() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    QVERIFY(SkinButtonHints(*w).isEmpty());
    CloseMainWindow(w);
  }

  void pickedSkinIsAppliedRememberedAndUsedAtNextStart() {
    AppFolder folder;
    folder.AddShippedSkins();
    auto w = OpenMainWindow(folder);
    QVERIFY(!qApp->styleSheet().contains(QStringLiteral("Office2016Dark")));
    SkinButton(*w, QStringLiteral("Office2016Dark"))->click();
    QVERIFY(qApp->styleSheet().contains(QStringLiteral("Office2016Dark")));
    QCOMPARE(w->SelectedSkin(), QStringLiteral("Office2016Dark"));
    // Esc in the memo would empty it; from the grid it closes the window.
    w->Grid()->setFocus();
    QTest::keyClick(w->Grid(), Qt::Key_Escape);
    QTRY_VERIFY(w.isNull());
    QCOMPARE(phoneloc::IniFile(folder / "config.ini").ReadString("Version", "SkinName", ""),
             std::string("Office2016Dark"));

    qApp->setStyleSheet(SkinController::BaseStyleSheet());
    auto again = OpenMainWindow(folder);
    QVERIFY(qApp->styleSheet().contains(QStringLiteral("Office2016Dark")));
    QVERIFY(SkinButton(*again, QStringLiteral("Office2016Dark"))->isChecked());
    CloseMainWindow(again);
  }

  // The dark skin paints its own check boxes; a ticked one must show its
  // tick, not only another colour.
  void darkSkinShowsTheTick() {
    AppFolder folder;
    folder.AddShippedSkins();
    auto w = OpenMainWindow(folder);
    SkinButton(*w, QStringLiteral("Office2016Dark"))->click();
    auto lightPixels = [&](bool ticked) {
      QCheckBox box(QStringLiteral("区号"), w);
      box.setChecked(ticked);
      box.ensurePolished();
      box.resize(box.sizeHint());
      const QImage image = box.grab().toImage();
      QStyleOptionButton option;
      option.initFrom(&box);
      const QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
      int light = 0;
      for (int y = indicator.top(); y <= indicator.bottom(); ++y)
        for (int x = indicator.left(); x <= indicator.right(); ++x)
          if (image.rect().contains(x, y) && QColor(image.pixel(x, y)).lightness() > 220) ++light;
      return light;
    };
    QCOMPARE(lightPixels(false), 0);
    QVERIFY2(lightPixels(true) >= 6, "no tick in a ticked check box");
    CloseMainWindow(w);
  }

  // A disabled entry of the dark skin stays readable: its text against the
  // ground it is drawn on reaches the contrast of 4.5:1 that WCAG asks of
  // text. The colours are those the skin's style sheet gives the real
  // controls, read from what they draw.
  void darkSkinDisabledEntriesKeepTheirContrast() {
    AppFolder folder;
    folder.AddShippedSkins();
    auto w = OpenMainWindow(folder);
    SkinButton(*w, QStringLiteral("Office2016Dark"))->click();
    QApplication::processEvents();

    // The ribbon's undo button is disabled until there is something to undo;
    // its caption lies under the icon.
    auto* undo = Find<QToolButton>(w, "btnUndo");
    QVERIFY(!undo->isEnabled());
    const QRect undoRect(undo->mapTo(w, QPoint(0, 0)), undo->size());
    const QImage ribbon = w->grab(undoRect.adjusted(0, undo->iconSize().height() + 4, 0, 0)).toImage();

    // A check box as the settings dialog has them, on a window's ground.
    QWidget host;
    auto* box = new QCheckBox(QStringLiteral("归属地城市区号"), &host);
    box->setEnabled(false);
    box->move(10, 10);
    box->resize(box->sizeHint());
    host.resize(box->width() + 20, box->height() + 20);
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    const QImage check = host.grab(QRect(box->x() + indicator.right() + 2, box->y(),
                                         box->width() - indicator.right() - 2, box->height()))
                             .toImage();

    QMenu menu;
    menu.addAction(QStringLiteral("删除选中行(&D)"))->setEnabled(false);
    menu.addAction(QStringLiteral("撤销"));
    menu.popup(w->mapToGlobal(QPoint(200, 200)));
    QTRY_VERIFY(menu.isVisible());
    const QRect item = menu.actionGeometry(menu.actions().first());
    const QImage menuItem = menu.grab(item).toImage();
    menu.close();

    const struct {
      const char* what;
      QImage image;
    } entries[] = {{"ribbon button", ribbon}, {"check box", check}, {"menu entry", menuItem}};
    for (const auto& e : entries) {
      const auto [ground, text] = GroundAndText(e.image);
      const double ratio = ContrastRatio(ground, text);
      QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: %2 on %3 is %4:1")
                                            .arg(QLatin1String(e.what), text.name(), ground.name())
                                            .arg(ratio, 0, 'f', 2)));
      // Still told apart from an enabled entry's text.
      QVERIFY2(ContrastRatio(text, QColor(0xe6, 0xe6, 0xe6)) >= 1.5, e.what);
    }
    CloseMainWindow(w);

    // Every other disabled colour of the skin, on its own ground where the
    // rule gives one, else on each ground the skin paints surfaces with.
    QFile skin(QString::fromStdString((folder / "Office2016Dark.skinres").string()));
    QVERIFY(skin.open(QIODevice::ReadOnly));
    const QString sheet = QString::fromUtf8(skin.readAll());
    const QStringList grounds = {QStringLiteral("#2d2d30"), QStringLiteral("#252526"), QStringLiteral("#1e1e1e"),
                                 QStringLiteral("#333337")};
    const QRegularExpression rule(QStringLiteral("([^{}]*:disabled[^{}]*)\\{([^}]*)\\}"));
    const QRegularExpression color(QStringLiteral("(?:^|[;\\s])color:\\s*(#[0-9a-fA-F]{6})"));
    const QRegularExpression background(QStringLiteral("background(?:-color)?:\\s*(#[0-9a-fA-F]{6})"));
    int checked = 0;
    for (auto it = rule.globalMatch(sheet); it.hasNext();) {
      const auto m = it.next();
      const auto fg = color.match(m.captured(2));
      if (!fg.hasMatch()) continue;
      const auto bg = background.match(m.captured(2));
      for (const QString& ground : bg.hasMatch() ? QStringList{bg.captured(1)} : grounds) {
        const double ratio = ContrastRatio(QColor(fg.captured(1)), QColor(ground));
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("%1: %2 on %3 is %4:1")
                                              .arg(m.captured(1).trimmed(), fg.captured(1), ground)
                                              .arg(ratio, 0, 'f', 2)));
      }
      ++checked;
    }
    QVERIFY(checked >= 8);
  }

  void skinNameWithoutFileChangesOnlyTheChoice() {
    AppFolder folder;
    folder.Write("old.skinres.bak", "QWidget { color: red; }");
    auto w = OpenMainWindow(folder);
    const QString before = qApp->styleSheet();
    SkinButton(*w, QStringLiteral("old.ski"))->click();
    QCOMPARE(qApp->styleSheet(), before);
    QCOMPARE(w->findChild<QWidget*>("rbn1")->property("colorScheme").toString(), QStringLiteral("UserSkin"));
    w->close();
    QTRY_VERIFY(w.isNull());
    QCOMPARE(phoneloc::IniFile(folder / "config.ini").ReadString("Version", "SkinName", ""), std::string("old.ski"));
  }
};

std::unique_ptr<QObject> MakeSkinTest() { return std::make_unique<SkinTest>(); }

}  // namespace phoneloc::ui::test

#include "SkinTest.moc"
