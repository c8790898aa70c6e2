#pragma once
// A stream of items worked on off the calling thread and handed back in the
// order they came: the caller pushes items, a few worker threads (those of
// a TaskGroup) do the work on each, and the caller takes them back oldest
// first. At most a fixed number of items are in flight, so memory stays
// bounded however long the stream. It serves work that can be cut into
// independent pieces (deflating, looking numbers up), and, with one worker
// and the caller never helping, reading ahead of the caller: the worker then
// does the items one after another, so the work may carry state from one
// to the next.
//
// The error an item's work throws reaches the caller when it takes that
// item, in the order of the stream; nothing after it is worked on. A cancel
// stops the items not yet begun; the work may look at Cancelled() to end
// one early. However the pipeline ends (at the end of the stream, by an
// error, or destroyed half way) every worker is joined first. When the
// system gives no thread, the caller does the work itself as it takes the
// items: the same results, only later.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "core/base/TaskGroup.h"

namespace phoneloc {

// An item not worked on because the pipeline was cancelled.
class PipelineCancelled : public std::runtime_error {
 public:
  PipelineCancelled() : std::runtime_error("The work was cancelled") {}
};

// The bookkeeping of an ordered pipeline, whatever its items: a ring of
// places, each free, queued, at work or done. Every call but Cancel and
// Cancelled is the caller's, from one thread.
class PipelineRing {
 public:
  // run(place, hand) does the work of the item at place. hand is the
  // worker's number, below workers, or workers itself for the caller, so
  // that each hand can keep tools of its own. With callerHelps the caller
  // works on queued items while it waits for the oldest one.
  PipelineRing(std::size_t places, unsigned workers, bool callerHelps,
               std::function<void(std::size_t place, unsigned hand)> run);
  // Cancels and joins the workers; what was not taken is dropped.
  ~PipelineRing();
  PipelineRing(const PipelineRing&) = delete;
  PipelineRing& operator=(const PipelineRing&) = delete;

  std::size_t InFlight() const { return static_cast<std::size_t>(tail_ - head_); }
  bool Full() const { return InFlight() >= places_; }
  // How many hands may call run: every worker and the caller.
  unsigned Hands() const { return hands_; }
  // Some worker thread could be started.
  bool Threaded() const { return threaded_; }

  // The place the next item goes to; the pipeline must not be Full.
  std::size_t BackPlace() const;
  // The item at BackPlace is there: it joins the queue.
  void Submit();
  // Waits for the oldest item in flight and gives its place, or throws
  // what its work threw. There must be one in flight.
  std::size_t AwaitFront();
  // The oldest item has been taken away: its place is free.
  void PopFront();

  void Cancel();
  bool Cancelled() const { return workers_.Cancelled(); }

 private:
  enum class State : std::uint8_t { Free, Queued, Working, Done };
  struct Place {
    State state = State::Free;
    std::exception_ptr error;
  };
  // Tells the workers to end once their item is done.
  void Stop() noexcept;
  void Work(unsigned hand);
  // Works on the oldest queued item with mutex_ held on entry and on exit.
  void RunNext(unsigned hand, std::unique_lock<std::mutex>& lock);

  const std::size_t places_;
  const unsigned hands_;
  const bool callerHelps_;
  bool threaded_ = false;
  std::function<void(std::size_t, unsigned)> run_;
  std::vector<Place> ring_;
  // Items by their number in the stream: in flight are [head_, tail_),
  // queued are [queued_, tail_). An item's place is its number modulo
  // places_.
  std::uint64_t head_ = 0, queued_ = 0, tail_ = 0;
  // The first item whose work failed: none after it is begun.
  std::uint64_t failedAt_ = UINT64_MAX;
  std::exception_ptr failure_;  // handed to the caller already
  bool stop_ = false;
  std::mutex mutex_;
  std::condition_variable queued_cv_, done_cv_;
  TaskGroup workers_;  // last: its threads end before the rest goes
};

template <class Item>
class OrderedPipeline {
 public:
  // work(item, hand) runs on a worker, or on the caller (see PipelineRing).
  using Work = std::function<void(Item& item, unsigned hand)>;

  // inFlight items at most between Push and Take; Item must be default
  // constructible.
  OrderedPipeline(std::size_t inFlight, unsigned workers, bool callerHelps, Work work)
      : items_(inFlight),
        work_(std::move(work)),
        ring_(inFlight, workers, callerHelps,
              [this](std::size_t place, unsigned hand) { work_(items_[place], hand); }) {}

  // The pipeline must not be Full: take an item first.
  void Push(Item item) {
    items_[ring_.BackPlace()] = std::move(item);
    ring_.Submit();
  }
  // The oldest item in flight once its work is done; throws what the work
  // threw, or PipelineCancelled.
  Item Take() {
    Item item = std::move(items_[ring_.AwaitFront()]);
    ring_.PopFront();
    return item;
  }

  bool Full() const { return ring_.Full(); }
  bool Empty() const { return ring_.InFlight() == 0; }
  unsigned Hands() const { return ring_.Hands(); }
  bool Threaded() const { return ring_.Threaded(); }
  void Cancel() { ring_.Cancel(); }
  bool Cancelled() const { return ring_.Cancelled(); }

 private:
  std::vector<Item> items_;
  Work work_;
  PipelineRing ring_;  // last: its threads end before the items go
};

}  // namespace phoneloc
