// The main window's start, close and error handling.
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QWindow>
#include <QMessageBox>
#include <QProgressBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTableWidget>
#include <QToolButton>

#include "UiFixture.h"
#include "UiTests.h"
#include "ui/frame/BalloonTip.h"
#include "core/base/IniFile.h"
#include "ui/frame/FileDialogs.h"
#include "ui/frame/MessageBoxes.h"
#include "ui/lists/FilterBar.h"
#include "ui/lists/InputFiles.h"
#include "ui/lists/InputMemo.h"
#include "ui/lists/ResultGridView.h"
#include "support/Messages.h"

namespace phoneloc::ui::test {

// Slots on the main window's start, closing, keys, counts and error handling. Each one opens its
// own window on a fresh AppFolder and closes it itself, so no window outlives a test.
class MainWindowTest : public QObject {
  Q_OBJECT
 private slots:
  // QtTest runs init before every test slot. Without it, BoxCount and LastBoxText would count
  // boxes from earlier tests, and an answer primed but never used there would be given to a box
  // here.
  void init() {
    MessageBoxes::ClearHistory();
    MessageBoxes::ClearPrimedAnswers();
  }

  // The caption is the fixed caption plus the database's date, and the memo takes the focus.
  // Compare the next test, where no database leaves the bare caption.
  void startShowsCaptionWithDateAndFocusesMemo() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    QCOMPARE(w->windowTitle(),
             QString::fromUtf8(texts::kMainCaption) + QStringLiteral("    数据库更新日期至：2026-11-01"));
    QCOMPARE(Find<QTabWidget>(w, "pgc2")->currentWidget()->objectName(), QStringLiteral("tabMain"));
    QCOMPARE(w->focusWidget(), static_cast<QWidget*>(w->Memo()));
    QCOMPARE(w->Grid()->toolTip(), QString::fromUtf8(texts::kGridDropHint));
    QCOMPARE(Find<QProgressBar>(w, "pro1")->width(), 250);
    QCOMPARE(BoxCount(), 0);
    CloseMainWindow(w);
  }

  // AppFolder(false) gives a folder the database cannot be loaded from, as the expected box shows.
  // The window still opens, with exactly one error box, no date in its caption and the grid still
  // taking drops.
  void startWithoutDatabaseShowsErrorAndOpensWithoutDate() {
    AppFolder folder(false);
    auto w = OpenMainWindow(folder);
    QVERIFY(w);
    QCOMPARE(BoxCount(), 1);
    const ShownBox& box = MessageBoxes::History().back();
    QCOMPARE(box.text, QString::fromUtf8(texts::kDatabaseLoadFailed));
    QCOMPARE(box.caption, QStringLiteral("错误"));
    QCOMPARE(box.icon, phoneloc::BoxIcon::Error);
    QCOMPARE(w->windowTitle(), QString::fromUtf8(texts::kMainCaption));
    QVERIFY(w->Grid()->acceptDrops());
    CloseMainWindow(w);
  }

  // Two windows in turn. The first has no DevLocal.ini, and that is written to the error log and
  // nowhere else. The second has one holding a single entry, which then answers
  // QCoreApplication::translate for the QPlatformTheme context while that window is open.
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

