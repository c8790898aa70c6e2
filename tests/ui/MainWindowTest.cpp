// The main window's start, close and error handling.
#include <QApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "UiFixture.h"
#include "UiTests.h"
#include "frame/BalloonTip.h"
#include "frame/IniFile.h"
#include "frame/MessageBoxes.h"
#include "lists/InputFiles.h"
#include "lists/InputMemo.h"
#include "lists/ResultGridView.h"

namespace phoneloc::ui::test {

class MainWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void init() { MessageBoxes::ClearHistory(); }

  void startShowsCaptionWithDateAndFocusesMemo() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    QCOMPARE(w->windowTitle(), QStringLiteral("Tolmera手机号码归属地批量查询工具V2.1    数据库更新日期至：2026-11-01"));
    QCOMPARE(Find<QTabWidget>(w, "pgc2")->currentWidget()->objectName(), QStringLiteral("tabMain"));
    QCOMPARE(w->focusWidget(), static_cast<QWidget*>(w->Memo()));
    QCOMPARE(w->Grid()->toolTip(), QString::fromUtf8(kGridDropHint));
    QCOMPARE(Find<QProgressBar>(w, "pro1")->width(), 250);
    QCOMPARE(BoxCount(), 0);
    CloseMainWindow(w);
  }

  void startWithoutDatabaseShowsErrorAndOpensWithoutDate() {
    AppFolder folder(false);
    auto w = OpenMainWindow(folder);
    QVERIFY(w);
    QCOMPARE(BoxCount(), 1);
    const ShownBox& box = MessageBoxes::History().back();
    QCOMPARE(box.text, QStringLiteral("装载本地数据库失败，请联系管理员！"));
    QCOMPARE(box.caption, QStringLiteral("错误"));
    QCOMPARE(box.icon, phoneloc::BoxIcon::Error);
    QCOMPARE(w->windowTitle(), QString::fromUtf8(kMainCaption));
    QVERIFY(w->Grid()->acceptDrops());
    CloseMainWindow(w);
  }

  void missingDevLocalIsLoggedAndPresentOneTranslates() {
    {
      AppFolder folder;
      auto w = OpenMainWindow(folder);
      QVERIFY(folder.ErrorLog().find("DevLocal.ini not Found!") != std::string::npos);
      CloseMainWindow(w);
    }
    AppFolder folder;
    folder.Write("DevLocal.ini", "[2052]\r\nQPlatformTheme/OK=好的\r\n");
    auto w = OpenMainWindow(folder);
    QVERIFY(folder.ErrorLog().find("DevLocal.ini") == std::string::npos);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("好的"));
    CloseMainWindow(w);
    // The texts go with the window that loaded them.
    QVERIFY(QCoreApplication::translate("QPlatformTheme", "OK") != QStringLiteral("好的"));
  }

  void escapeClosesFromAnyControl_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("memo") << "mmoInput";
    QTest::newRow("grid") << "cxgrdData";
    QTest::newRow("start button") << "btnStart";
  }
  void escapeClosesFromAnyControl() {
    QFETCH(QString, control);
    AppFolder folder;
    folder.Write("config.ini", "[Version]\r\nSkinName=Keep\r\n");
    auto w = OpenMainWindow(folder);
    auto* target = w->findChild<QWidget*>(control);
    QVERIFY(target);
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Escape);
    QTRY_VERIFY(w.isNull());
    // No skin was picked: the stored one stays.
    QCOMPARE(phoneloc::IniFile(folder / "config.ini").ReadString("Version", "SkinName", ""), std::string("Keep"));
  }

  void exitButtonClosesTheWindow() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    Find<QToolButton>(w, "btnExit")->click();
    QTRY_VERIFY(w.isNull());
  }

  void errorsOfHandlersAreLoggedAndShowNothing() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    QTimer::singleShot(0, w, [] { throw std::runtime_error("broken handler"); });
    QTRY_VERIFY(folder.ErrorLog().find("broken handler") != std::string::npos);
    QCOMPARE(BoxCount(), 0);
    // A log that cannot be written is swallowed as well.
    std::filesystem::remove(folder / "ErrorLog.txt");
    std::filesystem::create_directory(folder / "ErrorLog.txt");
    bool ran = false;
    QTimer::singleShot(0, w, [&ran] {
      ran = true;
      throw std::runtime_error("no log");
    });
    QTRY_VERIFY(ran);
    QTest::qWait(1);
    QVERIFY(w);
    CloseMainWindow(w);
  }

  void unknownWindowNameLeavesCancelAndIsLogged() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    w->Core().SysParams->SetValue("ModalResult", 1);
    // Through the guard every handler runs in.
    QTimer::singleShot(0, w, [w] { w->ShowModalByName("TfrmF_Nowhere"); });
    QTRY_VERIFY(folder.ErrorLog().find("TfrmF_Nowhere") != std::string::npos);
    QCOMPARE(w->Core().SysParams->GetInt("ModalResult"), 2);
    CloseMainWindow(w);
  }

  void memoBalloonTipCarriesHint() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), w->Memo()->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(w->Memo(), &enter);
    BalloonTip* tip = w->Memo()->property("_balloonTip").value<BalloonTip*>();
    QVERIFY(tip);
    QCOMPARE(tip->Title(), QStringLiteral("提示"));
    QCOMPARE(tip->Text(), QString::fromUtf8(kMemoHint));
    QVERIFY(w->Memo()->toolTip().isEmpty());
    tip->ShowAt(w->Memo()->mapToGlobal(QPoint(5, 5)));
    QVERIFY(tip->isVisible());
    // Entering again reuses the same balloon.
    QApplication::sendEvent(w->Memo(), &enter);
    QCOMPARE(w->Memo()->property("_balloonTip").value<BalloonTip*>(), tip);
    CloseMainWindow(w);
  }

  void realMessageBoxShowsIconCaptionAndText() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    MessageBoxes::SetAutoAnswer(false);
    QString seenTitle, seenText;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    int buttons = 0;
    OnNextModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      if (!box) return modal->close(), void();
      seenTitle = box->windowTitle();
      seenText = box->text();
      seenIcon = box->icon();
      buttons = static_cast<int>(box->buttons().size());
      box->button(QMessageBox::Ok)->click();
    });
    w->btnExportClick();
    MessageBoxes::SetAutoAnswer(true);
    QCOMPARE(seenTitle, QStringLiteral("提示"));
    QCOMPARE(seenText, QStringLiteral("无任何可导出数据！"));
    QCOMPARE(seenIcon, QMessageBox::Warning);
    QCOMPARE(buttons, 1);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    CloseMainWindow(w);
  }
};

std::unique_ptr<QObject> MakeMainWindowTest() { return std::make_unique<MainWindowTest>(); }

}  // namespace phoneloc::ui::test

#include "MainWindowTest.moc"
