// What the command line does with its outputs when things go wrong: a
// standard output that fails, an output that is the input, a signal in the
// middle of a write, two imports into one database. Where only a real
// process shows it, the built program runs as a child.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "cli/Cli.h"
#include "core/base/AtomicFile.h"
#include "core/export/Export.h"
#include "support/CliRunner.h"
#include "support/Spawn.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

namespace phoneloc::cli {
namespace {

namespace fs = std::filesystem;

using test::Entries;

bool HasTemporaryFile(const fs::path& dir) {
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".tmp-") != std::string::npos) return true;
  return false;
}

class OutputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(dir_ / "app");
    test::MakeTestDatabase(db_, test::SampleRows());
  }
  using Result = test::CliResult;
  // The application folder is a folder of its own, beside the outputs.
  Result Run(const std::vector<std::string>& args, const std::string& input = "") {
    return test::RunCli(args, dir_ / "app", input);
  }
  test::TempDir dir_;
  const fs::path db_ = dir_ / "app" / "Data.mdb";
};

// Every command that writes to standard output, with the output on a full
// disk and with a reader that has gone: a message and exit code 2, never a
// silent end (by SIGPIPE) or success.
TEST_F(OutputsTest, FailingStandardOutputEndsWithAMessageAndCode2) {
  test::WriteFile(dir_ / "list.txt", "13800138000\n");
  test::WriteFile(dir_ / "numbers", "13800138000\n0519-88888888\n");
  struct Case {
    std::vector<std::string> args;
    fs::path stdinFile;
  };
  const std::string db = db_.string();
  const std::vector<Case> cases = {
      {{"--help"}, {}},
      {{"lookup", "--help"}, {}},
      {{"lookup", "--db", db, "13800138000"}, {}},
      {{"lookup", "--db", db}, dir_ / "numbers"},
      {{"batch", "--db", db, (dir_ / "list.txt").string()}, {}},
      {{"batch", "--db", db, "-"}, dir_ / "numbers"},
      {{"db", "info", "--db", db}, {}},
  };
  struct Sink {
    const char* what;
    bool readerGone;
    const char* reason;
  };
  for (const Sink sink : {Sink{"/dev/full", false, "No space left on device"}, Sink{"closed pipe", true, "Broken pipe"}}) {
    for (const Case& c : cases) {
      std::vector<std::string> argv{"phoneloc-cli"};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      SCOPED_TRACE(std::string(sink.what) + ": " + c.args[0] + " " + (c.args.size() > 1 ? c.args[1] : ""));
      test::SpawnOptions o;
      o.stdinFile = c.stdinFile;
      if (sink.readerGone) o.stdoutReaderGone = true;
      else o.stdoutFile = "/dev/full";
      const test::Child child = test::Spawn(test::CliProgram(), argv, o);
      const std::string err = test::ReadToEnd(child.err);
      const int status = test::WaitFor(child.pid);
      ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
      EXPECT_EQ(WEXITSTATUS(status), 2) << err;
      EXPECT_NE(err.find(std::string("phoneloc-cli: cannot write to standard output: ") + sink.reason),
                std::string::npos)
          << err;
    }
  }
}