  // Neither control is a text box, so Esc reaches the window and closes it instead of being used
  // by the control.
  void escapeClosesFromAnyControl_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("grid") << "cxgrdData";
    QTest::newRow("start button") << "btnStart";
  }
  void escapeClosesFromAnyControl() {
    QFETCH(QString, control);
    AppFolder folder;
    // A skin name is stored before the window opens, so the test can show that the close leaves it
    // unchanged.
    folder.Write("config.ini", "[Version]\r\nSkinName=Keep\r\n");
    auto w = OpenMainWindow(folder);
    auto* target = w->findChild<QWidget*>(control);
    QVERIFY(target);
    target->setFocus();
    QTest::keyClick(target, Qt::Key_Escape);
    // QTRY_VERIFY keeps processing events until the window object is gone, so a deletion that
    // happens only through the event loop is still seen.
    QTRY_VERIFY(w.isNull());
    // No skin was picked: the stored one stays.
    QCOMPARE(phoneloc::IniFile(folder / "config.ini").ReadString("Version", "SkinName", ""), std::string("Keep"));
  }

  // Esc in a text box empties it, as everywhere else, and the window stays.
  void escapeInATextBoxClearsIt_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("memo") << "mmoInput";
    QTest::newRow("filter box") << "edtFilter";
  }
  void escapeInATextBoxClearsIt() {
    QFETCH(QString, control);
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    // The batch gives results, so a close would ask first. The single box expected later is the
    // batch summary, which shows Esc started no close.
    RunMemoBatch(*w, QStringLiteral("13800138000\n0519-88888888"));
    auto* target = w->findChild<QWidget*>(control);
    QVERIFY(target);
    target->setFocus();
    // Typing first makes the emptiness check mean something, since an empty box would pass it
    // anyway.
    QTest::keyClicks(target, QStringLiteral("138"));
    QTest::keyClick(target, Qt::Key_Escape);
    // qWait(0) lets anything Esc queued, a close included, run before the checks.
    QTest::qWait(0);
    QVERIFY(w);
    // The memo is no QLineEdit, so its text is read through Memo() instead.
    if (auto* line = qobject_cast<QLineEdit*>(target)) QVERIFY(line->text().isEmpty());
    else QVERIFY(w->Memo()->toPlainText().isEmpty());
    QCOMPARE(BoxCount(), 1);  // the batch summary, and no question
    // The results are still unsaved, so this close asks; answer 1 lets it go through, as the later
    // close test shows.
    MessageBoxes::PrimeAnswer(1);
    CloseMainWindow(w);
  }

  // Closing with results that were never exported asks first, by every way
  // the window closes; "否" keeps it open. Nothing to lose: no question.
  void closingAsksWhileResultsAreUnsaved_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc") << "esc";
    QTest::newRow("exit button") << "btnExit";
    QTest::newRow("close box") << "close";
  }
  void closingAsksWhileResultsAreUnsaved() {
    QFETCH(QString, how);
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    // Drives one of the three ways to close. The close-box way sends a QCloseEvent to the QWindow
    // behind the widget rather than to the widget itself.
    auto closeIt = [&] {
      if (how == "esc") {
        w->Grid()->setFocus();
        QTest::keyClick(w->Grid(), Qt::Key_Escape);
      } else if (how == "btnExit") {
        Find<QToolButton>(w, "btnExit")->click();
      } else {
        QCloseEvent event;
        // The event starts accepted, so the window stays open only if its handler ignores it.
        event.setAccepted(true);
        QApplication::sendEvent(w->windowHandle(), &event);
      }
      // Gives a queued close or deletion the chance to happen before the caller looks at w.
      QTest::qWait(0);
    };
    RunMemoBatch(*w, QStringLiteral("13800138000"));
    QVERIFY(w->HasUnsavedResults());
    // Clears the batch summary, so BoxCount counts only what the close shows.
    MessageBoxes::ClearHistory();
    // Answer 0 is the refusal, so w must still exist afterwards.
    MessageBoxes::PrimeAnswer(0);
    closeIt();
    QVERIFY(w);
    QCOMPARE(BoxCount(), 1);
    QCOMPARE(LastBoxText(), QString::fromUtf8(texts::kNotExportedYet));
    QCOMPARE(MessageBoxes::History().back().caption, QStringLiteral("提示"));
    QVERIFY(MessageBoxes::History().back().question);
    // Exported in full: nothing to lose, no question.
    FileDialogs::SetNextFileName(QString::fromStdString((folder / "out.csv").string()));
    Find<QToolButton>(w, "btnExport")->click();
    WAIT_FOR_JOB(w);
    QCOMPARE(LastBoxText(), QStringLiteral("恭喜，资料导出成功！"));
    QVERIFY(!w->HasUnsavedResults());
    // After the full export the second close must show no box at all, hence the second clearing.
    MessageBoxes::ClearHistory();
    closeIt();
    QTRY_VERIFY(w.isNull());
    QCOMPARE(BoxCount(), 0);
  }

  // First, a window with no batch closes with no box. Then a window whose results become unsaved
  // again after an export asks once and closes on answer 1.
  void closingAnswersYesOrHasNothingToLose() {
    {
      AppFolder folder;
      auto w = OpenMainWindow(folder);
      Find<QToolButton>(w, "btnExit")->click();  // no batch yet
      QTRY_VERIFY(w.isNull());
      QCOMPARE(BoxCount(), 0);
    }
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, QStringLiteral("13800138000"));
    // Deleting a row changes the result again after an export.
    FileDialogs::SetNextFileName(QString::fromStdString((folder / "out.csv").string()));
    Find<QToolButton>(w, "btnExport")->click();
    WAIT_FOR_JOB(w);
    QVERIFY(!w->HasUnsavedResults());
    // Deleting every row after the export empties the table. An empty table counts as nothing to
    // lose, even though it differs from what was exported.
    w->Grid()->selectAll();
    w->btnDeleteClick();
    QCOMPARE(w->Table().RowCount(), std::size_t{0});
    QVERIFY(!w->HasUnsavedResults());  // no rows left: nothing to lose
    // A new batch makes the results unsaved again, so the exit below must ask.
    RunMemoBatch(*w, QStringLiteral("13800138000"));
    MessageBoxes::ClearHistory();
    MessageBoxes::PrimeAnswer(1);
    Find<QToolButton>(w, "btnExit")->click();
    QTRY_VERIFY(w.isNull());
    QCOMPARE(BoxCount(), 1);
  }

  // The label reads 共 N 行 with no filter, and 显示 shown / total 行 while a filter hides rows.
  // QTRY_COMPARE waits because the label may change only after events are processed.
  void statusBarAlwaysCountsTheRows() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    auto* rows = Find<QLabel>(w, "lblRows");
    QVERIFY(rows->isVisibleTo(w));
    QCOMPARE(rows->text(), QStringLiteral("共 0 行"));
    RunMemoBatch(*w, QStringLiteral("13800138000\n0519-88888888\n13912345678"));
    QCOMPARE(rows->text(), QStringLiteral("共 3 行"));
    // The test expects two of the three numbers to match this filter, giving 显示 2 / 3 行.
    w->Filters()->TextBox()->setText(QStringLiteral("常州"));
    w->Filters()->ApplyText();
    QTRY_COMPARE(rows->text(), QStringLiteral("显示 2 / 3 行"));
    w->Filters()->TextBox()->clear();
    w->Filters()->ApplyText();
    QTRY_COMPARE(rows->text(), QStringLiteral("共 3 行"));
    MessageBoxes::PrimeAnswer(1);
    CloseMainWindow(w);
  }

  // Large counts are read at a glance: the label, the summary box and the
  // filtered count group their digits.
  void countsOfThousandsAreGrouped() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    QStringList lines;
    // arg(i, 4, 10, '0') pads i to four digits, so i = 7 gives 13800130007. There are 1,234 such
    // numbers, and the landline makes 1,235 rows.
    for (int i = 0; i < 1234; ++i) lines << QStringLiteral("1380013%1").arg(i, 4, 10, QLatin1Char('0'));
    lines << QStringLiteral("0519-88888888");
    RunMemoBatch(*w, lines.join(QLatin1Char('\n')));
    auto* rows = Find<QLabel>(w, "lblRows");
    QCOMPARE(rows->text(), QStringLiteral("共 1,235 行"));
    QCOMPARE(LastBoxText(), QStringLiteral("处理完成！共有数据1,235行"));
    auto* summary = Find<QTableWidget>(w, "tblSummary");
    // The summary table's first row shows the total, 1,235, and its second row 1,234, both grouped
    // like the label.
    QCOMPARE(summary->item(0, 1)->text(), QStringLiteral("1,235"));
    QCOMPARE(summary->item(1, 1)->text(), QStringLiteral("1,234"));
    w->Filters()->TextBox()->setText(QStringLiteral("北京"));
    w->Filters()->ApplyText();
    QTRY_COMPARE(rows->text(), QStringLiteral("显示 1,234 / 1,235 行"));
    MessageBoxes::PrimeAnswer(1);
    CloseMainWindow(w);
  }

  // Alt and a letter presses one button only: no two captions of the
  // ribbon share their underlined letter.
  void everyAcceleratorBelongsToOneButton() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    QMap<int, QString> owners;
    // QKeySequence::mnemonic yields the Alt plus letter set by & in a caption. toCombined turns it
    // into one int for the map, so a letter seen twice fails and names both buttons.
    for (QToolButton* b : w->findChildren<QToolButton*>()) {
      const QKeySequence key = QKeySequence::mnemonic(b->text());
      // Captions without & give an empty sequence, and hidden buttons are skipped.
      if (key.isEmpty() || !b->isVisibleTo(w)) continue;
      QVERIFY2(!owners.contains(key[0].toCombined()),
               qPrintable(b->objectName() + " and " + owners.value(key[0].toCombined())));
      owners.insert(key[0].toCombined(), b->objectName());
    }
    // Besides being unique, two buttons' keys are fixed: Alt+S and Alt+E.
    QCOMPARE(QKeySequence::mnemonic(Find<QToolButton>(w, "btnSelFile")->text()), QKeySequence(Qt::ALT | Qt::Key_S));
    QCOMPARE(QKeySequence::mnemonic(Find<QToolButton>(w, "btnExport")->text()), QKeySequence(Qt::ALT | Qt::Key_E));
    CloseMainWindow(w);
  }

  // On a screen 1280 pixels wide every ribbon button shows its whole
  // caption, long ones on two lines.
  void ribbonShowsEveryCaptionWhole() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    w->showNormal();
    w->resize(1280, 760);
    // QTRY_COMPARE waits until the resize has taken effect before any widths are measured.
    QTRY_COMPARE(w->width(), 1280);
    QCoreApplication::processEvents();
    for (QToolButton* b : w->findChildren<QToolButton*>()) {
      // Only visible buttons with the ribbonLarge property are measured. Each must be at least as
      // wide as its size hint.
      if (!b->property("ribbonLarge").toBool() || !b->isVisibleTo(w)) continue;
      QVERIFY2(
          b->width() >= b->sizeHint().width(),
          qPrintable(QStringLiteral("%1: %2 < %3").arg(b->objectName()).arg(b->width()).arg(b->sizeHint().width())));
    }
    // The \n in a caption is where a long caption breaks onto its second line.
    QCOMPARE(Find<QToolButton>(w, "btnSelFile")->text(), QStringLiteral("选择待处\n理文件(&S)"));
    QCOMPARE(Find<QToolButton>(w, "btnExit")->text(), QStringLiteral("退出(&X)"));
    QCOMPARE(Find<QToolButton>(w, "btnRelookup")->text(), QStringLiteral("用新号码库\n重新查询"));
    CloseMainWindow(w);
  }

  // The desktop adds the display name to every title when one is set.
  void titlesAreTheCaptionsAlone() {
    // applicationDisplayName falls back to applicationName when none is set, so this equality is
    // what an unset display name gives.
    QCOMPARE(QGuiApplication::applicationDisplayName(), QGuiApplication::applicationName());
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
    // The throw comes from a slot queued on the window. The test expects it to be written to
    // ErrorLog.txt, with no box shown.
    QTimer::singleShot(0, w, [] { throw std::runtime_error("broken handler"); });
    QTRY_VERIFY(folder.ErrorLog().find("broken handler") != std::string::npos);
    QCOMPARE(BoxCount(), 0);
    // A log that cannot be written is swallowed as well.
    std::filesystem::remove(folder / "ErrorLog.txt");
    // A directory in the log file's place makes writing the log fail, so the second throw has
    // nowhere to be logged.
    std::filesystem::create_directory(folder / "ErrorLog.txt");
    bool ran = false;
    QTimer::singleShot(0, w, [&ran] {
      ran = true;
      throw std::runtime_error("no log");
    });
    QTRY_VERIFY(ran);
    // Gives the second throw's handling time to end before w is checked.
    QTest::qWait(1);
    QVERIFY(w);
    CloseMainWindow(w);
  }

  void unknownWindowNameLeavesCancelAndIsLogged() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    // ModalResult is set to 1 first, so the later check shows the failed lookup wrote 2 rather
    // than leaving the old value.
    w->Core().SysParams().SetValue("ModalResult", 1);
    // Through the guard every handler runs in.
    QTimer::singleShot(0, w, [w] { w->ShowModalByName("TfrmF_Nowhere"); });
    QTRY_VERIFY(folder.ErrorLog().find("TfrmF_Nowhere") != std::string::npos);
    QCOMPARE(w->Core().SysParams().GetInt("ModalResult"), 2);
    CloseMainWindow(w);
  }

  void memoBalloonTipCarriesHint() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    // The hand-made QEnterEvent makes the memo create its balloon, kept in the _balloonTip
    // property. The memo's own tooltip stays empty, so only the balloon carries the hint.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), w->Memo()->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(w->Memo(), &enter);
    BalloonTip* tip = w->Memo()->property("_balloonTip").value<BalloonTip*>();
    QVERIFY(tip);
    QCOMPARE(tip->Title(), QStringLiteral("提示"));
    QCOMPARE(tip->Text(), QString::fromUtf8(texts::kMemoHint));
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
    // Turns automatic answers off, so a real QMessageBox appears and OnNextModal can inspect it
    // and click OK.
    MessageBoxes::SetAutoAnswer(false);
    QString seenTitle, seenText;
    QMessageBox::Icon seenIcon = QMessageBox::NoIcon;
    int buttons = 0;
    Qt::WindowFlags flags;
    OnNextModal([&](QWidget* modal) {
      auto* box = qobject_cast<QMessageBox*>(modal);
      // A modal that is not a message box is closed, so the test does not hang on it.
      if (!box) return modal->close(), void();
      seenTitle = box->windowTitle();
      seenText = box->text();
      seenIcon = box->icon();
      flags = box->windowFlags();
      buttons = static_cast<int>(box->buttons().size());
      box->button(QMessageBox::Ok)->click();
    });
    // The window has no batch yet, so the export has nothing to export and shows the warning box.
    w->btnExportClick();
    WAIT_FOR_JOB(w);
    // Automatic answers are restored before any comparison, so a failing check cannot leave later
    // tests facing real boxes.
    MessageBoxes::SetAutoAnswer(true);
    QCOMPARE(seenTitle, QStringLiteral("提示"));
    QCOMPARE(seenText, QString::fromUtf8(texts::kNothingToExport));
    QCOMPARE(seenIcon, QMessageBox::Warning);
    QCOMPARE(buttons, 1);
    // The box must have no minimize or maximize button but keep its close button.
    QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(flags & Qt::WindowCloseButtonHint);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    CloseMainWindow(w);
  }
};

// Hands a new MainWindowTest to the caller, who owns it through the unique_ptr.
std::unique_ptr<QObject> MakeMainWindowTest() { return std::make_unique<MainWindowTest>(); }

}  // namespace phoneloc::ui::test

#include "MainWindowTest.moc"
