// Counting the result table and choosing the rows the grid shows, over a
// small batch with known content: mobile numbers of three provinces, two
// fixed-line numbers, one number known only by its segment and one that is
// not found.
#include <gtest/gtest.h>

#include <memory>

#include "core/results/RowFilter.h"
#include "core/results/Statistics.h"
#include "core/lookup/Segments.h"
#include "support/FakeHost.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

namespace phoneloc {
namespace {

// Rows 0-8 of the batch below.
constexpr const char* kNumbers[] = {
    "13800138000",    // 0 北京 北京 中国移动
    "13800138001",    // 1 北京 北京 中国移动
    "13912345678",    // 2 江苏 常州 中国移动
    "18907551234",    // 3 广东 深圳 中国电信
    "13307551234",    // 4 广东 东莞 中国电信
    "0755-88888888",  // 5 广东 深圳 固话号码
    "010-12345678",   // 6 北京 北京 固话号码
    "abc",            // 7 not found
    "19999999999",    // 8 only its segment known: 中国电信
};

class StatisticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core_ = test::OpenSampleCore(dir_.path(), host_.reporter);
    ASSERT_TRUE(core_);
    Run(false);
  }
  // With the optional columns on or off: the counts must not depend on them.
  void Run(bool allColumns) {
    for (const char* key : {"GETAREACODE", "GETPOSTCODE", "GETRUNCOMP"})
      core_->AppParams().SetValue(key, allColumns ? 1 : 0);
    host_.memo.clear();
    for (const char* n : kNumbers) host_.memo += std::string(n) + "\r\n";
    ASSERT_EQ(RunBatch(*core_, table_, host_, ""), BatchOutcome::Done);
    ASSERT_EQ(table_.RowCount(), std::size(kNumbers));
  }
  std::vector<std::uint32_t> Rows(const RowFilter& f, std::vector<std::uint32_t> order = {}) {
    return FilterRows(table_, f, order);
  }

  test::TempDir dir_;
  test::FakeHost host_;
  std::unique_ptr<AppCore> core_;
  ResultTable table_;
};

using Counts = std::vector<std::pair<std::string, std::size_t>>;
Counts Pairs(const std::vector<ValueCount>& list) {
  Counts out;
  for (const auto& v : list) out.emplace_back(v.Value, v.Count);
  return out;
}

TEST_F(StatisticsTest, CountsRowsByKindAndByLocation) {
  for (bool allColumns : {false, true}) {
    SCOPED_TRACE(allColumns ? "all columns" : "province and city only");
    Run(allColumns);
    const TableStatistics s = CountTable(table_);
    EXPECT_EQ(s.Rows, 9u);
    EXPECT_EQ(s.Mobile, 5u);
    EXPECT_EQ(s.Landline, 2u);
    EXPECT_EQ(s.CardTypeOnly, 1u);
    EXPECT_EQ(s.NotFound, 1u);
    EXPECT_EQ(s.Found(), 7u);
    EXPECT_EQ(s.WithCardType(), 8u);
    // Largest first; equal counts by their UTF-8 bytes. The segment's row
    // has a card type but no place.
    EXPECT_EQ(Pairs(s.Provinces), (Counts{{"北京", 3}, {"广东", 3}, {"江苏", 1}}));
    EXPECT_EQ(Pairs(s.Cities), (Counts{{"北京", 3}, {"深圳", 2}, {"东莞", 1}, {"常州", 1}}));
    EXPECT_EQ(Pairs(s.CardTypes), (Counts{{"中国电信", 3}, {"中国移动", 3}, {"固话号码", 2}}));
  }
}

TEST_F(StatisticsTest, CountsFollowRemovedRowsAndEmptyTables) {
  std::vector<bool> remove(table_.RowCount(), false);
  remove[0] = remove[5] = remove[7] = true;
  table_.RemoveRows(remove);
  const TableStatistics s = CountTable(table_);
  EXPECT_EQ(s.Rows, 6u);
  EXPECT_EQ(s.Mobile, 4u);
  EXPECT_EQ(s.Landline, 1u);
  EXPECT_EQ(s.CardTypeOnly, 1u);
  EXPECT_EQ(s.NotFound, 0u);
  EXPECT_EQ(Pairs(s.Provinces), (Counts{{"北京", 2}, {"广东", 2}, {"江苏", 1}}));

  ResultTable empty;
  empty.AddInputField("COL1", "手机", 200);
  empty.Open(nullptr);
  const TableStatistics e = CountTable(empty);
  EXPECT_EQ(e.Rows, 0u);
  EXPECT_TRUE(e.Provinces.empty() && e.Cities.empty() && e.CardTypes.empty());
  // Rows without a location table count as not found; a segment needs none.
  empty.AppendRow("13800138000", NumberMatch::Row(3, false));
  empty.AppendRow("19212345678", NumberMatch::Segment(FindSegment("19212345678")));
  const TableStatistics one = CountTable(empty);
  EXPECT_EQ(one.NotFound, 1u);
  EXPECT_EQ(one.CardTypeOnly, 1u);
  EXPECT_EQ(Pairs(one.CardTypes), (Counts{{"中国广电", 1}}));
}

