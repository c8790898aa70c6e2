#include "core/base/Pkg.h"

#include <gtest/gtest.h>

namespace phoneloc {
namespace {

TEST(PkgTest, NamesMatchTrimmedAndWithoutAsciiCase) {
  Pkg p;
  p.SetValue("GETAREACODE", 1);
  p.SetValue(" getareacode ", 0);
  ASSERT_EQ(p.Count(), 1);
  EXPECT_EQ(p.Entries()[0].Name, "GETAREACODE");
  EXPECT_EQ(p.GetInt("GetAreaCode"), 0);
  EXPECT_EQ(p.GetInt("\tGETAREACODE"), 0);
  p.SetValue("手机", std::string("a"));
  p.SetValue("手机 ", std::string("b"));
  EXPECT_EQ(p.Count(), 2);
  EXPECT_EQ(p.GetStr("手机"), "b");
}

TEST(PkgTest, EntriesKeepTheirFirstOrder) {
  Pkg p;
  p.SetValue("b", 1);
  p.SetValue("a", 2);
  p.SetValue("B", 3);
  ASSERT_EQ(p.Count(), 2);
  EXPECT_EQ(p.Entries()[0].Name, "b");
  EXPECT_EQ(p.Entries()[1].Name, "a");
}

TEST(PkgTest, TypedReads) {
  Pkg p;
  EXPECT_TRUE(IsNull(p.GetValue("missing")));
  EXPECT_EQ(p.GetStr("missing"), "");
  EXPECT_EQ(p.GetInt("missing"), 0);
  p.SetValue("s12", std::string("12"));
  p.SetValue("abc", std::string("abc"));
  p.SetValue("hex", std::string("0x1"));
  p.SetValue("i", -5);
  p.SetValue("null", Value{});
  EXPECT_EQ(p.GetInt("s12"), 12);
  EXPECT_EQ(p.GetInt("abc"), 0);
  EXPECT_EQ(p.GetInt("hex"), 1);
  EXPECT_EQ(p.GetStr("i"), "-5");
  EXPECT_TRUE(IsNull(p.GetValue("null")));
  EXPECT_EQ(p.GetStr("null"), "");
}

}  // namespace
}  // namespace phoneloc
