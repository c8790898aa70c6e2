#include "core/base/TaskGroup.h"

#include <system_error>
#include <utility>

namespace phoneloc {

TaskGroup::~TaskGroup() {
  Cancel();
  JoinAll();
}

void TaskGroup::Run(std::function<void()> task) {
  if (Launch(task)) return;
  // No thread to be had: the task runs here, its error kept all the same.
  auto slot = std::make_unique<Slot>();
  try {
    task();
  } catch (...) {
    slot->error = std::current_exception();
  }
  slot->ended.store(true, std::memory_order_relaxed);
  slots_.push_back(std::move(slot));
}

bool TaskGroup::Start(std::function<void()> task) { return Launch(task); }

bool TaskGroup::Launch(std::function<void()>& task) {
  auto slot = std::make_unique<Slot>();
  Slot* s = slot.get();
  // The task waits in its slot, so that it is still there when no thread
  // can be had.
  s->task = std::move(task);
  try {
    s->thread = std::thread([s] {
      try {
        s->task();
      } catch (...) {
        s->error = std::current_exception();
      }
      s->task = nullptr;  // what it holds goes with the task, not with the group
      s->ended.store(true, std::memory_order_release);
    });
  } catch (const std::system_error&) {
    task = std::move(s->task);
    return false;
  }
  slots_.push_back(std::move(slot));
  return true;
}

void TaskGroup::JoinAll() noexcept {
  for (auto& s : slots_)
    if (s->thread.joinable()) s->thread.join();
}

void TaskGroup::Reap() {
  std::vector<std::unique_ptr<Slot>> running;
  for (auto& s : slots_) {
    if (!s->ended.load(std::memory_order_acquire)) {
      running.push_back(std::move(s));
      continue;
    }
    if (s->thread.joinable()) s->thread.join();
    if (s->error) errors_.push_back(s->error);
  }
  slots_ = std::move(running);
}

void TaskGroup::Wait() {
  JoinAll();
  std::exception_ptr first = errors_.empty() ? nullptr : errors_.front();
  for (auto& s : slots_)
    if (!first && s->error) first = s->error;
  slots_.clear();
  errors_.clear();
  if (first) std::rethrow_exception(first);
}

}  // namespace phoneloc
