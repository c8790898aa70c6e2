#pragma once
// Work off the calling thread, one way for the whole program: tasks run on
// threads of their own while the caller goes on with its share, and the
// group always ends with every thread joined. An error a task throws is kept
// and handed to the caller at Wait; a cancel is a flag the tasks look at.
// When the system gives no thread, a task runs at once on the calling
// thread, so that the work is done either way, only slower.
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace phoneloc {

class TaskGroup {
 public:
  TaskGroup() = default;
  // Cancels what still runs and waits for it; errors are dropped there.
  ~TaskGroup();
  TaskGroup(const TaskGroup&) = delete;
  TaskGroup& operator=(const TaskGroup&) = delete;

  // Starts task on a thread of its own, or runs it now when none can be
  // had. What it throws is kept for Wait.
  void Run(std::function<void()> task);
  // Starts task on a thread of its own; false, and task not run, when the
  // system gives none: for a task that waits on the caller and so must not
  // run in its place.
  bool Start(std::function<void()> task);
  // Joins every task started so far, then throws the first error one of
  // them threw (in the order they were started). New tasks may be run
  // afterwards; a cancel stays.
  void Wait();

  // Joins the tasks that have ended and lets their threads go, keeping
  // their errors for Wait: for a group that starts tasks as long as it
  // lives. Call it from the thread that runs them.
  void Reap();
  // No task was started since the last Wait.
  bool Empty() const { return slots_.empty() && errors_.empty(); }

  // Asks the tasks to stop early; they read it through Cancelled().
  void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }
  bool Cancelled() const { return cancelled_.load(std::memory_order_relaxed); }

 private:
  struct Slot {
    std::function<void()> task;
    std::thread thread;
    std::exception_ptr error;
    std::atomic<bool> ended{false};
  };
  // Starts task on a new thread and keeps it; leaves it with the caller
  // when there is no thread.
  bool Launch(std::function<void()>& task);
  void JoinAll() noexcept;

  // Slots are never moved once a task runs: each lives on the heap.
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<std::exception_ptr> errors_;  // of tasks reaped, in order
  std::atomic<bool> cancelled_{false};
};

}  // namespace phoneloc
