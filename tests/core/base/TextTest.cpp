#include "core/base/Text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/base/Func.h"

namespace phoneloc {
namespace {

TEST(TextTest, TrimRemovesControlCharactersAndBlanksOnly) {
  EXPECT_EQ(TrimCtl(" \t\r\n 138 \x01"), "138");
  EXPECT_EQ(TrimCtl("\xE3\x80\x80" "138"), "\xE3\x80\x80" "138");  // full-width blank stays
  EXPECT_EQ(TrimCtl("   "), "");
}

TEST(TextTest, PositionsCountChineseAsTwo) {
  EXPECT_EQ(Positions(""), 0u);
  EXPECT_EQ(Positions("abc"), 3u);
  EXPECT_EQ(Positions("手机"), 4u);
  EXPECT_EQ(Positions("a手b"), 4u);
}

TEST(TextTest, CutNeverSplitsACharacter) {
  struct Case {
    const char* text;
    std::size_t max;
    const char* want;
  } cases[] = {
      {"13800138000", 7, "1380013"},
      {"手机号码", 5, "手机"},
      {"手机号码", 4, "手机"},
      {"a手机", 2, "a"},
      {"abc", 10, "abc"},
      {"手", 1, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(CutPositions(c.text, c.max), c.want) << c.text << " " << c.max;
}

TEST(TextTest, GroupedCountPutsACommaBetweenGroupsOfThree) {
  const struct {
    std::int64_t n;
    const char* text;
  } cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {12345, "12,345"},
      {999999, "999,999"},
      {1000000, "1,000,000"},
      {-1234, "-1,234"},
      {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
  };
  for (const auto& c : cases) EXPECT_EQ(GroupedCount(c.n), c.text) << c.n;
  EXPECT_EQ(GroupedCount(std::numeric_limits<std::uint64_t>::max()), "18,446,744,073,709,551,615");
  EXPECT_EQ(GroupedCount(std::size_t{100000}), "100,000");
  EXPECT_EQ(GroupedCount(65536), "65,536");
}

TEST(TextTest, SplitLinesOnCrLfAndCrLf) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(SplitLines(""), V{});
  EXPECT_EQ(SplitLines("a"), V{"a"});
  EXPECT_EQ(SplitLines("a\n"), V{"a"});
  EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), (V{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitLines("a\n\nb\r\n"), (V{"a", "", "b"}));
  EXPECT_EQ(SplitLines("\n"), V{""});
  EXPECT_EQ(SplitLines("a\n\r"), (V{"a", ""}));  // LF then a lone CR: two breaks
}

TEST(TextTest, ParseInt32FollowsTheSettingsRules) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  } cases[] = {
      {"12", true, 12},   {"-7", true, -7},       {"+3", true, 3},     {"0x1", true, 1},
      {"0X1f", true, 31}, {"$ff", true, 255},     {"-$10", true, -16}, {"$FFFFFFFF", true, -1},
      {"", false, 0},     {"abc", false, 0},      {"12a", false, 0},   {" 12", false, 0},
      {"0x", false, 0},   {"2147483648", false, 0}, {"-2147483648", true, INT32_MIN},
      {"1.5", false, 0},
  };
  for (const auto& c : cases) {
    std::int32_t v = 0;
    EXPECT_EQ(ParseInt32(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
}

TEST(FuncTest, NormalizeExtUppercasesAsciiAndTrims) {
  EXPECT_EQ(NormalizeExt(" .xlsx "), ".XLSX");
  EXPECT_EQ(NormalizeExt(".Txt"), ".TXT");
  EXPECT_EQ(NormalizeExt(""), "");
  EXPECT_EQ(NormalizeExt(".文件"), ".文件");
}

TEST(FuncTest, ExtensionIsTakenAfterTheLastSeparatorOnly) {
  EXPECT_EQ(ExtractExt("/home/u/list.Txt"), ".Txt");
  EXPECT_EQ(ExtractExt("/home/u.d/list"), "");
  EXPECT_EQ(ExtractExt("list.tar.xls"), ".xls");
  EXPECT_EQ(ExtractExt(""), "");
  EXPECT_EQ(ExtractBaseName("/home/u/客户名单.xlsx"), "客户名单");
  EXPECT_EQ(ExtractBaseName("/a.b/noext"), "noext");
  EXPECT_EQ(ExtractBaseName("a.txt.txt"), "a");
  EXPECT_EQ(ExtractBaseName("a.b.xls"), "a.b");
  EXPECT_EQ(ExtractBaseName("/x/.xls"), "");
}

}  // namespace
}  // namespace phoneloc
