// The same bad inputs on the command line: exit code 2, nothing on standard
// output, one line on standard error, one entry in the error log, and an
// existing output file left as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "support/BadInputs.h"
#include "support/CliRunner.h"
#include "support/Confined.h"
#include "support/TempDir.h"
#include "support/TestDb.h"
#include "support/Messages.h"

namespace phoneloc::cli {
namespace {

namespace fs = std::filesystem;

using Result = test::CliResult;

class BadInputCommandTest : public test::CliTest {};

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

// The batch reads a line of any length (the 200 MB case is the core's
// BadInputTest.LineOfAnyLength); here a line far longer than a read buffer
// comes out as one row cut to its first 100 positions.
TEST_F(BadInputCommandTest, LongLineIsOneRow) {
  const fs::path file = dir_ / "long.txt";
  test::WriteFile(file, "0519-88888888" + std::string(std::size_t{3} << 20, ' '));
  Result r = Run({"batch", file.string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "手机\t归属地省份\t归属地城市\n0519-88888888" + std::string(87, ' ') + "\t江苏\t常州\n");
  EXPECT_EQ(r.err, "提示: " + texts::ListDone(1) + "\n");
}

}  // namespace
}  // namespace phoneloc::cli
