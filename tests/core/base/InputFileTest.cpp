#include "core/base/InputFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/TempDir.h"

namespace phoneloc {
namespace {

// The size measured when a file was opened is only a hint: a file that grew
// since is read to its end, and the limit holds for what is really there.
TEST(InputFileTest, ReadToEndReadsPastTheMeasuredSizeUpToTheLimit) {
  struct Case {
    std::size_t bytes;
    std::uint64_t hint, max;
    bool tooBig;
  };
  const Case cases[] = {
      {6, 6, 6, false},          {6, 2, 100, false},        {6, 2, 5, true},
      {6, 6, 5, true},           {0, 0, UINT64_MAX, false}, {200000, 10, UINT64_MAX, false},
      {200000, 0, 199999, true},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " bytes, hint " + std::to_string(c.hint) + ", limit " +
                 std::to_string(c.max));
    std::string content(c.bytes, 'x');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
    test::WriteFile(dir / "f", content);
    InputFile f(dir / "f");
    try {
      const std::string got = ReadToEnd(f.Fd(), dir / "f", c.hint, c.max);
      EXPECT_FALSE(c.tooBig);
      EXPECT_EQ(got, content);
    } catch (const InputFileError& e) {
      EXPECT_TRUE(c.tooBig) << e.what();
      EXPECT_EQ(e.Kind(), InputFailure::TooBig);
    }
  }
}

}  // namespace
}  // namespace phoneloc
