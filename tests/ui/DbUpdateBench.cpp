// Measures "更新号码库" with a full-size phone.dat through the real main
// window: time from the click to the new data loaded (caption changed,
// lookups answered from it), the progress steps seen, and the longest time
// the window's event loop went without running. Not a test; run by hand:
//   ui_dbupdate_bench [prefixes]   (450000 unless given)
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <set>

#include "SyntheticDat.h"
#include "ui/app/Application.h"
#include "ui/app/DbUpdate.h"
#include "ui/app/F_Main.h"
#include "ui/frame/FileDialogs.h"
#include "ui/frame/MessageBoxes.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  phoneloc::ui::Application app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  phoneloc::ui::MessageBoxes::SetAutoAnswer(true);

  const long prefixes = argc > 1 ? std::atol(argv[1]) : 450000;
  phoneloc::test::TempDir temp;
  phoneloc::test::MakeTestDatabase(temp / "Data.mdb", phoneloc::test::SampleRows());
  const std::filesystem::path dat = temp / "phone.dat";
  {
    const std::string bytes = phoneloc::bench::MakeRealisticDat(static_cast<std::size_t>(prefixes));
    std::ofstream(dat, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }

  auto* w = new phoneloc::ui::TfrmF_Main(temp.path());
  w->resize(1400, 900);
  w->show();
  QCoreApplication::processEvents();
  phoneloc::ui::DbUpdater* updater = w->DatabaseUpdater();
  std::set<int> progress;
  QElapsedTimer t;
  // When the bar first showed the sources read (8 %) and the rows written
  // (65 %).
  qint64 readAt = -1, writtenAt = -1;
  QObject::connect(w->findChild<QProgressBar*>("proDbImport"), &QProgressBar::valueChanged, [&](int v) {
    progress.insert(v);
    if (v >= 80 && readAt < 0) readAt = t.elapsed();
    if (v >= 650 && writtenAt < 0) writtenAt = t.elapsed();
  });
  // A 10 ms heartbeat: the largest gap between beats is how long the window
  // could not paint or answer.
  QElapsedTimer beat;
  qint64 longestGap = 0;
  QTimer heartbeat;
  heartbeat.setInterval(10);
  QObject::connect(&heartbeat, &QTimer::timeout, [&] {
    longestGap = std::max(longestGap, beat.restart());
  });

  phoneloc::ui::FileDialogs::SetNextFileNames({QString::fromStdString(dat.string())});
  // Processor time of the whole process (worker and window) over the import.
  auto cpuMs = [] {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000LL + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000;
  };
  const long long cpuBefore = cpuMs();
  t.start();
  beat.start();
  heartbeat.start();
  // The window's own event loop, idle between events as in use.
  QEventLoop loop;
  QObject::connect(updater, &phoneloc::ui::DbUpdater::importEnded, &loop, &QEventLoop::quit);
  QTimer::singleShot(300000, &loop, &QEventLoop::quit);
  w->findChild<QToolButton*>("btnUpdateDb")->click();
  if (updater->IsBusy()) loop.exec();
  const qint64 elapsed = t.elapsed();
  const long long cpu = cpuMs() - cpuBefore;
  heartbeat.stop();

  bool landline = false;
  const bool found = w->Core().LookupNumber("13000001234", landline);
  const auto& history = phoneloc::ui::MessageBoxes::History();
  std::printf("import of a %ld-prefix phone.dat (%lld bytes) from the window: %lld ms to the new data loaded, "
              "%lld ms of processor time\n",
              prefixes, static_cast<long long>(std::filesystem::file_size(dat)), static_cast<long long>(elapsed), cpu);
  std::printf("sources read after %lld ms, rows written after %lld ms\n", static_cast<long long>(readAt),
              static_cast<long long>(writtenAt));
  std::printf("progress positions seen: %zu; longest gap of the event loop: %lld ms\n", progress.size(),
              static_cast<long long>(longestGap));
  std::printf("rows in memory: %zu; 1300000 found: %s; caption: %s\nbox: %s\n", w->Core().Locations().RowCount(),
              found ? "yes" : "no", w->windowTitle().toUtf8().constData(),
              history.empty() ? "" : history.back().text.toUtf8().constData());
  delete w;
  return found ? 0 : 1;
}
