#include "core/base/TextPool.h"

#include <gtest/gtest.h>

#include <string>

namespace phoneloc {
namespace {

TEST(TextPoolTest, NumbersTextsByFirstUseThroughGrowth) {
  TextPool pool;
  bool added = false;
  EXPECT_EQ(pool.Find("a"), TextPool::kNone);
  EXPECT_EQ(pool.Intern("北京", &added), 0u);
  EXPECT_TRUE(added);
  EXPECT_EQ(pool.Intern(""), 1u);
  EXPECT_EQ(pool.Intern("北京", &added), 0u);
  EXPECT_FALSE(added);
  // Far past the first table of slots: every text keeps its number.
  for (int i = 0; i < 5000; ++i) pool.Intern("n" + std::to_string(i));
  ASSERT_EQ(pool.Size(), 5002u);
  for (int i = 0; i < 5000; ++i) {
    const std::string t = "n" + std::to_string(i);
    ASSERT_EQ(pool.Find(t), static_cast<std::uint32_t>(i + 2));
    ASSERT_EQ(pool.At(static_cast<std::size_t>(i + 2)), t);
  }
  EXPECT_EQ(pool.Find("n5000"), TextPool::kNone);
  EXPECT_EQ(pool.At(0), "北京");
}

TEST(TextPoolTest, LimitsKeepNewTextsOutButFindOldOnes) {
  TextPool pool;
  EXPECT_EQ(pool.InternWithin("abc", 2, 5), 0u);
  EXPECT_EQ(pool.InternWithin("def", 2, 5), TextPool::kNone);  // 6 bytes
  EXPECT_EQ(pool.InternWithin("de", 2, 5), 1u);
  bool added = true;
  EXPECT_EQ(pool.InternWithin("x", 2, 100, &added), TextPool::kNone);  // 3 texts
  EXPECT_FALSE(added);
  EXPECT_EQ(pool.InternWithin("abc", 2, 5), 0u);
  EXPECT_EQ(pool.Size(), 2u);
  EXPECT_EQ(pool.TextBytes(), 5u);
}

}  // namespace
}  // namespace phoneloc
