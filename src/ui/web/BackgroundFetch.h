#pragma once
// The window's web fetches, each on a thread of its own: a site that
// accepts a connection and never answers must not hold up the window.
#include <QObject>
#include <atomic>
#include <functional>
#include <memory>

#include "core/base/TaskGroup.h"
#include "core/web/FetchPage.h"

namespace phoneloc::ui {

class BackgroundFetches {
 public:
  // Results are handed to context's thread, and dropped once it is gone.
  explicit BackgroundFetches(QObject* context) : context_(context) {}
  // Every fetch still running gives up; waits for their threads.
  ~BackgroundFetches();
  BackgroundFetches(const BackgroundFetches&) = delete;
  BackgroundFetches& operator=(const BackgroundFetches&) = delete;

  // Runs work on another thread with a fetcher that gives up when this
  // object is destroyed, then done with its result on the context's thread.
  template <class T>
  void Start(std::function<T(const phoneloc::PageFetcher&)> work, std::function<void(T)> done) {
    ++pending_;
    auto abort = abort_;
    QObject* context = context_;
    auto* pending = &pending_;
    // The threads of fetches that have ended go now, not with the window.
    tasks_.Reap();
    tasks_.Run([work = std::move(work), done = std::move(done), abort, context, pending] {
      const phoneloc::PageFetcher fetch = [abort](const std::string& address) {
        phoneloc::FetchLimits limits;
        limits.abort = abort.get();
        return phoneloc::FetchPage(address, false, limits);
      };
      T result{};
      try {
        result = work(fetch);
      } catch (...) {
        // A fetch never fails its caller; what goes wrong around it counts
        // as no answer.
      }
      // The context outlives this thread: its destructor ends with this
      // object's, which sets abort and waits here first.
      if (abort->load()) return;
      QMetaObject::invokeMethod(context, [done, result = std::move(result), pending]() mutable {
        --*pending;
        done(std::move(result));
      }, Qt::QueuedConnection);
    });
  }

  // Fetches whose results have not been handed over yet.
  int Pending() const { return pending_; }

 private:
  QObject* context_;
  std::shared_ptr<std::atomic<bool>> abort_ = std::make_shared<std::atomic<bool>>(false);
  std::atomic<int> pending_{0};
  TaskGroup tasks_;  // last: its threads end before the rest goes
};

}  // namespace phoneloc::ui
