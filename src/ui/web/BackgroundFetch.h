#pragma once
// The window's web fetches, as jobs of the window's runner that run beside
// it: a site that accepts a connection and never answers must not hold up
// the window.
#include <atomic>
#include <functional>
#include <memory>

#include "core/web/FetchPage.h"
#include "ui/frame/JobRunner.h"

namespace phoneloc::ui {

class BackgroundFetches {
 public:
  // Results are handed over on the runner's thread.
  explicit BackgroundFetches(JobRunner& runner) : runner_(runner) {}
  // Every fetch still running gives up; a result that comes after is
  // dropped.
  ~BackgroundFetches() { gone_->store(true); }
  BackgroundFetches(const BackgroundFetches&) = delete;
  BackgroundFetches& operator=(const BackgroundFetches&) = delete;

  // Runs work on a worker with a fetcher that gives up when the runner
  // cancels its jobs or this object goes, then done with its result on the
  // runner's thread.
  template <class T>
  void Start(std::function<T(const phoneloc::PageFetcher&)> work, std::function<void(T)> done) {
    auto result = std::make_shared<T>();
    auto gone = gone_;
    auto* pending = &pending_;
    ++pending_;
    runner_.Start(
        JobRunner::Kind::Background,
        [work = std::move(work), result, gone](JobControl& control) {
          // Either flag ends the fetch: the runner's cancel at its shutdown,
          // this object's when it goes first.
          const phoneloc::PageFetcher fetch = [&control, gone](const std::string& address) {
            if (gone->load()) control.cancel = true;
            phoneloc::FetchLimits limits;
            limits.abort = &control.cancel;
            return phoneloc::FetchPage(address, false, limits);
          };
          *result = work(fetch);
        },
        [done = std::move(done), result, gone, pending](const JobEnd& end) {
          if (gone->load()) return;
          --*pending;
          // A fetch never fails its caller; what went wrong around it
          // counts as no answer.
          done(end.error ? T{} : std::move(*result));
        });
  }

  // Fetches whose results have not been handed over yet.
  int Pending() const { return pending_; }

 private:
  JobRunner& runner_;
  std::shared_ptr<std::atomic<bool>> gone_ = std::make_shared<std::atomic<bool>>(false);
  int pending_ = 0;
};

}  // namespace phoneloc::ui
