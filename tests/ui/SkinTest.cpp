// Skin files as buttons, a skin picked and remembered, applied at start.
#include <QApplication>
#include <QCheckBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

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
