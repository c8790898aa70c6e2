#include "core/base/ErrorLog.h"

#include <gtest/gtest.h>

#include <regex>
#include <system_error>

#include "support/TempDir.h"

namespace phoneloc {
namespace {

using test::ReadFile;
using test::TempDir;

TEST(ErrorLogTest, BlankMessagesWriteNothingAndCreateNoFile) {
  TempDir dir;
  for (const char* m : {"", "   ", "\t\r\n", " \x01 "}) WriteErrorLog(dir.path(), "ErrorLog.txt", m);
  EXPECT_FALSE(std::filesystem::exists(dir / "ErrorLog.txt"));
}

TEST(ErrorLogTest, LinesAreAppendedWithDateTimeAndTheUntrimmedMessage) {
  TempDir dir;
  WriteErrorLog(dir.path(), "ErrorLog.txt", "DevLocal.ini not Found!");
  WriteErrorLog(dir.path(), "ErrorLog.txt", "  two\r\nlines ");
  const std::string log = ReadFile(dir / "ErrorLog.txt");
  // date TAB time TAB message CR LF, twice; the second message spans lines.
  std::regex line(R"(([^\t\r\n]+)\t([^\t\r\n]+)\tDevLocal\.ini not Found!\r\n)"
                  R"(([^\t\r\n]+)\t([^\t\r\n]+)\t  two\r\nlines \r\n)");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(log, m, line)) << log;
  // The long time format shows the seconds.
  EXPECT_TRUE(std::regex_search(m[2].str(), std::regex(R"(\d\d?:\d\d:\d\d)"))) << m[2];
}

// Log and go on: the same line as WriteErrorLog, and a log that cannot be
// written stops nothing.
TEST(ErrorLogTest, LogAndContinueWritesOrSwallowsTheFailure) {
  TempDir dir;
  LogAndContinue(dir.path(), "first");
  EXPECT_TRUE(std::regex_match(ReadFile(dir / kErrorLogFile), std::regex("[^\t]+\t[^\t]+\tfirst\r\n")));
  TempDir blocked;
  std::filesystem::create_directory(blocked / kErrorLogFile);
  EXPECT_NO_THROW(LogAndContinue(blocked.path(), "x"));
  EXPECT_NO_THROW(LogAndContinue(dir / "missing", "x"));
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(ErrorLogTest, FailureGoesToTheCaller) {
  TempDir dir;
  std::filesystem::create_directory(dir / "ErrorLog.txt");  // cannot be opened as a file
  EXPECT_THROW(WriteErrorLog(dir.path(), "ErrorLog.txt", "x"), std::system_error);
  EXPECT_THROW(WriteErrorLog(dir / "missing", "ErrorLog.txt", "x"), std::system_error);
}

}  // namespace
}  // namespace phoneloc
