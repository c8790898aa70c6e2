#include "core/base/OrderedPipeline.h"

#include <algorithm>

namespace phoneloc {

PipelineRing::PipelineRing(std::size_t places, unsigned workers, bool callerHelps,
                           std::function<void(std::size_t place, unsigned hand)> run)
    : places_(std::max<std::size_t>(places, 1)),
      hands_(workers + 1),
      callerHelps_(callerHelps),
      run_(std::move(run)),
      ring_(places_) {
  try {
    for (unsigned hand = 0; hand < workers; ++hand) {
      if (!workers_.Start([this, hand] { Work(hand); })) break;
      threaded_ = true;
    }
  } catch (...) {
    // No destructor runs for a half-made ring: the workers started are
    // told to end here, before workers_ joins them.
    Stop();
    throw;
  }
}

PipelineRing::~PipelineRing() {
  Stop();
  // workers_ joins them as it goes, before anything they use.
}

void PipelineRing::Stop() noexcept {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
    workers_.Cancel();
  }
  queued_cv_.notify_all();
}

std::size_t PipelineRing::BackPlace() const { return static_cast<std::size_t>(tail_ % places_); }

void PipelineRing::Submit() {
  {
    std::lock_guard lock(mutex_);
    ring_[BackPlace()].state = State::Queued;
    ++tail_;
  }
  queued_cv_.notify_one();
}

void PipelineRing::RunNext(unsigned hand, std::unique_lock<std::mutex>& lock) {
  const std::uint64_t number = queued_++;
  Place& place = ring_[static_cast<std::size_t>(number % places_)];
  std::exception_ptr error;
  if (workers_.Cancelled()) {
    error = std::make_exception_ptr(PipelineCancelled());
  } else if (number > failedAt_) {
    // Never taken: the caller meets the earlier failure first.
  } else {
    place.state = State::Working;
    lock.unlock();
    try {
      run_(static_cast<std::size_t>(number % places_), hand);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    if (error) failedAt_ = std::min(failedAt_, number);
  }
  place.state = State::Done;
  place.error = error;
  if (number == head_) done_cv_.notify_one();
}

void PipelineRing::Work(unsigned hand) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (stop_) return;
    if (queued_ < tail_) {
      RunNext(hand, lock);
      continue;
    }
    queued_cv_.wait(lock);
  }
}

std::size_t PipelineRing::AwaitFront() {
  std::unique_lock lock(mutex_);
  if (failure_) std::rethrow_exception(failure_);
  Place& front = ring_[static_cast<std::size_t>(head_ % places_)];
  while (front.state != State::Done) {
    // Without a worker the caller does all the work; with callerHelps it
    // takes a share instead of waiting.
    if ((callerHelps_ || !threaded_) && queued_ < tail_) {
      RunNext(hands_ - 1, lock);
      continue;
    }
    done_cv_.wait(lock);
  }
  if (front.error) {
    failure_ = front.error;
    std::rethrow_exception(failure_);
  }
  return static_cast<std::size_t>(head_ % places_);
}

void PipelineRing::PopFront() {
  std::lock_guard lock(mutex_);
  ring_[static_cast<std::size_t>(head_ % places_)].state = State::Free;
  ++head_;
}

void PipelineRing::Cancel() {
  std::lock_guard lock(mutex_);
  workers_.Cancel();
}

}  // namespace phoneloc
