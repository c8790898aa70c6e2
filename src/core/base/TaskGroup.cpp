#include "core/base/TaskGroup.h"

#include <system_error>
#include <utility>

namespace phoneloc {

TaskGroup::~TaskGroup() {
  Cancel();
  JoinAll();
}

void TaskGroup::Run(std::function<void()> task) {
  auto slot = std::make_unique<Slot>();
  Slot* s = slot.get();
  auto body = [s, task = std::move(task)] {
    try {
      task();
    } catch (...) {
      s->error = std::current_exception();
    }
    s->ended.store(true, std::memory_order_release);
  };
  slots_.push_back(std::move(slot));
  try {
    s->thread = std::thread(body);
  } catch (const std::system_error&) {
    body();  // no thread to be had
  }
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
