// One number gets one answer whichever way it reaches the program: as an
// argument, on standard input, in a list file or through a batch, and
// whatever the encoding its list was copied in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/CliRunner.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

namespace phoneloc::cli {
namespace {

namespace fs = std::filesystem;
using Result = test::CliResult;

// The fields after the echoed number on the first line of a lookup's
// output, or of a batch's first row (after its captions).
std::string FieldsOfFirstAnswer(const std::string& out, bool batch) {
  std::size_t start = batch ? out.find('\n') + 1 : 0;
  const std::size_t end = out.find('\n', start);
  const std::string line = out.substr(start, end - start);
  return line.substr(line.find('\t'));
}

// Place names longer than a location column's 20 positions, as a data
// set imported from elsewhere may hold them.
class LongPlaceNamesTest : public test::CliTest {
 protected:
  void SetUp() override {
    test::MakeTestDatabase(dir_ / "Data.mdb",
                           {{"1380013", "新疆维吾尔自治区伊犁哈萨克", "伊犁哈萨克自治州直属县级行政单位", "0999",
                             "835000", "中国移动通信集团新疆有限公司伊犁分公司"}});
  }
};

TEST_F(LongPlaceNamesTest, EveryWayShowsTheSameFields) {
  // As the window's grid shows them: each cut to 20 positions.
  const std::string expected = "\t新疆维吾尔自治区伊犁\t伊犁哈萨克自治州直属\t0999\t835000\t中国移动通信集团新疆";
  struct Way {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    bool batch;
  };
  const std::vector<Way> ways = {
      {"lookup NUMBER", {"lookup", "13800138000"}, "", false},
      {"lookup < list", {"lookup"}, "13800138000\n", false},
      {"batch - (all columns)", {"batch", "--all", "-"}, "13800138000\n", true},
  };
  for (const Way& w : ways) {
    SCOPED_TRACE(w.what);
    const Result r = Run(w.args, w.input);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(FieldsOfFirstAnswer(r.out, w.batch), expected);
  }
  // A fixed-line number of the same area code, and through both lookups.
  const std::string landline = "\t新疆维吾尔自治区伊犁\t伊犁哈萨克自治州直属\t0999\t835000\t固话号码";
  EXPECT_EQ(FieldsOfFirstAnswer(Run({"lookup", "0999-8123456"}).out, false), landline);
  EXPECT_EQ(FieldsOfFirstAnswer(Run({"lookup"}, "0999-8123456\n").out, false), landline);
}

// Lists copied from web pages separate the digits with no-break spaces:
// valid UTF-8 which, holding no Chinese character, was taken for GBK.
class NoBreakSpacesTest : public test::CliTest {};

TEST_F(NoBreakSpacesTest, ALineOfNumberCharactersIsUtf8) {
  struct Case {
    const char* what;
    std::string line;
    std::string fields;  // of the answer, after the echoed line
  };
  const std::string beijing = "\t北京\t北京\t010\t100000\t中国移动";
  const std::vector<Case> cases = {
      {"between the digits",
       "138\xC2\xA0"
       "0013\xC2\xA0"
       "8000",
       beijing},
      {"before and after",
       "\xC2\xA0"
       "13800138000\xC2\xA0",
       beijing},
      {"beside a dash",
       "138-0013\xC2\xA0"
       "8000",
       beijing},
      {"after brackets",
       "(010)\xC2\xA0"
       "12345678",
       "\t北京\t北京\t010\t100000\t固话号码"},
  };
  const fs::path list = dir_ / "list.txt";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Standard input line by line, a list file as a whole, and a list file
    // whose other lines are GBK (decided line by line).
    EXPECT_EQ(Run({"lookup"}, c.line + "\n").out, c.line + c.fields + "\n");
    test::WriteFile(list, c.line + "\r\n");
    Result r = Run({"batch", "--all", list.string()});
    EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), c.line + c.fields + "\n") << r.err;
    test::WriteFile(list, "\xB1\xB1\xBE\xA9\r\n" + c.line + "\r\n");  // 北京 in GBK
    r = Run({"batch", "--all", list.string()});
    EXPECT_NE(r.out.find("\n北京\t\t\t\t\t\n" + c.line + c.fields + "\n"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace phoneloc::cli
