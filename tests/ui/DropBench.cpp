// Measures a dropped list of a million numbers through the real main
// window: time to the summary, progress seen, peak memory, the export of
// the result to .xlsx through "导出数据", and the time of sorting the grid.
// Not a test; run by hand:
//   ui_drop_bench [app folder with Data.mdb] [lines]
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>

#include "ui/app/Application.h"
#include "ui/app/F_Main.h"
#include "ui/frame/FileDialogs.h"
#include "ui/frame/MessageBoxes.h"
#include "ui/lists/ResultGridView.h"
#include "ui/lists/ResultTableModel.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

namespace {

// Peak resident memory in kB, taken from the VmHWM line of /proc/self/status; -1 when the file or
// the line is absent.
long PeakKb() {
  std::ifstream in("/proc/self/status");
  std::string line;
  // rfind from position 0 matches only at the start of the line; atol skips the spaces after the
  // six-character label.
  while (std::getline(in, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  phoneloc::ui::Application app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  phoneloc::ui::MessageBoxes::SetAutoAnswer(true);

  phoneloc::test::TempDir temp;
  // A folder given on the command line is used as it is; otherwise the temporary folder gets the
  // sample Data.mdb.
  std::filesystem::path appDir = argc > 1 ? std::filesystem::path(argv[1]) : temp.path();
  const long lines = argc > 2 ? std::atol(argv[2]) : 1000000;
  if (argc <= 1) phoneloc::test::MakeTestDatabase(appDir / "Data.mdb", phoneloc::test::SampleRows());

  const std::filesystem::path list = temp / "numbers.txt";
  {
    std::ofstream out(list, std::ios::binary);
    // Each line is one of eight three-digit prefixes plus an eight-digit tail from 10000000 to
    // 99999999, 11 digits in all; i*7919 modulo 90000000 scatters the tails. For i = 1 the line is
    // 13910007919.
    const char* prefixes[] = {"138", "139", "130", "189", "133", "150", "186", "177"};
    for (long i = 0; i < lines; ++i)
      out << prefixes[i % 8] << (10000000 + (i * 7919) % 90000000) << "\r\n";
  }

  auto* w = new phoneloc::ui::TfrmF_Main(appDir);
  w->resize(1400, 900);
  w->show();
  QCoreApplication::processEvents();
  std::printf("start: peak %ld kB\n", PeakKb());

  // Records each distinct value the batch progress bar takes.
  auto* pro1 = w->findChild<QProgressBar*>("pro1");
  std::set<int> progress;
  QObject::connect(pro1, &QProgressBar::valueChanged, [&](int v) { progress.insert(v); });

  QMimeData mime;
  mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(list.string()))});
  QElapsedTimer t;
  t.start();
  // A drag enter and then a drop of the file URL, sent straight to the grid's viewport.
  QDragEnterEvent enter(QPoint(30, 30), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w->Grid()->viewport(), &enter);
  QDropEvent drop(QPointF(30, 30), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w->Grid()->viewport(), &drop);
  // Boxes are auto-answered, so the summary lands in this history; the loop below spins until the
  // first entry appears or 60 seconds pass.
  const auto& history = phoneloc::ui::MessageBoxes::History();
  while (history.empty() && t.elapsed() < 60000) QCoreApplication::processEvents();
  const qint64 toSummary = t.elapsed();
  // One last pass of pending events before the grid's row count is read.
  QCoreApplication::processEvents();
  std::printf("drop of %ld lines: summary after %lld ms: \"%s\"; %zu progress positions seen; rows %d\n",
              lines, static_cast<long long>(toSummary),
              history.empty() ? "" : history.back().text.toUtf8().constData(), progress.size(),
              w->Grid()->Model()->rowCount());
  std::printf("after run: peak %ld kB\n", PeakKb());

  // The export the user starts next: the whole result as .xlsx, the save
  // dialog answered with a file name and the .xlsx entry of its filter.
  // A 10 ms heartbeat tells the longest time the window could not paint.
  progress.clear();
  const std::filesystem::path out = temp / "result.xlsx";
  phoneloc::ui::FileDialogs::SetNextFileName(QString::fromStdString(out.string()), 4);
  QElapsedTimer beat;
  qint64 longestGap = 0;
  QTimer heartbeat;
  heartbeat.setInterval(10);
  QObject::connect(&heartbeat, &QTimer::timeout, [&] { longestGap = std::max(longestGap, beat.restart()); });
  // Box count before the export; a larger count afterwards means the export showed a box.
  const std::size_t boxes = history.size();
  t.restart();
  beat.start();
  heartbeat.start();
  // After the click, the loop below waits while the window reports a run, sleeping up to 10 ms per
  // pass for events.
  w->findChild<QToolButton*>("btnExport")->click();
  // The export is the window's job: the click returns at once.
  while (w->IsRunning()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  const qint64 exported = t.elapsed();
  heartbeat.stop();
  // With an error code, file_size does not throw when result.xlsx is missing; it returns the
  // all-ones value, which prints as -1.
  std::error_code ec;
  std::printf(
      "export to .xlsx: %lld ms, %zu progress positions seen, longest gap of the event loop %lld ms, "
      "%lld bytes; box: \"%s\"\n",
      static_cast<long long>(exported), progress.size(), static_cast<long long>(longestGap),
      static_cast<long long>(std::filesystem::file_size(out, ec)),
      history.size() > boxes ? history.back().text.toUtf8().constData() : "");
  std::printf("after export: peak %ld kB\n", PeakKb());

  // Times six sorts: each of the first three columns ascending, then descending.
  for (int column : {0, 1, 2}) {
    for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
      t.restart();
      w->Grid()->SortByColumn(column, order);
      std::printf("sort column %d %s: %lld ms\n", column, order == Qt::AscendingOrder ? "asc" : "desc",
                  static_cast<long long>(t.elapsed()));
    }
  }
  t.restart();
  // Sorts again with every row selected.
  w->Grid()->selectAll();
  w->Grid()->SortByColumn(0, Qt::AscendingOrder);
  std::printf("sort with all rows selected: %lld ms\n", static_cast<long long>(t.elapsed()));
  t.restart();
  // grab renders the whole window into a pixmap, which times one full paint.
  QPixmap shot = w->grab();
  std::printf("paint of the window: %lld ms\n", static_cast<long long>(t.elapsed()));
  t.restart();
  // Selects the even rows 0 to 998, 500 in all, and then deletes them together.
  w->Grid()->clearSelection();
  for (int r = 0; r < 1000; r += 2)
    w->Grid()->selectionModel()->select(w->Grid()->Model()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  w->Grid()->DeleteSelectedRows();
  std::printf("delete 500 scattered rows: %lld ms, rows left %d\n", static_cast<long long>(t.elapsed()),
              w->Grid()->Model()->rowCount());
  std::printf("end: peak %ld kB\n", PeakKb());
  // The window was created with new and no parent, so it is deleted here before the application
  // goes.
  delete w;
  return 0;
}
