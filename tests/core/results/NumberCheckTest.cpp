// The number check: the value each kind of input gets, in the forms people
// write numbers in, and the column, counts and filter built on it.
#include <gtest/gtest.h>

#include <memory>

#include "core/lookup/NumberCheck.h"
#include "core/results/Dedup.h"
#include "core/results/RowFilter.h"
#include "core/results/Statistics.h"
#include "support/FakeHost.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

namespace phoneloc {
namespace {

struct CheckCase {
  const char* input;
  const char* check;
};

// The sample database knows the prefixes 1380013, 1391234, 1300000, 1890755,
// 1330755 and the area codes 010, 0519, 0531, 0755.
constexpr CheckCase kCases[] = {
    {"13800138000", "手机"},
    {"１３８００１３８０００", "手机"},  // full-width digits
    {"+86 138-0013-8000", "手机"},       // country code, dashes
    {"(138)0013 8000", "手机"},          // brackets and blanks
    {"0086 13800138000", "手机"},
    {"17951 13800138000", "手机"},  // a carrier's call prefix
    {"\xE2\x80\x8B"
     "13800138000\t",
     "手机"},                      // zero-width space, tab
    {"19912345678", "手机"},       // segment in use, prefix not in the database
    {"1400123456789", "手机"},     // a 13-digit machine-to-machine number
    {"1380013800", "位数不对"},    // a digit short
    {"138001380001", "位数不对"},  // a digit too many
    {"1391234", "位数不对"},
    {"14212345678", "号段不存在"},  // 142 was never given out
    {"16012345678", "号段不存在"},
    {"12345678901", "号段不存在"},
    {"0755-12345678", "固话"},
    {"0755 1234567", "固话"},              // seven digits after a four-digit code
    {"（0519）８８８８８８８８", "固话"},  // full-width brackets and digits
    {"010-12345678", "固话"},
    {"+86 10 1234 5678", "固话"},  // trunk zero put back after +86
    {"+86-755-12345678", "固话"},
    {"010-1234567", "位数不对"},  // a three-digit code needs eight
    {"0755-123456789", "位数不对"},
    {"0755-123456", "位数不对"},
    {"0755", "位数不对"},
    {"0999-1234567", "无效"},  // an area code the database lacks
    {"4008001234", "服务号码"},
    {"400-800-1234", "服务号码"},
    {"800 810 8888", "服务号码"},
    {"95588", "服务号码"},
    {"96111", "服务号码"},
    {"10086", "服务号码"},
    {"12345", "服务号码"},
    {"110", "服务号码"},
    {"400800123", "无效"},  // a 400 number a digit short
    {"9558", "无效"},
    {"", "无效"},
    {"   ", "无效"},
    {"abc", "无效"},
    {"1380013800a", "无效"},
    {"+", "无效"},
};

class NumberCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core_ = test::OpenSampleCore(dir_.path(), host_.reporter);
    ASSERT_TRUE(core_);
  }
  void RunMemo(const std::string& memo, bool check) {
    core_->AppParams().SetValue("GETNUMCHECK", check ? 1 : 0);
    host_.memo = memo;
    ASSERT_EQ(RunBatch(*core_, table_, host_, ""), BatchOutcome::Done);
  }
  test::TempDir dir_;
  test::FakeHost host_;
  std::unique_ptr<AppCore> core_;
  ResultTable table_;
};

TEST_F(NumberCheckTest, EachInputGetsItsValue) {
  for (const CheckCase& c : kCases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(NumberCheckCaption(CheckNumber(core_->Locations(), c.input)), c.check);
  }
}

TEST_F(NumberCheckTest, ClosedTableKnowsOnlyTheSegments) {
  const LocationTable closed;
  EXPECT_EQ(CheckNumber(closed, "13800138000"), NumberCheck::Mobile);
  EXPECT_EQ(CheckNumber(closed, "14212345678"), NumberCheck::NoSegment);
  EXPECT_EQ(CheckNumber(closed, "0755-12345678"), NumberCheck::Invalid);
}

TEST_F(NumberCheckTest, CaptionsGoBothWays) {
  for (int i = 0; i < kNumberCheckCount; ++i) {
    const auto check = static_cast<NumberCheck>(i);
    EXPECT_EQ(NumberCheckOf(NumberCheckCaption(check)), check);
  }
  EXPECT_FALSE(NumberCheckOf("手机号码").has_value());
}

