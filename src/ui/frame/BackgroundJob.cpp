#include "ui/frame/BackgroundJob.h"

#include <QEventLoop>
#include <QTimer>
#include <exception>
#include <thread>

namespace phoneloc::ui {

void RunInWorker(const std::function<void(JobControl&)>& work, JobControl& control,
                 const std::function<void()>& tick) {
  std::atomic<bool> finished{false};
  std::exception_ptr error;
  std::thread worker([&] {
    try {
      work(control);
    } catch (...) {
      error = std::current_exception();
    }
    finished = true;
  });
  QEventLoop loop;
  QTimer timer;
  timer.setInterval(15);
  QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
    if (tick) tick();
    if (finished) loop.quit();
  });
  timer.start();
  // The thread may already be done: the loop then ends at the first tick.
  loop.exec();
  timer.stop();
  worker.join();
  if (tick) tick();
  if (error) std::rethrow_exception(error);
}

}  // namespace phoneloc::ui
