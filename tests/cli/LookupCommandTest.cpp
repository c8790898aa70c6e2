#include "LookupCommand.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "Cli.h"
#include "TestPaths.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

namespace phoneloc::cli {
namespace {

struct Result {
  int code;
  std::string out, err;
};

class LookupCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { test::MakeTestDatabase(dir_ / "Data.mdb", test::SampleRows()); }
  Result Run(std::vector<std::string> args, const std::string& input = "") {
    std::istringstream in(input);
    std::ostringstream out, err;
    int code = cli::Run(args, Streams{in, out, err}, dir_.path());
    return {code, out.str(), err.str()};
  }
  test::TempDir dir_;
};

TEST_F(LookupCommandTest, PrintsOneTabSeparatedLinePerArgument) {
  Result r = Run({"lookup", "13800138000", "0519-1234567", "nope"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "13800138000\t北京\t北京\t010\t100000\t中国移动\n"
            "0519-1234567\t江苏\t常州\t0519\t213000\t固话号码\n"
            "nope\t\t\t\t\t\n");
}

TEST_F(LookupCommandTest, MissingPrefixGivesItsSegmentsCardType) {
  // The database has 1300000 (济南) but no other prefix of the segment 130.
  Result r = Run({"lookup", "13000001234", "13000011234", "+86 192 1234 5678", "19412345678"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "13000001234\t山东\t济南\t0531\t250000\t中国联通\n"
            "13000011234\t\t\t\t\t中国联通\n"
            "+86 192 1234 5678\t\t\t\t\t中国广电\n"
            "19412345678\t\t\t\t\t\n");
}

TEST_F(LookupCommandTest, AnImportedRowWinsOverTheSegment) {
  test::WriteFile(dir_ / "new.csv", "NUM,PROVINCE,CITY,AREACODE,POSTCODE,RUNCOMP\n1921234,江苏,南京,025,210000,中国移动\n");
  ASSERT_EQ(Run({"db", "import", (dir_ / "new.csv").string(), "-o", (dir_ / "Data.mdb").string()}).code, 0);
  EXPECT_EQ(Run({"lookup", "19212345678", "19212355678"}).out,
            "19212345678\t江苏\t南京\t025\t210000\t中国移动\n"
            "19212355678\t\t\t\t\t中国广电\n");
}

TEST_F(LookupCommandTest, ReadsStandardInputInAnyEncoding) {
  // GBK input: "138一0013一8000" with CR LF line ends, and an empty line.
  Result r = Run({"lookup"}, "138\xD2\xBB" "0013\xD2\xBB" "8000\r\n\r\n13912345678\r\n");
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "138一0013一8000\t北京\t北京\t010\t100000\t中国移动\n"
            "\t\t\t\t\t\n"
            "13912345678\t江苏\t常州\t0519\t213000\t中国移动\n");
}

TEST_F(LookupCommandTest, AnotherDatabaseAndFailures) {
  test::TempDir other;
  test::MakeTestDatabase(other / "x.db", {{"1380013", "上海", "上海", "021", "200000", "X"}});
  EXPECT_EQ(Run({"lookup", "--db", (other / "x.db").string(), "13800138000"}).out,
            "13800138000\t上海\t上海\t021\t200000\tX\n");

  Result missing = Run({"lookup", "--db", (other / "none.db").string(), "1"});
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(std::count(missing.err.begin(), missing.err.end(), '\n'), 1) << missing.err;
  EXPECT_NE(missing.err.find("none.db"), std::string::npos);

  EXPECT_EQ(Run({"lookup", "--bogus"}).code, 1);
  EXPECT_EQ(Run({"frobnicate"}).code, 1);
  Result help = Run({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("lookup"), std::string::npos);
}

TEST(LookupExecutableTest, RunsByPathBesideItsDatabase) {
  // The real program finds Data.mdb in its own folder.
  const std::string exe = std::string(PHONELOC_APP_DIR) + "/phoneloc-cli";
  test::TempDir dir;
  test::MakeTestDatabase(dir / "t.db", test::SampleRows());
  std::string cmd = exe + " lookup --db " + (dir / "t.db").string() + " 13800138000 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char buf[256] = {};
  std::string out;
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  EXPECT_EQ(pclose(p), 0);
  EXPECT_EQ(out, "13800138000\t北京\t北京\t010\t100000\t中国移动\n");
}

}  // namespace
}  // namespace phoneloc::cli