TEST_F(StatisticsTest, SharesAndTheTextTable) {
  struct Case {
    std::size_t count, total;
    const char* share;
  } cases[] = {{0, 0, "0.0%"}, {1, 3, "33.3%"}, {2, 3, "66.7%"}, {1, 8, "12.5%"}, {7, 7, "100.0%"}, {1, 2000, "0.1%"}, {1, 2001, "0.0%"}};
  for (const auto& c : cases) EXPECT_EQ(SharePercent(c.count, c.total), c.share) << c.count << "/" << c.total;

  const std::string text = FormatStatistics(CountTable(table_), 2);
  EXPECT_NE(text.find("  总行数                           9   100.0%\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  固话号码                         2    22.2%\n  仅知卡类型                       1    11.1%\n"
                      "  未查到                           1    11.1%\n"),
            std::string::npos)
      << text;
  // Places count the found rows, card types also the segment's row.
  EXPECT_NE(text.find("按省份\n  北京                             3    42.9%\n"), std::string::npos) << text;
  EXPECT_NE(text.find("按卡类型\n  中国电信                         3    37.5%\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  固话号码                         2    25.0%\n"), std::string::npos) << text;
  // Only the two largest cities.
  EXPECT_NE(text.find("城市（前2）\n  北京"), std::string::npos) << text;
  EXPECT_EQ(text.find("东莞"), std::string::npos) << text;
}

TEST_F(StatisticsTest, LocationMatchesNarrowTheRows) {
  using R = std::vector<std::uint32_t>;
  RowFilter f;
  EXPECT_FALSE(f.IsActive());
  EXPECT_EQ(Rows(f), (R{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  f.SetLocation(LocField::Province, "广东");
  EXPECT_TRUE(f.IsActive());
  EXPECT_EQ(Rows(f), (R{3, 4, 5}));
  f.SetLocation(LocField::RunComp, "中国电信");
  EXPECT_EQ(Rows(f), (R{3, 4}));
  // A second province replaces the first.
  f.SetLocation(LocField::Province, "北京");
  EXPECT_EQ(f.Locations().size(), 2u);
  EXPECT_EQ(Rows(f), R{});
  f.RemoveLocation(LocField::RunComp);
  EXPECT_EQ(Rows(f), (R{0, 1, 6}));
  f.SetLocation(LocField::RunComp, "固话号码");
  EXPECT_EQ(Rows(f), (R{6}));
  f.Clear();
  // The card type takes in the number known only by its segment.
  f.SetLocation(LocField::RunComp, "中国电信");
  EXPECT_EQ(Rows(f), (R{3, 4, 8}));
  EXPECT_TRUE(f.Matches(table_, 8));
  f.Clear();
  f.SetLocation(LocField::City, "深圳");
  EXPECT_EQ(Rows(f), (R{3, 5}));
  // The order given is kept, and rows outside the table are left out.
  EXPECT_EQ(Rows(f, {8, 5, 4, 3, 99}), (R{5, 3}));
  // An empty value never matches a row that was not found, nor a place
  // of the row known only by its segment.
  f.SetLocation(LocField::City, "");
  EXPECT_EQ(Rows(f), R{});
  f.SetLocation(LocField::RunComp, "中国电信");
  EXPECT_EQ(Rows(f), R{});
  for (std::size_t r = 0; r < table_.RowCount(); ++r) EXPECT_FALSE(f.Matches(table_, r));
}

TEST_F(StatisticsTest, TextMatchesAnyColumn) {
  Run(true);
  using R = std::vector<std::uint32_t>;
  struct Case {
    const char* text;
    R rows;
  } cases[] = {
      {"abc", {7}},
      {"ABC", {7}},                   // ASCII letters in either case
      {" aBc\t", {7}},                // surrounding blanks do not count
      {"0755", {3, 4, 5}},            // input and area code columns
      {"深圳", {3, 5}},               // a location column
      {"常", {2}},                    // part of a UTF-8 text
      {"移动", {0, 1, 2}},            // the card type column
      {"固话", {5, 6}},
      {"电信", {3, 4, 8}},           // the segment's card type
      {"100000", {0, 1, 6}},          // postal code
      {"-", {5, 6}},
      {"x", {}},
      {"", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const auto& c : cases) {
    RowFilter f;
    f.SetText(c.text);
    EXPECT_EQ(f.IsActive(), !f.Text().empty());
    EXPECT_EQ(Rows(f), c.rows) << c.text;
    for (std::size_t r = 0; r < table_.RowCount(); ++r)
      EXPECT_EQ(f.Matches(table_, r), std::find(c.rows.begin(), c.rows.end(), r) != c.rows.end()) << c.text << " row " << r;
  }
  // Text and location together.
  RowFilter f;
  f.SetText("0755");
  f.SetLocation(LocField::RunComp, "固话号码");
  EXPECT_EQ(Rows(f), (R{5}));
}

TEST_F(StatisticsTest, TextOnlyInColumnsTheTableShows) {
  // Without the card type column, "移动" is in no column.
  RowFilter f;
  f.SetText("移动");
  EXPECT_EQ(Rows(f), std::vector<std::uint32_t>{});
}

TEST(ContainsFoldedTest, FindsPartsIgnoringAsciiCase) {
  struct Case {
    const char* text;
    const char* part;
    bool found;
  } cases[] = {
      {"", "", true},         {"abc", "", true},       {"", "a", false},        {"ABC", "abc", true},
      {"xAbC", "bc", true},   {"ab", "abc", false},    {"aab", "ab", true},     {"13800", "800", true},
      {"北京市", "京", true}, {"北京", "京市", false}, {"ÄBC", "äbc", false},  // only ASCII folds
      {"a[b", "[b", true},    {"A@", "`", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ContainsFolded(c.text, c.part), c.found) << c.text << " / " << c.part;
}

}  // namespace
}  // namespace phoneloc
