#pragma once
// Long steps off the window's thread: the window keeps painting, its timers
// run and a cancel button can be pressed while the step works.
#include <atomic>
#include <cstdint>
#include <functional>

namespace phoneloc::ui {

// Shared between the step (on its own thread) and the window.
struct JobControl {
  std::atomic<std::uint64_t> done{0};
  std::atomic<std::uint64_t> total{0};  // 0: how far is unknown
  std::atomic<bool> cancel{false};
};

// Runs work on a thread of its own and returns once it has ended, running
// the caller's event loop meanwhile; tick runs on the caller's thread every
// few milliseconds. What work throws is thrown again here.
void RunInWorker(const std::function<void(JobControl&)>& work, JobControl& control,
                 const std::function<void()>& tick);

}  // namespace phoneloc::ui
