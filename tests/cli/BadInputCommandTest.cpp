// The same bad inputs on the command line: exit code 2, nothing on standard
// output, one line on standard error, one entry in the error log, and an
// existing output file left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "cli/Cli.h"
#include "support/BadInputs.h"
#include "support/Confined.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

namespace phoneloc::cli {
namespace {

namespace fs = std::filesystem;

struct Result {
  int code = -1;
  std::string out, err;
};

class BadInputCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { test::MakeTestDatabase(dir_ / "Data.mdb", test::SampleRows()); }
  Result Run(std::vector<std::string> args) {
    std::istringstream in;
    std::ostringstream out, err;
    int code = cli::Run(args, Streams{in, out, err}, dir_.path());
    return {code, out.str(), err.str()};
  }
  test::TempDir dir_;
};

TEST_F(BadInputCommandTest, EachIsRefusedOnOneLineAndChangesNothing) {
  const fs::path in = dir_ / "in";
  fs::create_directory(in);
  const std::vector<test::BadInput> inputs = test::MakeBadInputs(in);
  const fs::path out = in / "out.csv";
  test::WriteFile(out, "the previous export\r\n");
  test::OpenToEveryone(dir_.path());
  test::OpenToEveryone(in);
  const fs::path log = dir_ / "ErrorLog.txt";
  test::WriteFile(log, "");
  ::chmod(log.c_str(), 0666);
  const std::string files = test::Snapshot(in);

  for (const test::BadInput& bad : inputs) {
    SCOPED_TRACE(bad.what);
    const std::size_t entries = test::LogEntries(log);
    const std::vector<std::string> args{"batch", bad.path.string(), "-o", out.string()};
    Result r;
    if (bad.unreadable) {
      // Code, then standard error, from a child that is not root.
      std::string packed = test::RunConfined(test::Confinement::Unprivileged(), [&] {
        Result c = Run(args);
        return std::to_string(c.code) + "\n" + c.out + "\x1f" + c.err;
      });
      std::size_t nl = packed.find('\n'), sep = packed.find('\x1f');
      ASSERT_TRUE(nl != std::string::npos && sep != std::string::npos) << packed;
      r = {std::stoi(packed.substr(0, nl)), packed.substr(nl + 1, sep - nl - 1), packed.substr(sep + 1)};
    } else {
      r = Run(args);
    }
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("错误: 无法读取文件：" + bad.path.string() + " ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(bad.reason), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
    EXPECT_EQ(test::LogEntries(log), entries + 1);
    EXPECT_EQ(test::Snapshot(in), files);
  }
}

TEST_F(BadInputCommandTest, LineOfAnyLength) {
  const fs::path file = dir_ / "long.txt";
  {
    std::string blanks(1 << 20, ' ');
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("0519-88888888", f);
    for (int i = 0; i < 200; ++i) std::fwrite(blanks.data(), 1, blanks.size(), f);
    ASSERT_EQ(std::fclose(f), 0);
  }
  Result r = Run({"batch", file.string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "手机\t归属地省份\t归属地城市\n0519-88888888" + std::string(87, ' ') + "\t江苏\t常州\n");
  EXPECT_EQ(r.err, "提示: 处理完成！共有数据1行\n");
}

}  // namespace
}  // namespace phoneloc::cli
