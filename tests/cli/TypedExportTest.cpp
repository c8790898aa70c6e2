// Numbers and dates copied from a workbook come out of a workbook export as
// numbers and dates again, and only they: the number column, the location
// and check columns stay text. The workbooks are made by Python's openpyxl
// and xlwt, the exports read back by openpyxl and xlrd and computed by
// LibreOffice where it is installed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "TestPaths.h"
#include "support/CliRunner.h"

namespace phoneloc::cli {
namespace {

std::string Python(const std::string& args) {
  const std::string cmd = "/usr/bin/python3 '" PHONELOC_FIXTURES_DIR "/../cli/typed_cells.py' " + args;
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return "cannot run " + cmd;
  std::string out;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  const int status = ::pclose(p);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) out += "[failed: " + cmd + "]";
  return out;
}

std::string Quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// typed_cells.py's rows after the batch: the amounts and dates typed, the
// number (a number cell in the input) and 0713 text, the added columns text.
constexpr char kTyped[] =
    "s:序号\ts:手机\ts:金额\ts:日期\ts:备注\ts:归属地省份\ts:归属地城市\ts:号码检查\n"
    "n:1\ts:13800138000\tn:1234.5\td:2024-05-01\ts:0713\ts:北京\ts:北京\ts:手机\n"
    "n:2\ts:13912345678\tn:0.1\td:2024-05-01 08:30:15\ts:12\ts:江苏\ts:常州\ts:手机\n"
    "n:3\ts:13000000000\tn:-7.25\td:1900-01-15\ts:abc\ts:山东\ts:济南\ts:手机\n"
    "sum:1227.35\n";

struct Case {
  const char* input;
  const char* output;
};

class TypedExportTest : public test::CliTest, public ::testing::WithParamInterface<Case> {};

TEST_P(TypedExportTest, NumbersAndDatesStayTyped) {
  const std::filesystem::path in = dir_ / (std::string("book.") + GetParam().input);
  const std::filesystem::path out = dir_ / (std::string("result.") + GetParam().output);
  ASSERT_EQ(Python("make " + Quoted(in)), "");
  const test::CliResult r = Run({"batch", "--check", in.string(), "-o", out.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Python("read " + Quoted(out)), kTyped);
}

INSTANTIATE_TEST_SUITE_P(Workbooks, TypedExportTest,
                         ::testing::Values(Case{"xlsx", "xlsx"}, Case{"xlsx", "xls"}, Case{"xls", "xlsx"},
                                           Case{"xls", "xls"}),
                         [](const auto& info) { return std::string(info.param.input) + "To" + info.param.output; });

class TypedExportCalcTest : public test::CliTest, public ::testing::WithParamInterface<const char*> {};

// What the user does with the file: a SUM under the amounts, computed by
// another spreadsheet program than the ones the readers imitate.
TEST_P(TypedExportCalcTest, LibreOfficeSumsTheAmounts) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "LibreOffice is not installed";
  const std::filesystem::path in = dir_ / "book.xlsx";
  const std::filesystem::path out = dir_ / (std::string("result.") + GetParam());
  ASSERT_EQ(Python("make " + Quoted(in)), "");
  const test::CliResult r = Run({"batch", in.string(), "-o", out.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Python("calc " + Quoted(out) + " " + Quoted(dir_ / "profile")), "date:2024-05-01\nsum:1227.35\n");
}

INSTANTIATE_TEST_SUITE_P(Workbooks, TypedExportCalcTest, ::testing::Values("xlsx", "xls"));

// A text list has nothing typed: its exports are as they always were, every
// cell text, digits and all.
class TextListExportTest : public test::CliTest {};

TEST_F(TextListExportTest, EveryCellStaysText) {
  test::WriteFile(dir_ / "list.txt", "序号\n13800138000\n1234.5\n2024-05-01\n");
  const std::filesystem::path out = dir_ / "result.xlsx";
  const test::CliResult r = Run({"batch", (dir_ / "list.txt").string(), "-o", out.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string read = Python("read " + Quoted(out));
  EXPECT_EQ(read.find("n:"), std::string::npos) << read;
  EXPECT_EQ(read.find("d:"), std::string::npos) << read;
}

}  // namespace
}  // namespace phoneloc::cli
