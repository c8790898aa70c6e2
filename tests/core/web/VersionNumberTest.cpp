#include "core/web/VersionNumber.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace phoneloc {
namespace {

struct VersionCase {
  std::string body;
  std::int32_t expected;
};

TEST(VersionNumberTest, ReadsTheVersionPageByItsRule) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const std::vector<VersionCase> cases = {
      {"22", 22},
      {"21", 21},
      {"0022", 22},
      {"  22", 22},
      {"+22", 22},
      {"  -5", -5},
      {"$16", 22},
      {"$fF", 255},
      {"x16", 22},
      {"X16", 22},
      {"0x16", 22},
      {"0X1f", 31},
      {"-$10", -16},
      {"2147483647", kMax},
      {"-2147483648", kMin},
      {"$7FFFFFFF", kMax},
      {"-$80000000", kMin},
      // Everything else reads as 0.
      {"22\r\n", 0},
      {"22\n", 0},
      {"22 ", 0},
      {"\t22", 0},
      {"\r\n22", 0},
      {"- 5", 0},
      {"2 2", 0},
      {"", 0},
      {"   ", 0},
      {"+", 0},
      {"$", 0},
      {"0x", 0},
      {"$g", 0},
      {"00x16", 0},
      {"1e3", 0},
      {"22.0", 0},
      {"<html>404</html>", 0},
      {std::string("22\0", 3), 0},
      {"2147483648", 0},
      {"-2147483649", 0},
      {"$80000000", 0},
      {"99999999999999999999", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("body \"" + c.body + "\"");
    EXPECT_EQ(ReadVersionNumber(c.body), c.expected);
  }
}

TEST(VersionNumberTest, TheRunningVersionIs21AndNamesItsSection) {
  EXPECT_EQ(kVersionNumber, 21);
  EXPECT_EQ(VersionSection(), "21");
}

}  // namespace
}  // namespace phoneloc