TEST_F(OutputsTest, HelpStatesOneExitCodePolicy) {
  const Result r = Run({"--help"});
  EXPECT_EQ(r.code, 0);
  for (const char* line : {"Exit codes, the same for every command:", "  0  done\n", "  1  wrong usage:",
                           "  2  input or output failure:"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
}

// The output would replace the list it was made from: refused before the
// run, whatever name leads to the list.
TEST_F(OutputsTest, OutputThatIsTheInputIsRefused) {
  const fs::path list = dir_ / "list.txt";
  test::WriteFile(list, "13800138000\n");
  fs::create_directory(dir_ / "sub");
  fs::create_symlink(list, dir_ / "link.txt");
  fs::create_hard_link(list, dir_ / "hard.txt");
  const std::vector<std::pair<std::string, std::string>> cases = {
      {list.string(), list.string()},
      {list.string(), (dir_ / "sub" / ".." / "list.txt").string()},
      {list.string(), (dir_ / "link.txt").string()},
      {(dir_ / "link.txt").string(), list.string()},
      {list.string(), (dir_ / "hard.txt").string()},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in + " -o " + out);
    const Result r = Run({"batch", "--db", db_.string(), in, "-o", out});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("is the input file"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("处理完成"), std::string::npos) << "the batch must not run";
    EXPECT_EQ(test::ReadFile(list), "13800138000\n");
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.txt"));
  }
  // Another file of the same name elsewhere is no conflict.
  const Result r = Run({"batch", "--db", db_.string(), list.string(), "-o", (dir_ / "sub" / "list.txt").string()});
  EXPECT_EQ(r.code, 0) << r.err;
}

// The same for the files of an export in groups, which are known only once
// the groups are: refused before any of them is written.
TEST_F(OutputsTest, GroupFileThatIsTheInputIsRefused) {
  const fs::path list = dir_ / "名单-北京.txt";
  const std::string numbers = "13800138000\n13912345678\n";
  fs::create_directory(dir_ / "sub");
  fs::create_symlink(list, dir_ / "sub" / "名单-北京.csv");
  fs::create_hard_link(dir_ / "sub" / "名单-北京.csv", dir_ / "sub" / "名单-北京.xml");
  struct Case {
    const char* what;
    fs::path out;
  };
  const std::vector<Case> cases = {
      {"its own name", dir_ / "名单.txt"},
      {"a link to it", dir_ / "sub" / "名单.csv"},
      {"a hard link to it", dir_ / "sub" / "名单.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::WriteFile(list, numbers);
    const Result r = Run({"batch", "--db", db_.string(), list.string(), "-o", c.out.string(), "--split", "city"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("is the input file " + list.string()), std::string::npos) << r.err;
    EXPECT_EQ(test::ReadFile(list), numbers);
    EXPECT_FALSE(fs::exists(c.out.parent_path() / ("名单-常州" + c.out.extension().string())))
        << "no other group is written";
  }
}

// Standard input that cannot be read is no empty list: exit code 2 with the
// reason, and an existing output stays as it was.
TEST_F(OutputsTest, UnreadableStandardInputIsAFailure) {
  const fs::path prev = dir_ / "prev.csv";
  struct Input {
    const char* what;
    bool closed;
    const char* reason;
  };
  for (const Input input :
       {Input{"a folder", false, "这是一个文件夹，不是文件。"}, Input{"closed", true, "标准输入已关闭。"}}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"batch", "--db", db_.string(), "-", "-o", prev.string()},
          std::vector<std::string>{"lookup", "--db", db_.string()}}) {
      SCOPED_TRACE(std::string(input.what) + ": " + args[0]);
      test::WriteFile(prev, "the previous export\r\n");
      std::vector<std::string> argv{"phoneloc-cli"};
      argv.insert(argv.end(), args.begin(), args.end());
      test::SpawnOptions o;
      o.stdinFile = dir_.path();
      o.stdinClosed = input.closed;
      const test::Child child = test::Spawn(test::CliProgram(), argv, o);
      const std::string out = test::ReadToEnd(child.out);
      const std::string err = test::ReadToEnd(child.err);
      const int status = test::WaitFor(child.pid);
      ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
      EXPECT_EQ(WEXITSTATUS(status), 2) << err;
      EXPECT_EQ(err, std::string("错误: 无法读取文件：- ") + input.reason + "\n");
      EXPECT_EQ(out, "");
      EXPECT_EQ(test::ReadFile(prev), "the previous export\r\n");
    }
  }
}

// A workbook whose cells and captions hold TABs and line breaks, and a
// column without a caption.
class UnevenCells : public ExportSource {
 public:
  std::size_t ColumnCount() const override { return 3; }
  std::string_view Caption(std::size_t c) const override {
    static const char* const k[] = {"手机", "备\n注", ""};
    return k[c];
  }
  std::size_t RowCount() const override { return 1; }
  std::string_view Cell(std::size_t, std::size_t c) const override {
    static const char* const k[] = {"13800138000", "a\tb\r\nc", "x"};
    return k[c];
  }
};

TEST_F(OutputsTest, ControlCharactersInCellsBecomeOneBlankOnStandardOutput) {
  ExportTo(UnevenCells(), dir_ / "in.xlsx", ExportFormat::Xlsx);
  Result r = Run({"batch", "--db", db_.string(), (dir_ / "in.xlsx").string()});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out,
            "手机\t备 注\t\t归属地省份\t归属地城市\n"
            "13800138000\ta b  c\tx\t北京\t北京\n");

  // The echoed input of lookup, a TAB in a line of standard input and any
  // control character in an argument.
  r = Run({"lookup", "--db", db_.string()}, "13800138000\tnote\n");
  EXPECT_EQ(r.out, "13800138000 note\t北京\t北京\t010\t100000\t中国移动\n");
  r = Run({"lookup", "--db", db_.string(), "x\ty\rz\x01"});
  EXPECT_EQ(r.out, "x y z \t\t\t\t\t\n");
}

