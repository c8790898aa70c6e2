#include "core/base/TaskGroup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

namespace phoneloc {
namespace {

TEST(TaskGroupTest, EveryTaskRunsAndTheFirstErrorStartedReachesWait) {
  TaskGroup group;
  std::atomic<int> ran{0};
  group.Run([&] { ++ran; });
  group.Run([&] {
    ++ran;
    throw std::runtime_error("first");
  });
  group.Run([&] {
    ++ran;
    throw std::logic_error("second");
  });
  try {
    group.Wait();
    FAIL() << "no error handed over";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "first");
  }
  EXPECT_EQ(ran, 3);

  // Used again, the earlier errors are gone.
  group.Run([&] { ++ran; });
  EXPECT_NO_THROW(group.Wait());
  EXPECT_EQ(ran, 4);
}

TEST(TaskGroupTest, StartRunsTheTaskOnAThreadOfItsOwnAndKeepsItsError) {
  TaskGroup group;
  std::atomic<bool> release{false};
  std::thread::id ranOn;
  // The task waits for the caller: run here instead, it would never end.
  ASSERT_TRUE(group.Start([&] {
    while (!release) std::this_thread::yield();
    ranOn = std::this_thread::get_id();
    throw std::runtime_error("started");
  }));
  release = true;
  try {
    group.Wait();
    FAIL() << "no error handed over";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "started");
  }
  EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST(TaskGroupTest, ReapedTasksKeepTheirErrorsForWait) {
  TaskGroup group;
  std::atomic<bool> thrown{false};
  group.Run([&] {
    thrown = true;
    throw std::runtime_error("early");
  });
  while (!thrown) std::this_thread::yield();
  std::atomic<int> ran{0};
  for (int i = 0; i < 100; ++i) {
    group.Reap();  // the first task goes once it has ended
    group.Run([&] { ++ran; });
  }
  EXPECT_FALSE(group.Empty());
  try {
    group.Wait();
    FAIL() << "the reaped task's error was lost";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "early");
  }
  EXPECT_EQ(ran, 100);
  EXPECT_TRUE(group.Empty());
}

TEST(TaskGroupTest, EndingTheGroupCancelsAndJoinsWhatStillRuns) {
  std::atomic<bool> sawCancel{false};
  std::atomic<bool> started{false};
  {
    TaskGroup group;
    group.Run([&] {
      started = true;
      while (!group.Cancelled()) std::this_thread::yield();
      sawCancel = true;
    });
    while (!started) std::this_thread::yield();
  }  // would hang here without the cancel, or crash without the join
  EXPECT_TRUE(sawCancel);
}

}  // namespace
}  // namespace phoneloc
