// The settings and about dialogs, opened by name from the main window.
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "UiFixture.h"
#include "UiTests.h"
#include "ui/frame/F_About.h"
#include "ui/frame/F_Set.h"
#include "core/base/IniFile.h"
#include "ui/frame/MessageBoxes.h"

namespace phoneloc::ui::test {
namespace {

// Reads the key from the [Version] section of the folder's config.ini, giving -1 when it is absent
// so a missing key can be told apart from 0.
int Switch(const AppFolder& f, const char* key) {
  return phoneloc::IniFile(f / "config.ini").ReadInteger("Version", key, -1);
}

}  // namespace

class DialogsTest : public QObject {
  Q_OBJECT
 private slots:
  // Clears the recorded boxes so that BoxCount and LastBoxText see only this test's boxes.
  void init() { MessageBoxes::ClearHistory(); }

  void settingsSaveWritesAllSwitchesAndReloads() {
    AppFolder folder;
    // Starts with GETAREACODE at 2 and GETRUNCOMP at 1; the dialog's check boxes are read before
    // anything in it is changed.
    folder.Write("config.ini", "[Version]\r\nGETAREACODE=2\r\nGETRUNCOMP=1\r\n");
    auto w = OpenMainWindow(folder);
    bool sawDialog = false;
    bool areaChecked = true, runChecked = false;
    // Runs once the dialog is modal: records both boxes, ticks the postal code and saves; any
    // other modal is just closed.
    OnNextModal([&](QWidget* modal) {
      auto* dlg = qobject_cast<TfrmF_Set*>(modal);
      if (!dlg) return modal->close(), void();
      sawDialog = true;
      QCOMPARE(dlg->windowTitle(), QStringLiteral("系统设置"));
      areaChecked = Find<QCheckBox>(dlg, "chkGETAREACODE")->isChecked();
      runChecked = Find<QCheckBox>(dlg, "chkGETRUNCOMP")->isChecked();
      Find<QCheckBox>(dlg, "chkGETPOSTCODE")->setChecked(true);
      Find<QPushButton>(dlg, "btnOK")->click();
    });
    Find<QToolButton>(w, "btnSet")->click();
    QVERIFY(sawDialog);
    QVERIFY(!areaChecked);  // 2 is not on
    QVERIFY(runChecked);
    // Saving writes every switch, so the untouched 2 comes back as 0.
    QCOMPARE(Switch(folder, "GETAREACODE"), 0);
    QCOMPARE(Switch(folder, "GETPOSTCODE"), 1);
    QCOMPARE(Switch(folder, "GETRUNCOMP"), 1);
    QCOMPARE(LastBoxText(), QStringLiteral("恭喜，保存成功！"));
    QCOMPARE(MessageBoxes::History().back().caption, QStringLiteral("提示"));
    // ModalResult is 1 after a save and 2 after leaving without one, as these tests expect;
    // AppParams holds the reloaded switches.
    QCOMPARE(w->Core().SysParams().GetInt("ModalResult"), 1);
    QCOMPARE(w->Core().AppParams().GetInt("GETPOSTCODE"), 1);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    // The next batch has the postal code column.
    RunMemoBatch(*w, QStringLiteral("13800138000"));
    // The batch result now has POSTCODE as its field at index 3.
    QCOMPARE(w->Table().FieldIndex("POSTCODE"), 3);
    CloseMainWindow(w);
  }

  // The three ways of leaving the dialog without saving, one data row each.
  void settingsLeftWithoutSavingChangeNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("cancel button") << "cancel";
    QTest::newRow("escape key") << "escape";
    QTest::newRow("close box") << "close";
  }
  void settingsLeftWithoutSavingChangeNothing() {
    QFETCH(QString, how);
    AppFolder folder;
    const std::string config = "[Version]\r\nGETAREACODE=0\r\n";
    folder.Write("config.ini", config);
    auto w = OpenMainWindow(folder);
    // Changed behind the program's back: only a save would reload it.
    folder.Write("config.ini", "[Version]\r\nGETAREACODE=1\r\n");
    OnNextModal([&](QWidget* modal) {
      // The box is ticked first, so any save would have changed the file.
      auto* box = Find<QCheckBox>(modal, "chkGETPOSTCODE");
      if (box) box->setChecked(true);
      if (how == "cancel") Find<QPushButton>(modal, "btnCancel")->click();
      else if (how == "escape") QTest::keyClick(box, Qt::Key_Escape);
      else modal->close();
    });
    Find<QToolButton>(w, "btnSet")->click();
    QCOMPARE(folder.Read("config.ini"), std::string("[Version]\r\nGETAREACODE=1\r\n"));
    QCOMPARE(w->Core().SysParams().GetInt("ModalResult"), 2);
    QCOMPARE(w->Core().AppParams().GetInt("GETAREACODE"), 0);
    QCOMPARE(BoxCount(), 0);
    CloseMainWindow(w);
  }

  void settingsWriteFailureKeepsDialogOpenAndTells() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    // A directory named config.ini makes writing the file fail.
    std::filesystem::create_directory(folder / "config.ini");
    bool stillOpen = false;
    OnNextModal([&](QWidget* modal) {
      Find<QCheckBox>(modal, "chkGETAREACODE")->setChecked(true);
      Find<QPushButton>(modal, "btnOK")->click();
      // Checked right after OK: a failed save must leave the dialog shown and modal; Cancel then
      // ends it so that the click below returns.
      stillOpen = modal->isVisible() && QApplication::activeModalWidget() == modal;
      Find<QPushButton>(modal, "btnCancel")->click();
    });
    Find<QToolButton>(w, "btnSet")->click();
    QVERIFY(stillOpen);
    // The English reason goes to the log, while the box has the error caption and text starting
    // with 保存失败.
    QVERIFY(folder.ErrorLog().find("Unable to write to") != std::string::npos);
    QCOMPARE(MessageBoxes::History().back().caption, QStringLiteral("错误"));
    QVERIFY(LastBoxText().startsWith(QStringLiteral("保存失败")));
    QCOMPARE(w->Core().SysParams().GetInt("ModalResult"), 2);
    CloseMainWindow(w);
  }

  void aboutClosesWithOkOrEscape_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("ok button") << false;
    QTest::newRow("escape key") << true;
  }
  void aboutClosesWithOkOrEscape() {
    QFETCH(bool, escape);
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    QString title, focus;
    // The QPointer turns null once the dialog object is deleted, which shows that it was freed.
    QPointer<QWidget> dialog;
    OnNextModal([&](QWidget* modal) {
      dialog = modal;
      title = modal->windowTitle();
      // Records which widget has focus while the dialog is open; btnOK is expected.
      focus = QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString();
      QVERIFY(modal->findChild<QLabel*>(QStringLiteral("lbl1"))->text().contains(QStringLiteral("版本 V2.1")));
      if (escape) QTest::keyClick(Find<QPushButton>(modal, "btnOK"), Qt::Key_Escape);
      else Find<QPushButton>(modal, "btnOK")->click();
    });
    Find<QToolButton>(w, "btnAbout")->click();
    QCOMPARE(title, QStringLiteral("关于"));
    QCOMPARE(focus, QStringLiteral("btnOK"));
    // QTRY runs events while waiting, because the deletion may be deferred past the click.
    QTRY_VERIFY(dialog.isNull());  // freed once closed
    QCOMPARE(BoxCount(), 0);
    CloseMainWindow(w);
  }
};

std::unique_ptr<QObject> MakeDialogsTest() { return std::make_unique<DialogsTest>(); }

}  // namespace phoneloc::ui::test

#include "DialogsTest.moc"
