#include "core/base/OrderedPipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace phoneloc {
namespace {

struct Item {
  int number = -1;
  std::uint64_t result = 0;
  unsigned hand = 0;
};

// Work whose length varies a lot from item to item, so that later items
// often end before earlier ones.
std::uint64_t Uneven(int number) {
  std::uint64_t h = static_cast<std::uint64_t>(number) + 1;
  const int rounds = (number * 7919) % 13 == 0 ? 200000 : (number % 5) * 500;
  for (int i = 0; i < rounds; ++i) h = h * 6364136223846793005u + 1442695040888963407u;
  return h;
}

void WaitFor(const std::atomic<bool>& flag) {
  while (!flag) std::this_thread::yield();
}

TEST(OrderedPipelineTest, ItemsComeBackInTheirOrderWhateverTheWorkTakes) {
  struct Case {
    std::size_t inFlight;
    unsigned workers;
    bool callerHelps;
  };
  const Case cases[] = {
      {1, 1, false}, {3, 1, true}, {4, 2, false}, {8, 4, true}, {5, 3, false}, {6, 0, false}, {2, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("inFlight " + std::to_string(c.inFlight) + ", workers " + std::to_string(c.workers) +
                 (c.callerHelps ? ", caller helps" : ""));
    std::mutex mu;
    std::vector<int> finished;  // in the order the work ended
    std::set<unsigned> hands;
    OrderedPipeline<Item> pipe(c.inFlight, c.workers, c.callerHelps, [&](Item& item, unsigned hand) {
      item.result = Uneven(item.number);
      item.hand = hand;
      std::lock_guard lock(mu);
      finished.push_back(item.number);
      hands.insert(hand);
    });
    EXPECT_EQ(pipe.Threaded(), c.workers > 0);
    EXPECT_EQ(pipe.Hands(), c.workers + 1);
    constexpr int kItems = 300;
    std::vector<int> taken;
    auto take = [&] {
      Item item = pipe.Take();
      EXPECT_EQ(item.result, Uneven(item.number));
      taken.push_back(item.number);
    };
    for (int i = 0; i < kItems; ++i) {
      while (pipe.Full()) take();
      pipe.Push(Item{i});
    }
    while (!pipe.Empty()) take();
    ASSERT_EQ(taken.size(), std::size_t{kItems});
    for (int i = 0; i < kItems; ++i) ASSERT_EQ(taken[i], i);
    for (unsigned hand : hands) EXPECT_LT(hand, pipe.Hands());
    // Without a worker the caller does all the work, with its own hand.
    if (c.workers == 0) {
      EXPECT_EQ(hands, std::set<unsigned>{0});
    } else if (!c.callerHelps) {
      EXPECT_EQ(hands.count(c.workers), 0u);
    }
  }
}

TEST(OrderedPipelineTest, LaterItemsThatEndFirstWaitForTheEarlierOne) {
  // Item 0 ends only once items 1 and 2 have: the pipeline must hold them
  // back, not hand them out as they come.
  std::atomic<int> done{0};
  OrderedPipeline<Item> pipe(3, 3, false, [&](Item& item, unsigned) {
    if (item.number == 0)
      while (done < 2) std::this_thread::yield();
    item.result = static_cast<std::uint64_t>(item.number) * 10;
    ++done;
  });
  ASSERT_TRUE(pipe.Threaded());
  for (int i = 0; i < 3; ++i) pipe.Push(Item{i});
  for (int i = 0; i < 3; ++i) {
    Item item = pipe.Take();
    EXPECT_EQ(item.number, i);
    EXPECT_EQ(item.result, static_cast<std::uint64_t>(i) * 10);
  }
}

TEST(OrderedPipelineTest, TheCallerWorksOnAQueuedItemWhileTheOldestIsAtWork) {
  // The worker holds item 0 until item 1 is done; only the caller can do
  // item 1, which it must while it waits for item 0.
  std::atomic<bool> zeroBegun{false}, oneDone{false};
  OrderedPipeline<Item> pipe(2, 1, true, [&](Item& item, unsigned hand) {
    item.hand = hand;
    if (item.number == 0) {
      zeroBegun = true;
      WaitFor(oneDone);
    } else {
      oneDone = true;
    }
  });
  ASSERT_TRUE(pipe.Threaded());
  pipe.Push(Item{0});
  WaitFor(zeroBegun);
  pipe.Push(Item{1});
  EXPECT_EQ(pipe.Take().hand, 0u);
  EXPECT_EQ(pipe.Take().hand, 1u);
}

TEST(OrderedPipelineTest, AnErrorReachesTheCallerAtItsTurnAndStopsTheRest) {
  std::atomic<int> begun{0}, active{0};
  {
    // One worker, the caller never helping: the items are begun in order,
    // so exactly those up to the failing one are.
    OrderedPipeline<Item> pipe(8, 1, false, [&](Item& item, unsigned) {
      ++begun;
      ++active;
      if (item.number == 3) {
        --active;
        throw std::runtime_error("item 3");
      }
      --active;
    });
    for (int i = 0; i < 8; ++i) pipe.Push(Item{i});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pipe.Take().number, i);
    for (int attempt = 0; attempt < 2; ++attempt) {
      try {
        pipe.Take();
        ADD_FAILURE() << "the error was lost";
      } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "item 3");
      }
    }
  }
  EXPECT_EQ(begun, 4);
  EXPECT_EQ(active, 0);
}

TEST(OrderedPipelineTest, CancelEndsTheItemAtWorkAndDropsTheQueuedOnes) {
  std::atomic<bool> begun{false};
  std::atomic<int> ran{0};
  OrderedPipeline<Item> pipe(4, 1, false, [&](Item& item, unsigned) {
    ++ran;
    if (item.number == 0) {
      begun = true;
      while (!pipe.Cancelled()) std::this_thread::yield();
      item.result = 1;  // ended early
    }
  });
  for (int i = 0; i < 4; ++i) pipe.Push(Item{i});
  WaitFor(begun);
  pipe.Cancel();
  EXPECT_EQ(pipe.Take().result, 1u);
  EXPECT_THROW(pipe.Take(), PipelineCancelled);
  EXPECT_EQ(ran, 1);
}

TEST(OrderedPipelineTest, DestroyedHalfWayItStopsTheWorkAndJoinsEveryWorker) {
  auto token = std::make_shared<int>(0);
  std::atomic<int> begun{0}, active{0};
  std::atomic<bool> sawCancel{false};
  struct Held {
    std::shared_ptr<int> token;
  };
  {
    OrderedPipeline<Held>* self = nullptr;
    OrderedPipeline<Held> pipe(6, 2, true, [&](Held&, unsigned) {
      ++begun;
      ++active;
      while (!self->Cancelled()) std::this_thread::yield();
      sawCancel = true;
      --active;
    });
    self = &pipe;
    for (int i = 0; i < 6; ++i) pipe.Push(Held{token});
    while (begun < 2) std::this_thread::yield();
  }  // would hang without the cancel, or touch freed items without the join
  EXPECT_TRUE(sawCancel);
  EXPECT_EQ(active, 0);
  EXPECT_EQ(begun, 2);              // the queued items were never begun
  EXPECT_EQ(token.use_count(), 1);  // and were let go
}

}  // namespace
}  // namespace phoneloc
