#include "core/results/Dedup.h"

#include <gtest/gtest.h>

#include "core/results/ResultHistory.h"
#include "support/FakeHost.h"
#include "support/Messages.h"

namespace phoneloc {
namespace {

ResultTable TableOf(const std::vector<std::string>& phones, std::vector<std::string> other = {}) {
  ResultTable t;
  t.AddInputField("COL1", "姓名", 100);
  t.AddInputField("COL2", "手机", 100);
  t.PhoneField = "COL2";
  t.Open(nullptr);
  for (std::size_t i = 0; i < phones.size(); ++i) {
    std::string_view cells[2] = {i < other.size() ? std::string_view(other[i]) : "x", phones[i]};
    t.AppendRow(cells, NumberMatch{});
  }
  return t;
}

std::vector<std::string> Phones(const ResultTable& t) {
  std::vector<std::string> out;
  for (std::size_t r = 0; r < t.RowCount(); ++r) out.emplace_back(t.Value(r, 1));
  return out;
}

TEST(DedupTest, KeepsTheFirstOccurrenceOfEachText) {
  using V = std::vector<std::string>;
  struct Case {
    V in, out;
  } cases[] = {
      {{"A", "B", "A", "C"}, {"A", "B", "C"}},
      {{"A", "B", "A", "A"}, {"A", "B"}},
      {{"1", "2", "3"}, {"1", "2", "3"}},
      {{"", "1", "", ""}, {"", "1"}},
      {{"abc", "ABC", "Abc"}, {"abc"}},
      {{"ÄÖ", "äö", "ΣΑΣ", "σας"}, {"ÄÖ", "ΣΑΣ"}},  // Unicode case folding
      {{"138-0013-8000", "13800138000", "+8613800138000", " 13800138000"},
       {"138-0013-8000", "13800138000", "+8613800138000", " 13800138000"}},
  };
  for (const auto& c : cases) {
    ResultTable t = TableOf(c.in);
    EXPECT_EQ(RemoveDuplicateRows(t, 1), c.in.size() - c.out.size());
    EXPECT_EQ(Phones(t), c.out);
  }
}

TEST(DedupTest, OtherColumnsTravelWithTheirRow) {
  ResultTable t = TableOf({"1", "2", "1", "3"}, {"a", "b", "c", "d"});
  RemoveDuplicateRows(t, 1);
  ASSERT_EQ(t.RowCount(), 3u);
  EXPECT_EQ(t.Value(2, 0), "d");
  EXPECT_EQ(t.Value(2, 1), "3");
}

// One number written the ways people write it counts once; the first
// spelling stays, whatever it is.
TEST(DedupTest, ByNumberComparesTheCleanedNumber) {
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    V in, out;
  } cases[] = {
      {"one mobile number four ways",
       {"13800138000", "138 0013 8000", "+8613800138000", "008613800138000"},
       {"13800138000"}},
      {"the first spelling is kept",
       {"+86 138-0013-8000", "13800138000", "13912345678", "139 1234 5678"},
       {"+86 138-0013-8000", "13912345678"}},
      {"different numbers stay",
       {"13800138000", "13800138001", "13800138000 ", "8613800138001"},
       {"13800138000", "13800138001"}},
      {"fixed lines with and without a dash",
       {"0519-88888888", "051988888888", "0519 8888 8889"},
       {"0519-88888888", "0519 8888 8889"}},
      {"full-width digits", {"１３８００１３８０００", "13800138000"}, {"１３８００１３８０００"}},
      {"empty cells are one another's duplicates", {"", "13800138000", " ", "-"}, {"", "13800138000"}},
      {"letters fold as in the text comparison", {"abc", "A-B-C"}, {"abc"}},
  };
  for (const auto& c : cases) {
    ResultTable t = TableOf(c.in);
    EXPECT_EQ(RemoveDuplicateRows(t, 1, nullptr, DedupBy::Number), c.in.size() - c.out.size()) << c.name;
    EXPECT_EQ(Phones(t), c.out) << c.name;
  }
}

TEST(DedupTest, ByNumberIsOneStepOfHistory) {
  const std::vector<std::string> in = {"13800138000", "13912345678", "138 0013 8000", "+8613912345678",
                                       "008613800138000"};
  ResultTable t = TableOf(in, {"a", "b", "c", "d", "e"});
  ResultHistory history;
  EXPECT_EQ(RemoveDuplicateRows(t, 1, &history, DedupBy::Number), 3u);
  EXPECT_EQ(Phones(t), (std::vector<std::string>{"13800138000", "13912345678"}));
  ASSERT_TRUE(history.Undo(t));
  EXPECT_EQ(Phones(t), in);
  EXPECT_EQ(t.Value(3, 0), "d");
  EXPECT_FALSE(history.CanUndo());
  ASSERT_TRUE(history.Redo(t));
  EXPECT_EQ(Phones(t), (std::vector<std::string>{"13800138000", "13912345678"}));
}

TEST(DedupTest, CommandByNumberReportsLikeTheTextOne) {
  test::FakeHost host;
  ResultTable t = TableOf({"13800138000", "138-0013-8000", "13800138000"});
  EXPECT_EQ(DeduplicateNumbers(t, host, nullptr, DedupBy::Text), 1);
  EXPECT_EQ(host.reporter.boxes.back().text, texts::DedupDone(1));
  EXPECT_EQ(DeduplicateNumbers(t, host, nullptr, DedupBy::Number), 1);
  EXPECT_EQ(host.reporter.boxes.back().text, texts::DedupDone(1));
  EXPECT_EQ(Phones(t), (std::vector<std::string>{"13800138000"}));
}

TEST(DedupTest, CommandChecksAndReports) {
  test::FakeHost host;
  ResultTable closed;
  EXPECT_EQ(DeduplicateNumbers(closed, host), -1);
  EXPECT_EQ(host.reporter.boxes.back().text, "无待去重数据！");
  EXPECT_EQ(host.reporter.boxes.back().caption, "警告");
  EXPECT_EQ(host.reporter.boxes.back().icon, BoxIcon::Warning);

  ResultTable empty = TableOf({});
  EXPECT_EQ(DeduplicateNumbers(empty, host), -1);
  EXPECT_EQ(host.reporter.boxes.back().text, "无待去重数据！");

  ResultTable noPhone = TableOf({"1"});
  noPhone.PhoneField = "  ";
  EXPECT_EQ(DeduplicateNumbers(noPhone, host), -1);
  EXPECT_EQ(host.reporter.boxes.back().text, "未正确获得去重号码列！");

  ResultTable t = TableOf({"A", "B", "A", "A"});
  EXPECT_EQ(DeduplicateNumbers(t, host), 2);
  EXPECT_EQ(host.reporter.boxes.back().text, texts::DedupDone(2));
  EXPECT_EQ(host.reporter.boxes.back().caption, "提示");
  EXPECT_EQ(host.reporter.boxes.back().icon, BoxIcon::Information);
  EXPECT_TRUE(host.enabled);
  EXPECT_EQ(host.updating, 0);

  EXPECT_EQ(DeduplicateNumbers(t, host), 0);
  EXPECT_EQ(host.reporter.boxes.back().text, texts::DedupDone(0));
}

}  // namespace
}  // namespace phoneloc
