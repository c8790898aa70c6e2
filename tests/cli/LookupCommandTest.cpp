#include "cli/LookupCommand.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <sstream>

#include "cli/Cli.h"
#include "TestPaths.h"
#include "support/CliRunner.h"

namespace phoneloc::cli {
namespace {

using Result = test::CliResult;

class LookupCommandTest : public test::CliTest {};

TEST_F(LookupCommandTest, PrintsOneTabSeparatedLinePerArgument) {
  Result r = Run({"lookup", "13800138000", "0519-1234567", "nope"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "13800138000\t北京\t北京\t010\t100000\t中国移动\n"
            "0519-1234567\t江苏\t常州\t0519\t213000\t固话号码\n"
            "nope\t\t\t\t\t\n");
}

// A value longer than its column is cut as the grid and the batch command
// cut it: the same number gives the same texts everywhere.
TEST_F(LookupCommandTest, LongValuesAreCutToTheColumnAsInTheBatch) {
  std::filesystem::remove(dir_ / "Data.mdb");
  test::MakeTestDatabase(dir_ / "Data.mdb",
                         {{"1380013", "北京", "一二三四五六七八九十甲乙", "010", "100000", "中国移动"}});
  Result r = Run({"lookup", "13800138000"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "13800138000\t北京\t一二三四五六七八九十\t010\t100000\t中国移动\n");
  test::WriteFile(dir_ / "list.txt", "13800138000\n");
  Result b = Run({"batch", "--all", (dir_ / "list.txt").string()});
  EXPECT_EQ(b.code, 0) << b.err;
  EXPECT_NE(b.out.find("北京\t一二三四五六七八九十\t010"), std::string::npos) << b.out;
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

// Standard input that hands out its bytes a few at a time, as a terminal or
// a pipe does, and notes what was written to the output each time the
// program asks for more.
class TrickleInput : public std::streambuf {
 public:
  TrickleInput(std::string data, std::size_t step, const std::ostringstream& out)
      : data_(std::move(data)), step_(step), out_(out) {}
  std::vector<std::string> outputAtEachRead;

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    outputAtEachRead.push_back(out_.str());
    if (at_ >= data_.size()) return traits_type::eof();
    const std::size_t n = std::min(step_, data_.size() - at_);
    char* p = data_.data() + at_;
    at_ += n;
    setg(p, p, p + n);
    return traits_type::to_int_type(*p);
  }

 private:
  std::string data_;
  std::size_t step_;
  const std::ostringstream& out_;
  std::size_t at_ = 0;
};

// Each line is answered before the next is read, whatever the encoding and
// however the bytes arrive (a line break or a character split across two
// reads included).
TEST_F(LookupCommandTest, StandardInputIsAnsweredLineByLine) {
  const std::string a = "13800138000\t北京\t北京\t010\t100000\t中国移动\n";
  const std::string b = "13912345678\t江苏\t常州\t0519\t213000\t中国移动\n";
  const std::string gbk = "138\xD2\xBB" "0013\xD2\xBB" "8000";  // "138一0013一8000"
  auto utf16le = [](const std::u16string& t) {
    std::string out = "\xFF\xFE";
    for (char16_t c : t) {
      out += static_cast<char>(c & 0xFF);
      out += static_cast<char>(c >> 8);
    }
    return out;
  };
  struct Case {
    const char* name;
    std::string input, want;
  } cases[] = {
      {"LF", "13800138000\n13912345678\n", a + b},
      {"CR LF, no final break", "13800138000\r\n13912345678", a + b},
      {"CR alone", "13800138000\r13912345678\r", a + b},
      {"GBK and UTF-8 lines", gbk + "\r\n手机\r\n",
       "138一0013一8000\t北京\t北京\t010\t100000\t中国移动\n手机\t\t\t\t\t\n"},
      {"UTF-8 BOM", "\xEF\xBB\xBF" "13800138000\n13912345678\n", a + b},
      {"UTF-16 with BOM", utf16le(u"13800138000\r\n13912345678\r\n"), a + b},
      {"empty lines", "\n\r\n13800138000\n", "\t\t\t\t\t\n\t\t\t\t\t\n" + a},
  };
  for (const Case& c : cases) {
    for (std::size_t step : {std::size_t{1}, std::size_t{3}, std::size_t{4096}}) {
      SCOPED_TRACE(std::string(c.name) + ", bytes per read " + std::to_string(step));
      std::ostringstream out, err;
      TrickleInput trickle(c.input, step, out);
      std::istream in(&trickle);
      ASSERT_EQ(cli::Run({"lookup"}, Streams{in, out, err}, dir_.path()), 0) << err.str();
      EXPECT_EQ(out.str(), c.want);
      // Whenever the program waited for more input, every line it had been
      // given in full was answered (the first three bytes are read at once
      // to see whether they are a BOM).
      if (step == 1) {
        const bool wide = c.input.rfind("\xFF\xFE", 0) == 0;
        std::size_t k = 0, complete = 0;
        for (const std::string& seen : trickle.outputAtEachRead) {
          if (k >= 3 && k <= c.input.size()) {
            EXPECT_EQ(static_cast<std::size_t>(std::count(seen.begin(), seen.end(), '\n')), complete)
                << "after " << k << " bytes";
          }
          // Byte k arrives with this read; does it end a line? (In UTF-16 the
          // second byte of a unit after the BOM completes it.)
          const bool unitEnd = !wide || (k >= 3 && k % 2 == 1);
          if (k < c.input.size() && unitEnd) {
            const std::size_t at = wide ? k - 1 : k;
            const char ch = c.input[at];
            const char before = at >= (wide ? 4u : 1u) ? c.input[at - (wide ? 2 : 1)] : 0;
            if (ch == '\r' || (ch == '\n' && before != '\r')) ++complete;
          }
          ++k;
        }
      }
    }
  }
}

// A line longer than a program could mean keeps its head; the lines after
// it are answered as usual, without the input being held whole.
// A long input is answered in batches shared between two threads: every
// answer must be the one the same number gets alone, in the input's order,
// whatever its encoding.
TEST_F(LookupCommandTest, LongInputKeepsItsOrderAndAnswers) {
  const std::vector<std::string> kinds = {
      "13800138000",           "0519-1234567",      "nope", "13000001234",
      "13000011234",           "+86 192 1234 5678", "",     "\xB1\xB1\xBE\xA9 13800138000",
      "１３８００１３８０００"};
  std::string input;
  std::vector<std::string> numbers;
  for (std::size_t i = 0; i < 70000; ++i) {
    // Varied so that neighbours differ and a shift of one line shows.
    const std::string& n = kinds[(i * 7 + i / 3) % kinds.size()];
    numbers.push_back(n);
    input += n + (i % 2 ? "\r\n" : "\n");
  }
  std::vector<std::string> single;
  for (const std::string& k : kinds) {
    Result one = Run({"lookup"}, k + "\n");
    ASSERT_EQ(one.code, 0) << one.err;
    single.push_back(one.out);
  }
  Result r = Run({"lookup"}, input);
  ASSERT_EQ(r.code, 0) << r.err;
  std::istringstream lines(r.out);
  std::string line;
  std::size_t i = 0, wrong = 0;
  for (; std::getline(lines, line); ++i) {
    if (i >= numbers.size()) break;
    const std::size_t k = (i * 7 + i / 3) % kinds.size();
    if (line + "\n" != single[k] && wrong++ < 3) ADD_FAILURE() << "line " << i << ": " << line;
  }
  EXPECT_EQ(i, numbers.size());
  EXPECT_EQ(wrong, 0u);
}

TEST_F(LookupCommandTest, AnOverlongLineKeepsItsHead) {
  std::ostringstream out, err;
  std::string input = "13800138000" + std::string(3u << 20, ' ') + "\n13912345678\n";
  TrickleInput trickle(input, 1 << 16, out);
  std::istream in(&trickle);
  ASSERT_EQ(cli::Run({"lookup"}, Streams{in, out, err}, dir_.path()), 0) << err.str();
  const std::string text = out.str();
  ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text.size();
  EXPECT_EQ(text.find("13800138000" + std::string((1u << 20) - 11, ' ') + "\t北京\t北京\t010"), 0u);
  EXPECT_NE(text.find("\n13912345678\t江苏"), std::string::npos);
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

// The real program over pipes: the answer to a line comes back while its
// standard input is still open, as a program talking to it needs.
TEST(LookupExecutableTest, AnswersThroughAPipeBeforeTheInputEnds) {
  const std::string exe = std::string(PHONELOC_APP_DIR) + "/phoneloc-cli";
  test::TempDir dir;
  test::MakeTestDatabase(dir / "t.db", test::SampleRows());
  int toChild[2], fromChild[2];
  ASSERT_EQ(::pipe(toChild), 0);
  ASSERT_EQ(::pipe(fromChild), 0);
  const std::string db = (dir / "t.db").string();
  pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(toChild[0], 0);
    ::dup2(fromChild[1], 1);
    ::close(toChild[1]);
    ::close(fromChild[0]);
    ::execl(exe.c_str(), exe.c_str(), "lookup", "--db", db.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  auto answer = [&](const std::string& line) {
    if (::write(toChild[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) return std::string("write failed");
    std::string got;
    while (got.empty() || got.back() != '\n') {
      // A guard against waiting for ever, not a timing: the answer needs
      // no more than the lookup of one number.
      pollfd p{fromChild[0], POLLIN, 0};
      if (::poll(&p, 1, 20000) != 1) return got + " (no answer while the input is open)";
      char c;
      if (::read(fromChild[0], &c, 1) != 1) return got + " (end of output)";
      got += c;
    }
    return got;
  };
  EXPECT_EQ(answer("13800138000\n"), "13800138000\t北京\t北京\t010\t100000\t中国移动\n");
  EXPECT_EQ(answer("0519-88888888\n"), "0519-88888888\t江苏\t常州\t0519\t213000\t固话号码\n");
  ::close(toChild[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(fromChild[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace phoneloc::cli
