// The save dialog's choices of an export beyond the name: the encoding of
// .txt and .csv files and the type, remembered for the next export (also
// in a window opened later), and hiding the middle of the numbers.
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QToolButton>
#include <QTest>

#include "UiFixture.h"
#include "UiTests.h"
#include "core/base/Codec.h"
#include "ui/frame/FileDialogs.h"
#include "ui/frame/MessageBoxes.h"
#include "ui/lists/ExportDialogChoices.h"
#include "ui/lists/ResultGridView.h"
#include "ui/lists/ResultTableModel.h"

namespace phoneloc::ui::test {
namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";

// What an exported text file was written in.
QString EncodingOf(const std::string& bytes) {
  if (bytes.starts_with(kBom)) return QStringLiteral("UTF-8 BOM");
  if (IsValidUtf8(bytes)) return QStringLiteral("UTF-8");
  return QStringLiteral("GBK");
}

}  // namespace

class ExportChoicesTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    MessageBoxes::ClearHistory();
    MessageBoxes::ClearPrimedAnswers();
    FileDialogs::ClearPrimed();
    FileDialogs::ClearLastRequest();
  }

  // Each step: the file chosen, the filter entry in use, the encoding picked
  // in the dialog (-1: left as the dialog showed it); then the type the
  // dialog opened with and the encoding the file got.
  void encodingAndTypeAreRemembered() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, QStringLiteral("13800138000\n0519-88888888"));
    struct Step {
      const char* file;
      int filter, encoding;
      int openedWith;
      const char* written;
    };
    const Step steps[] = {
        {"a.txt", 1, -1, 0, "GBK"},        // a first .txt: GBK
        {"b.txt", 1, 1, 1, "UTF-8 BOM"},   // UTF-8 chosen, and the type remembered
        {"c.txt", 1, -1, 1, "UTF-8 BOM"},  // and so is the encoding
        {"d.csv", 5, -1, 1, "UTF-8 BOM"},  // .csv has its own: UTF-8 with a BOM
        {"e.csv", 5, 0, 5, "GBK"},        {"f.csv", 5, -1, 5, "GBK"},
        {"g.txt", 1, -1, 5, "UTF-8 BOM"},  // the .txt choice stayed
    };
    for (const Step& s : steps) {
      FileDialogs::SetNextFileName(PathIn(folder, s.file), s.filter);
      FileDialogs::SetNextSaveOptions(s.encoding, false);
      ClickExport(*w);
      QCOMPARE(LastBoxText(), QStringLiteral("恭喜，资料导出成功！"));
      QCOMPARE(FileDialogs::LastRequest()->initialFilter, s.openedWith);
      const std::string bytes = folder.Read(s.file);
      QVERIFY2(EncodingOf(bytes) == QString::fromUtf8(s.written), s.file);
      std::string text = EncodingOf(bytes) == QStringLiteral("GBK") ? GbkToUtf8(bytes) : bytes;
      QVERIFY2(text.find("江苏") != std::string::npos, s.file);
    }
    QCOMPARE(FileDialogs::LastRequest()->encodingEntries, (QStringList{"GBK", "UTF-8 (带 BOM)"}));
    QCOMPARE(FileDialogs::LastRequest()->checkLabel, QStringLiteral("导出时隐藏号码中间四位"));
    CloseMainWindow(w);

    // A window opened later starts where the last export left off.
    w = OpenMainWindow(folder);
    RunMemoBatch(*w, QStringLiteral("13800138000"));
    FileDialogs::SetNextFileName(QString());  // cancelled
    ClickExport(*w);
    QCOMPARE(FileDialogs::LastRequest()->initialFilter, 1);
    FileDialogs::SetNextFileName(PathIn(folder, "h.txt"), 1);
    ClickExport(*w);
    QCOMPARE(EncodingOf(folder.Read("h.txt")), QStringLiteral("UTF-8 BOM"));
    CloseMainWindow(w);
  }

  // The text export in GBK keeps its columns lined up by GBK bytes: a
  // Chinese character counts two, as the editors that show GBK draw it.
  void gbkTextLinesUpItsColumns() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, QStringLiteral("13800138000\n0519-88888888"));
    FileDialogs::SetNextFileName(PathIn(folder, "t.txt"), 1);
    ClickExport(*w);
    const std::string bytes = folder.Read("t.txt");
    QCOMPARE(EncodingOf(bytes), QStringLiteral("GBK"));
    QCOMPARE(bytes, Utf8ToGbk("手机           归属地省份  归属地城市  \r\n"
                              "13800138000    北京        北京        \r\n"
                              "0519-88888888  江苏        常州        \r\n"));
    CloseMainWindow(w);
  }

  // The real dialog: picking the text type offers its encoding (GBK on a
  // first run), and a name typed without extension gets the type in use.
  void realDialogFollowsTheTypeInUse() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, QStringLiteral("13800138000"));
    bool enabledForXls = true, enabledForTxt = false;
    QString shownForTxt;
    OnNextModal([&](QWidget* modal) {
      auto* dlg = qobject_cast<QFileDialog*>(modal);
      if (!dlg) return;
      auto* encoding = dlg->findChild<QComboBox*>(QStringLiteral("cboEncoding"));
      auto* types = dlg->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      if (!encoding || !types) return dlg->reject();
      enabledForXls = encoding->isEnabled();
      // As a user's pick does it.
      types->setCurrentIndex(1);
      emit types->activated(1);
      emit types->textActivated(types->currentText());
      enabledForTxt = encoding->isEnabled();
      shownForTxt = encoding->currentText();
      dlg->findChild<QCheckBox*>(QStringLiteral("chkOption"))->setChecked(true);
      dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(PathIn(folder, "typed"));
      static_cast<QDialog*>(dlg)->accept();  // QFileDialog keeps its own accept protected
    });
    ClickExport(*w);
    QVERIFY(!enabledForXls);
    QVERIFY(enabledForTxt);
    QCOMPARE(shownForTxt, QStringLiteral("GBK"));
    QCOMPARE(folder.Read("typed.txt"), Utf8ToGbk("手机         归属地省份  归属地城市  \r\n"
                                                 "138****8000  北京        北京        \r\n"));
    CloseMainWindow(w);
  }

  // Only the number column changes, only in the file, and only when asked
  // each time.
  void maskHidesTheMiddleOfTheNumbers() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, QStringLiteral("13800138000\n0519-88888888\n+86 139 1234 5678"));
    FileDialogs::SetNextFileName(PathIn(folder, "masked.csv"), 5);
    FileDialogs::SetNextSaveOptions(-1, true);
    ClickExport(*w);
    QCOMPARE(LastBoxText(), QStringLiteral("恭喜，资料导出成功！"));
    const QList<QStringList> expected = {
        {"手机", "归属地省份", "归属地城市"},
        {"138****8000", "北京", "北京"},
        {"0519-****8888", "江苏", "常州"},
        {"'+86 139 **** 5678", "江苏", "常州"},  // a leading + gets the CSV guard
    };
    const QList<QStringList> rows = CsvRows(folder.Read("masked.csv"));
    QCOMPARE(rows.size(), expected.size());
    for (int i = 0; i < 3; ++i) QCOMPARE(rows[i], expected[i]);
    QCOMPARE(rows[3][0], expected[3][0]);
    QCOMPARE(w->Grid()->Model()->index(0, 0).data().toString(), QStringLiteral("13800138000"));

    FileDialogs::SetNextFileName(PathIn(folder, "plain.csv"), 5);
    ClickExport(*w);
    QCOMPARE(CsvRows(folder.Read("plain.csv"))[1][0], QStringLiteral("13800138000"));
    CloseMainWindow(w);
  }
};

std::unique_ptr<QObject> MakeExportChoicesTest() { return std::make_unique<ExportChoicesTest>(); }

}  // namespace phoneloc::ui::test

#include "ExportChoicesTest.moc"