// Each format writes the empty caption as the grid shows it: empty, not the
// field's name.
TEST_F(OutputsTest, EmptyCaptionIsEmptyInEveryOutput) {
  ExportTo(UnevenCells(), dir_ / "in.xlsx", ExportFormat::Xlsx);
  const std::string in = (dir_ / "in.xlsx").string();
  EXPECT_EQ(Run({"batch", "--db", db_.string(), in, "-o", (dir_ / "o.csv").string()}).code, 0);
  EXPECT_EQ(test::ReadFile(dir_ / "o.csv").substr(0, 60).find("\xEF\xBB\xBF手机,\"备\n注\",,归属地省份"), 0u)
      << test::ReadFile(dir_ / "o.csv");
  EXPECT_EQ(Run({"batch", "--db", db_.string(), in, "-o", (dir_ / "o.xml").string()}).code, 0);
  EXPECT_NE(test::ReadFile(dir_ / "o.xml").find("<column index=\"3\" caption=\"\"/>"), std::string::npos);
  EXPECT_EQ(Run({"batch", "--db", db_.string(), in, "-o", (dir_ / "o.html").string()}).code, 0);
  EXPECT_NE(test::ReadFile(dir_ / "o.html").find("<th sdnum=\"2052;0;@\"></th>"), std::string::npos);
  for (const char* name : {"o.csv", "o.xml", "o.html"})
    EXPECT_EQ(test::ReadFile(dir_ / name).find("COL3"), std::string::npos) << name;
}

// A batch large enough that its .xlsx export takes a while; the test sees
// the temporary file appear and ends the program by the signal. Whatever
// the signal, the old output stays and no temporary file is left.
TEST_F(OutputsTest, InterruptedExportLeavesNoTemporaryFile) {
  fs::create_directory(dir_ / "work");
  const fs::path work = dir_ / "work";
  std::string list;
  for (int i = 0; i < 300000; ++i) list += "1380013" + std::to_string(1000 + i % 9000) + "\n";
  test::WriteFile(work / "list.txt", list);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(sig));
    test::WriteFile(work / "out.xlsx", "old");
    const test::Child child = test::Spawn(
        test::CliProgram(),
        {"phoneloc-cli", "batch", "--all", "--db", db_.string(), (work / "list.txt").string(), "-o",
         (work / "out.xlsx").string()});
    // Bounded by the program's own run: it either makes its temporary file
    // or ends.
    bool seen = false;
    int status = 0;
    pid_t ended = 0;
    while (!(seen = HasTemporaryFile(work)) && (ended = ::waitpid(child.pid, &status, WNOHANG)) == 0) ::sched_yield();
    if (!seen) {
      ::close(child.out);
      ::close(child.err);
      FAIL() << "the export ended before it could be interrupted (status " << status << ")";
    }
    ::kill(child.pid, sig);
    status = test::WaitFor(child.pid);
    ::close(child.out);
    ::close(child.err);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
    EXPECT_EQ(Entries(work), (std::vector<std::string>{"list.txt", "out.xlsx"}));
    EXPECT_EQ(test::ReadFile(work / "out.xlsx"), "old");
  }
}

// While one import writes a database, another into the same file waits for
// it and says so, instead of both renaming their result over it in turn.
TEST_F(OutputsTest, SecondImportIntoOneDatabaseWaitsForTheFirst) {
  test::WriteFile(dir_ / "rows.csv", "NUM,PROVINCE,CITY\r\n1380013,北京,北京\r\n");
  const fs::path target = dir_ / "new.mdb";
  auto first = std::make_unique<FileLock>(target);  // as an import running in another program holds it
  const test::Child child =
      test::Spawn(test::CliProgram(), {"phoneloc-cli", "db", "import", (dir_ / "rows.csv").string(), "-o",
                                       target.string(), "--date", "2024-01"});
  ::close(child.out);
  std::string said;
  bool waiting = false;
  while (const auto line = test::ReadLine(child.err)) {
    said += *line + "\n";
    if ((waiting = line->find("waiting") != std::string::npos)) break;
  }
  EXPECT_TRUE(waiting) << "the import did not wait: " << said;
  EXPECT_EQ(said, "phoneloc-cli: another import is writing " + target.string() + "; waiting for it to finish\n");
  EXPECT_FALSE(fs::exists(target));
  first.reset();
  said += test::ReadToEnd(child.err);
  const int status = test::WaitFor(child.pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;
  EXPECT_TRUE(fs::exists(target));
  EXPECT_FALSE(fs::exists(target.string() + ".lock"));
}

// An import that waits and is then ended by a signal removes nothing of
// the running one's: without its lock file a third import would start
// beside the first.
TEST_F(OutputsTest, InterruptedWaitingImportLeavesTheOtherOnesLock) {
  test::WriteFile(dir_ / "rows.csv", "NUM,PROVINCE,CITY\r\n1380013,北京,北京\r\n");
  const fs::path target = dir_ / "new.mdb";
  FileLock first(target);
  const test::Child child = test::Spawn(
      test::CliProgram(), {"phoneloc-cli", "db", "import", (dir_ / "rows.csv").string(), "-o", target.string()});
  ::close(child.out);
  const auto line = test::ReadLine(child.err);
  ASSERT_TRUE(line && line->find("waiting") != std::string::npos) << line.value_or("(nothing)");
  ::kill(child.pid, SIGINT);
  const int status = test::WaitFor(child.pid);
  ::close(child.err);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
  EXPECT_TRUE(fs::exists(first.LockPath()));
  EXPECT_FALSE(fs::exists(target));
}

}  // namespace
}  // namespace phoneloc::cli
