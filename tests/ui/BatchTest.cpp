// Batches started from the memo, the open dialog and a drop on the grid.
#include <QApplication>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include "UiFixture.h"
#include "UiTests.h"
#include "ui/frame/FileDialogs.h"
#include "ui/frame/MessageBoxes.h"
#include "core/base/Codec.h"
#include "core/export/Export.h"
#include "ui/lists/InputMemo.h"
#include "ui/lists/ResultGridView.h"
#include "ui/lists/ResultTableModel.h"
#include "support/Messages.h"

namespace phoneloc::ui::test {
namespace {

QString Cell(TfrmF_Main& w, int row, int column) {
  auto* m = w.Grid()->Model();
  return m->data(m->index(row, column), Qt::DisplayRole).toString();
}

// A workbook of one number under 手机.
struct OneNumber : phoneloc::ExportSource {
  std::size_t ColumnCount() const override { return 1; }
  std::string_view Caption(std::size_t) const override { return "手机"; }
  std::size_t RowCount() const override { return 1; }
  std::string_view Cell(std::size_t, std::size_t) const override { return "13800138000"; }
};

void Drop(ResultGridView* grid, const QList<QUrl>& urls) {
  QMimeData mime;
  mime.setUrls(urls);
  const QPointF at(20, 20);
  QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grid->viewport(), &enter);
  QDropEvent drop(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(grid->viewport(), &drop);
}

}  // namespace

class BatchTest : public QObject {
  Q_OBJECT
 private slots:
  void init() {
    MessageBoxes::ClearHistory();
    FileDialogs::ClearPrimed();
  }

  void memoBatchFillsGridAndReports_data() {
    QTest::addColumn<QString>("memo");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("firstProvince");
    QTest::newRow("mobile numbers") << "13800138000\n13912345678\n" << 2 << "北京";
    QTest::newRow("empty lines count") << "13912345678\n\n\n13800138000" << 4 << "江苏";
    QTest::newRow("fixed line") << "0755-12345678\r\n" << 1 << "广东";
    QTest::newRow("not found") << "abc" << 1 << "";
    QTest::newRow("empty memo") << "" << 0 << "";
  }
  void memoBatchFillsGridAndReports() {
    QFETCH(QString, memo);
    QFETCH(int, rows);
    QFETCH(QString, firstProvince);
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, memo);
    QCOMPARE(w->Grid()->Model()->rowCount(), rows);
    QCOMPARE(w->Grid()->Model()->columnCount(), 3);
    QCOMPARE(w->Grid()->Model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("归属地省份"));
    if (rows > 0) QCOMPARE(Cell(*w, 0, 1), firstProvince);
    QCOMPARE(LastBoxText(), QString::fromStdString(texts::ListDone(static_cast<std::size_t>(rows))));
    QCOMPARE(MessageBoxes::History().back().caption, QStringLiteral("提示"));
    QCOMPARE(MessageBoxes::History().back().icon, phoneloc::BoxIcon::Information);
    QCOMPARE(Find<QProgressBar>(w, "pro1")->value(), 0);
    QVERIFY(w->findChild<QWidget*>("rbn1")->isEnabled());
    QVERIFY(w->InputBaseName().empty());
    if (rows > 0) QCOMPARE(w->Grid()->currentIndex().row(), 0);
    CloseMainWindow(w);
  }

  void typedNumbersAndSwitchedColumns() {
    AppFolder folder;
    folder.Write("config.ini", "[Version]\r\nGETAREACODE=1\r\nGETRUNCOMP=1\r\n");
    auto w = OpenMainWindow(folder);
    w->Memo()->setFocus();
    QTest::keyClicks(w->Memo(), "13800138000");
    QTest::keyClick(w->Memo(), Qt::Key_Return);
    QTest::keyClicks(w->Memo(), "075512345678");
    QTest::mouseClick(Find<QPushButton>(w, "btnStart"), Qt::LeftButton);
    auto* m = w->Grid()->Model();
    QCOMPARE(m->rowCount(), 2);
    QCOMPARE(m->columnCount(), 5);
    QCOMPARE(Cell(*w, 0, 0), QStringLiteral("13800138000"));
    QCOMPARE(Cell(*w, 0, 2), QStringLiteral("北京"));
    QCOMPARE(Cell(*w, 0, 3), QStringLiteral("010"));
    QCOMPARE(Cell(*w, 1, 4), QStringLiteral("固话号码"));
    // Widths follow the content: the longest number whole, a short
    // column as wide as its caption.
    QHeaderView* h = w->Grid()->horizontalHeader();
    QVERIFY(h->sectionSize(0) > w->Grid()->fontMetrics().horizontalAdvance(QStringLiteral("075512345678")));
    QCOMPARE(h->sectionSize(3), h->sectionSizeHint(3));
    CloseMainWindow(w);
  }

