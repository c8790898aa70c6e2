#include "lookup/LookupNumber.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "support/TestDb.h"

namespace phoneloc {
namespace {

class LookupNumberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto rows = test::SampleRows();
    rows.push_back({"7551234", "X", "Y", "", "", ""});
    rows.push_back({"abcdefg", "字母", "字母", "", "", ""});
    rows.push_back({"1999999123", "too", "long", "", "", ""});
    test::MakeTestDatabase(dir_ / "Data.mdb", rows);
    DBConnection c;
    c.Open(dir_ / "Data.mdb");
    table_.Assign(ResultSet::Run(c.Handle(), "select * from T_L_MOBILEDB"));
  }
  // "city/landline" or "" when not found.
  std::string Find(std::string_view text) {
    bool landline = true;
    std::int32_t row = LookupNumber(table_, text, landline);
    if (row < 0) {
      EXPECT_FALSE(landline) << text;
      return "";
    }
    return std::string(table_.Field(row, LocField::City)) + (landline ? "/fixed" : "/mobile");
  }
  test::TempDir dir_;
  LocationTable table_;
};

TEST_F(LookupNumberTest, WorkedExamples) {
  struct Case {
    const char* input;
    const char* want;
  } cases[] = {
      {" 138-0013-8000 ", "北京/mobile"},
      {"+86 138 0013 8000", "北京/mobile"},
      {"8613800138000", "北京/mobile"},
      {"138一0013一8000", "北京/mobile"},
      {"13800000000", ""},            // prefix missing, begins with 1: no area-code search
      {"0755-12345678", "深圳/fixed"},  // the first 0755 row in table order
      {"010-12345678", "北京/fixed"},   // 0101 fails, 010 found
      {"86 0755 1234567", "深圳/fixed"},
      {"86-755-1234567", "Y/mobile"},  // 7551234 is in this table as a NUM
      {"0086 13800138000", ""},
      {"123456", ""},
      {"", ""},
      {"1380013", "北京/mobile"},          // seven characters, no subscriber digits
      {"1380013abc", "北京/mobile"},       // only the first seven count
      {"+8613800138000", "北京/mobile"},
      {"13+8600138000", ""},               // "+86" removed anywhere: 1300138000 -> 1300138
      {"138+8600138000", "北京/mobile"},   // -> 13800138000
      {"8686138001380", ""},               // only one leading 86 is dropped
      {"+8-613800138000", "北京/mobile"},  // "-" goes before "+86" is looked for
      {"138\t00138000", ""},               // a tab inside prevents the match
      {"1380013\t0", "北京/mobile"},       // after the prefix it is ignored
      {"１３８00138000", ""},              // full-width digits are not digits
      {"ABCDEFG", "字母/mobile"},          // the search ignores ASCII case
      {"19999991234", ""},                 // a NUM longer than seven never matches
      {"\t0519 8888 8888\r", "常州/fixed"},
  };
  for (const auto& c : cases) EXPECT_EQ(Find(c.input), c.want) << "input: " << c.input;
}

TEST_F(LookupNumberTest, PlusEightySixRemovalIsLeftToRightWithoutRescan) {
  std::string buf;
  EXPECT_EQ(CleanNumber("++8686", buf), "");  // "+" "+86" "86" -> "+86" -> "86" -> ""
  EXPECT_EQ(CleanNumber("8686", buf), "86");
  EXPECT_EQ(CleanNumber(" 1 3 8 ", buf), "138");
  EXPECT_EQ(CleanNumber("+-8-6-1", buf), "1");
}

TEST(LocationTableTest, LookupsOnAnEmptyTableFindNothing) {
  LocationTable t;
  bool landline;
  t.Assign(ResultSet{});
  EXPECT_EQ(LookupNumber(t, "13800138000", landline), -1);
  EXPECT_EQ(LookupNumber(t, "075512345678", landline), -1);
}

}  // namespace
}  // namespace phoneloc