TEST_F(NumberCheckTest, ColumnOnlyWhenSwitchedOnAndLast) {
  RunMemo("13800138000\r\n", false);
  EXPECT_EQ(table_.FieldIndex("NUMCHECK"), -1);
  EXPECT_FALSE(table_.HasCheck());
  core_->AppParams().SetValue("GETRUNCOMP", 1);
  RunMemo("13800138000\r\n", true);
  ASSERT_EQ(table_.Fields().size(), 5u);
  EXPECT_EQ(table_.Fields().back().Name, "NUMCHECK");
  EXPECT_EQ(table_.Fields().back().Label, "号码检查");
  EXPECT_EQ(table_.Fields()[3].Name, "RUNCOMP");
  EXPECT_EQ(table_.Value(0, 4), "手机");
}

TEST_F(NumberCheckTest, ColumnFollowsTheRowsThroughDeduplication) {
  std::string memo;
  for (const CheckCase& c : kCases) memo += std::string(c.input) + "\r\n";
  RunMemo(memo, true);
  ASSERT_EQ(table_.RowCount(), std::size(kCases));
  const int col = table_.FieldIndex("NUMCHECK");
  for (std::size_t r = 0; r < std::size(kCases); ++r)
    EXPECT_EQ(table_.Value(r, col), kCases[r].check) << kCases[r].input;

  // Removing rows keeps each row's value with it.
  std::vector<bool> remove(table_.RowCount(), false);
  for (std::size_t r = 0; r < remove.size(); r += 2) remove[r] = true;
  table_.RemoveRows(remove);
  for (std::size_t r = 0; r < table_.RowCount(); ++r)
    EXPECT_EQ(table_.Value(r, col), kCases[2 * r + 1].check) << kCases[2 * r + 1].input;
}

TEST_F(NumberCheckTest, StatisticsCountAndFilterSelectByValue) {
  RunMemo("13800138000\r\n0755-12345678\r\n010-1234567\r\n95588\r\n14212345678\r\nabc\r\n19912345678\r\n", true);
  const TableStatistics s = CountTable(table_);
  ASSERT_TRUE(s.HasChecks);
  std::vector<std::pair<std::string, std::size_t>> counts;
  for (const ValueCount& v : s.Checks) counts.emplace_back(v.Value, v.Count);
  EXPECT_EQ(counts, (std::vector<std::pair<std::string, std::size_t>>{
                        {"手机", 2}, {"固话", 1}, {"服务号码", 1}, {"位数不对", 1}, {"号段不存在", 1}, {"无效", 1}}));
  const std::string text = FormatStatistics(s);
  ASSERT_NE(text.find("号码检查\n"), std::string::npos) << text;
  EXPECT_NE(text.find("号段不存在"), std::string::npos);

  // "手机 and 固话": the rows that can be called.
  RowFilter f;
  f.SetChecks({NumberCheck::Landline, NumberCheck::Mobile});
  EXPECT_TRUE(f.IsActive());
  EXPECT_EQ(FilterRows(table_, f), (std::vector<std::uint32_t>{0, 1, 6}));
  EXPECT_TRUE(f.Matches(table_, 1));
  EXPECT_FALSE(f.Matches(table_, 2));
  // Together with a location: only the rows that pass both.
  f.SetLocation(LocField::Province, "北京");
  EXPECT_EQ(FilterRows(table_, f), (std::vector<std::uint32_t>{0}));
  f.Clear();
  EXPECT_FALSE(f.IsActive());
  // The typed text finds the column's values too.
  f.SetText("位数");
  EXPECT_EQ(FilterRows(table_, f), (std::vector<std::uint32_t>{2}));

  // Without the column the statistics say nothing of it, and a check
  // filter keeps no row.
  RunMemo("13800138000\r\n", false);
  EXPECT_FALSE(CountTable(table_).HasChecks);
  EXPECT_EQ(FormatStatistics(CountTable(table_)).find("号码检查"), std::string::npos);
  f.SetChecks({NumberCheck::Mobile});
  EXPECT_TRUE(FilterRows(table_, f).empty());
}

}  // namespace
}  // namespace phoneloc