  void droppedFilesStartFirstQualifying_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("baseName");
    QTest::addColumn<int>("rows");
    QTest::newRow("first qualifying of three") << QStringList{"a.doc", "b.TXT", "c.xls"} << "b" << 2;
    QTest::newRow("letter case ignored") << QStringList{"list.Txt"} << "list" << 2;
    QTest::newRow("a CSV table") << QStringList{"a.doc", "x.csv"} << "x" << 2;
    // Without a known extension the first file is read by its content.
    QTest::newRow("other names by content") << QStringList{"dir.txt/", "y.dat", "noext"} << "y" << 2;
    QTest::newRow("only folders") << QStringList{"dir.txt/", "d.csv/"} << "" << -1;
  }
  void droppedFilesStartFirstQualifying() {
    QFETCH(QStringList, files);
    QFETCH(QString, baseName);
    QFETCH(int, rows);
    AppFolder folder;
    QList<QUrl> urls;
    for (const QString& f : files) {
      if (f.endsWith('/')) std::filesystem::create_directory(folder / f.chopped(1).toStdString());
      else if (f.endsWith(".csv")) folder.Write(f.toStdString(), "手机,备注\r\n13800138000,a\r\n13912345678,b\r\n");
      else folder.Write(f.toStdString(), "13800138000\r\n13912345678\r\n");
      urls << QUrl::fromLocalFile(QString::fromStdString((folder / f.toStdString()).string()));
    }
    auto w = OpenMainWindow(folder);
    Drop(w->Grid(), urls);
    if (rows < 0) {
      QTest::qWait(20);
      QVERIFY(!w->Table().IsOpen());
      QCOMPARE(BoxCount(), 0);
      QVERIFY(w->InputBaseName().empty());
    } else {
      QTRY_COMPARE(w->Grid()->Model()->rowCount(), rows);
      QCOMPARE(QString::fromStdString(w->InputBaseName()), baseName);
      if (baseName == "x") {
        // A table: the numbers under 手机 were looked up, the note copied.
        QCOMPARE(Cell(*w, 1, 1), QStringLiteral("b"));
        QCOMPARE(Cell(*w, 1, 2), QStringLiteral("江苏"));
        QCOMPARE(LastBoxText(), QString::fromStdString(texts::WorkbookDone(static_cast<std::size_t>(rows))));
      } else {
        QCOMPARE(w->Memo()->toPlainText(), QStringLiteral("13800138000\n13912345678\n"));
        QCOMPARE(LastBoxText(), QString::fromStdString(texts::ListDone(static_cast<std::size_t>(rows))));
      }
    }
    CloseMainWindow(w);
  }

  void longDroppedPathIsTakenWhole() {
    AppFolder folder;
    std::filesystem::path dir = folder.path();
    for (int i = 0; i < 4; ++i) dir /= std::string(70, char('a' + i));
    std::filesystem::create_directories(dir);
    phoneloc::test::WriteFile(dir / "numbers.txt", "13800138000\n");
    auto w = OpenMainWindow(folder);
    Drop(w->Grid(), {QUrl::fromLocalFile(QString::fromStdString((dir / "numbers.txt").string()))});
    QTRY_COMPARE(w->Grid()->Model()->rowCount(), 1);
    QCOMPARE(QString::fromStdString(w->InputBaseName()), QStringLiteral("numbers"));
    CloseMainWindow(w);
  }

  void openDialogChoices_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("baseName");
    QTest::addColumn<int>("rows");
    QTest::newRow("text file") << "a.b.txt" << "a.b" << 2;
    QTest::newRow("cancelled") << "" << "" << -1;
    QTest::newRow("CSV table") << "客户.CSV"
                               << "客户" << 2;
    QTest::newRow("no extension: read as a list") << "plain" << "plain" << 3;
    QTest::newRow("a workbook under another name") << "book.dat"
                                                   << "book" << 1;
  }
  void openDialogChoices() {
    QFETCH(QString, chosen);
    QFETCH(QString, baseName);
    QFETCH(int, rows);
    AppFolder folder;
    folder.Write("a.b.txt", "13800138000\n13912345678\n");
    folder.Write("plain", "13800138000\n13912345678\n0519-88888888\n");
    folder.Write("客户.CSV", phoneloc::Utf8ToGbk("姓名,手机\n王,13800138000\n李,13912345678\n"));
    phoneloc::ExportTo(OneNumber(), folder / "book.dat", phoneloc::ExportFormat::Xlsx);
    auto w = OpenMainWindow(folder);
    w->Memo()->setPlainText(QStringLiteral("13300000000"));
    FileDialogs::SetNextFileName(chosen.isEmpty() ? QString() : QString::fromStdString((folder / chosen.toStdString()).string()));
    Find<QToolButton>(w, "btnSelFile")->click();
    WAIT_FOR_JOB(w);
    QVERIFY(FileDialogs::LastRequest());
    QCOMPARE(FileDialogs::LastRequest()->nameFilters,
             (QStringList{QStringLiteral("EXCEL文件或文本文件 (*.xls *.xlsx *.txt *.csv *.XLS *.XLSX *.TXT *.CSV)"),
                          QStringLiteral("CSV 文件(*.csv) (*.csv *.CSV)"), QStringLiteral("所有文件(*.*) (*)")}));
    QCOMPARE(QString::fromStdString(w->InputBaseName()), baseName);
    if (rows < 0) {
      QVERIFY(!w->Table().IsOpen());
      QCOMPARE(BoxCount(), 0);
    } else {
      QCOMPARE(w->Grid()->Model()->rowCount(), rows);
    }
    CloseMainWindow(w);
  }

  // A file that cannot be read is said so in a box, whichever way it came,
  // and the results before stay.
  void unreadableFilesAreSaidSo_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<QString>("reason");
    const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
    QTest::newRow("picture by the dialog") << "picture.png" << png << false << "不是文本文件";
    QTest::newRow("picture dropped") << "picture.png" << png << true << "不是文本文件";
    QTest::newRow("archive that is no workbook")
        << "archive.zip" << QByteArray("PK\x03\x04\x14\0\0\0xxxxxxxxxxxx", 20) << false << "无法读取文件";
    QTest::newRow("empty CSV dropped") << "empty.csv" << QByteArray() << true << "文件是空的";
    QTest::newRow("CSV name typed for no file") << "typed.csv" << QByteArray("-") << false << "文件不存在";
  }
  void unreadableFilesAreSaidSo() {
    QFETCH(QString, file);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, dropped);
    QFETCH(QString, reason);
    AppFolder folder;
    if (bytes != "-") folder.Write(file.toStdString(), std::string_view(bytes.constData(), bytes.size()));
    const QString path = QString::fromStdString((folder / file.toStdString()).string());
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, QStringLiteral("13800138000"));
    MessageBoxes::ClearHistory();
    if (dropped) {
      Drop(w->Grid(), {QUrl::fromLocalFile(path)});
    } else {
      FileDialogs::SetNextFileName(path);
      Find<QToolButton>(w, "btnSelFile")->click();
    }
    // The question whether to replace the results not exported, then the
    // error.
    QTRY_COMPARE(BoxCount(), 2);
    const ShownBox& box = MessageBoxes::History().back();
    QCOMPARE(box.caption, QStringLiteral("错误"));
    QVERIFY2(box.text.contains(reason), qPrintable(box.text));
    QVERIFY2(box.text.contains(file), qPrintable(box.text));
    QCOMPARE(w->Grid()->Model()->rowCount(), 1);
    QCOMPARE(Cell(*w, 0, 0), QStringLiteral("13800138000"));
    CloseMainWindow(w);
  }

  void memoBatchProposesTheDefaultNameAgain() {
    AppFolder folder;
    folder.Write("list.txt", "13800138000\n");
    auto w = OpenMainWindow(folder);
    FileDialogs::SetNextFileName(QString::fromStdString((folder / "list.txt").string()));
    Find<QToolButton>(w, "btnSelFile")->click();
    WAIT_FOR_JOB(w);
    std::string proposed;
    w->exportGrid = [&](TfrmF_Main&, const std::string& name) { proposed = name; };
    Find<QToolButton>(w, "btnExport")->click();
    WAIT_FOR_JOB(w);
    QCOMPARE(QString::fromStdString(proposed), QStringLiteral("处理后-list"));
    // The memo's numbers are not the file's: the plain name again.
    RunMemoBatch(*w, QStringLiteral("13912345678"));
    QCOMPARE(QString::fromStdString(w->InputBaseName()), QString());
    Find<QToolButton>(w, "btnExport")->click();
    WAIT_FOR_JOB(w);
    QCOMPARE(QString::fromStdString(proposed), QStringLiteral("处理后-"));
    CloseMainWindow(w);
  }

  // No column headed 手机: the user is asked for the numbers' column among
  // the first row's captions; "不查询" copies the rows as before.
  void workbookWithoutPhoneColumnAsksForIt_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("province");
    QTest::newRow("the second column") << 1 << "北京";
    QTest::newRow("不查询") << -1 << "";
  }
  void workbookWithoutPhoneColumnAsksForIt() {
    QFETCH(int, answer);
    QFETCH(QString, province);
    struct Book : phoneloc::ExportSource {
      std::size_t ColumnCount() const override { return 2; }
      std::string_view Caption(std::size_t c) const override { return c == 0 ? "姓名" : "电话"; }
      std::size_t RowCount() const override { return 1; }
      std::string_view Cell(std::size_t, std::size_t c) const override { return c == 0 ? "王" : "13800138000"; }
    };
    AppFolder folder;
    phoneloc::ExportTo(Book(), folder / "book.xlsx", phoneloc::ExportFormat::Xlsx);
    auto w = OpenMainWindow(folder);
    MessageBoxes::PrimeAnswer(answer);
    FileDialogs::SetNextFileName(QString::fromStdString((folder / "book.xlsx").string()));
    Find<QToolButton>(w, "btnSelFile")->click();
    WAIT_FOR_JOB(w);
    QCOMPARE(BoxCount(), 2);
    const ShownBox& asked = MessageBoxes::History().front();
    QVERIFY(asked.question);
    QVERIFY(asked.text.contains(QStringLiteral("手机")));
    QCOMPARE(w->Grid()->Model()->rowCount(), 1);
    QCOMPARE(Cell(*w, 0, 1), QStringLiteral("13800138000"));
    QCOMPARE(Cell(*w, 0, 2), province);
    MessageBoxes::PrimeAnswer(1);
    CloseMainWindow(w);
  }

  void longListIsShownReadOnlyAndRunsWhole() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    const std::size_t n = InputMemo::kMaxEditableLines + 5;
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += std::to_string(13800000000ULL + i) + "\n";
    w->SetMemoText(text);
    QVERIFY(w->Memo()->IsLargeText());
    QCOMPARE(w->MemoText(), text);
    Find<QPushButton>(w, "btnStart")->click();
    QCOMPARE(w->Grid()->Model()->rowCount(), static_cast<int>(n));
    QCOMPARE(Cell(*w, static_cast<int>(n) - 1, 0), QString::number(13800000000ULL + n - 1));
    // Setting a short text makes the memo editable again.
    w->Memo()->setPlainText(QStringLiteral("1"));
    QVERIFY(!w->Memo()->IsLargeText());
    QVERIFY(!w->Memo()->isReadOnly());
    QCOMPARE(w->MemoText(), std::string("1"));
    CloseMainWindow(w);
  }

  void dedupRemovesRepeatedNumbers() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    RunMemoBatch(*w, QStringLiteral("13800138000\n13912345678\n13800138000\n"));
    Find<QToolButton>(w, "btnDelSame")->click();
    QCOMPARE(w->Grid()->Model()->rowCount(), 2);
    QCOMPARE(LastBoxText(), QString::fromStdString(texts::DedupDone(1)));
    CloseMainWindow(w);
  }

  // "按号码去重" takes one number however it is written, keeps its first
  // row and is taken back by undo; "号码去重" beside it still compares text.
  void dedupByNumberKeepsTheFirstSpellingAndIsUndone() {
    AppFolder folder;
    auto w = OpenMainWindow(folder);
    const QString memo = QStringLiteral("138 0013 8000\n13912345678\n+8613800138000\n13800138000\n008613800138000\n");
    RunMemoBatch(*w, memo);
    Find<QToolButton>(w, "btnDelSame")->click();
    QCOMPARE(w->Grid()->Model()->rowCount(), 5);
    QCOMPARE(LastBoxText(), QString::fromStdString(texts::DedupDone(0)));
    auto* byNumber = Find<QToolButton>(w, "btnDedupNumber");
    QVERIFY(byNumber && byNumber->isVisibleTo(w));
    QCOMPARE(byNumber->text().remove(QLatin1Char('\n')), QStringLiteral("按号码去重(&N)"));
    byNumber->click();
    QCOMPARE(LastBoxText(), QString::fromStdString(texts::DedupDone(3)));
    QCOMPARE(w->Grid()->Model()->rowCount(), 2);
    QCOMPARE(Cell(*w, 0, 0), QStringLiteral("138 0013 8000"));
    QCOMPARE(Cell(*w, 0, 1), QStringLiteral("北京"));
    QCOMPARE(Cell(*w, 1, 0), QStringLiteral("13912345678"));
    auto* undo = Find<QToolButton>(w, "btnUndo");
    QVERIFY(undo->isEnabled());
    undo->click();
    QCOMPARE(w->Grid()->Model()->rowCount(), 5);
    QCOMPARE(Cell(*w, 2, 0), QStringLiteral("+8613800138000"));
    QCOMPARE(Cell(*w, 4, 0), QStringLiteral("008613800138000"));
    QVERIFY(!undo->isEnabled());
    Find<QToolButton>(w, "btnRedo")->click();
    QCOMPARE(w->Grid()->Model()->rowCount(), 2);
    MessageBoxes::PrimeAnswer(1);
    CloseMainWindow(w);
  }
};

std::unique_ptr<QObject> MakeBatchTest() { return std::make_unique<BatchTest>(); }

}  // namespace phoneloc::ui::test

#include "BatchTest.moc"
