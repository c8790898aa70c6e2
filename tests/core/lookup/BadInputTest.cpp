// Files the batch run must refuse: each gives one error box that says what
// is wrong, one entry in the error log, and leaves the previous results,
// the memo and every file as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>

#include "core/lookup/BatchRun.h"
#include "support/BadInputs.h"
#include "support/Confined.h"
#include "support/FakeHost.h"
#include "support/TempDir.h"
#include "support/TestDb.h"
#include "support/Messages.h"

namespace phoneloc {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

class BadInputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core_ = test::OpenSampleCore(dir_.path(), host_.reporter);
    ASSERT_TRUE(core_);
  }
  std::vector<std::string> Rows() const {
    std::vector<std::string> out;
    for (std::size_t r = 0; r < table_.RowCount(); ++r) {
      std::string line;
      for (std::size_t f = 0; f < table_.Fields().size(); ++f) line += std::string(table_.Value(r, f)) + "|";
      out.push_back(line);
    }
    return out;
  }

  // What a run did, in a form that can come back from a child process.
  struct Seen {
    int outcome = -1;
    std::size_t newBoxes = 0;
    int icon = -1;
    std::string caption, text;
    bool rowsKept = false, memoKept = false, windowBack = false;

    std::string Pack() const {
      std::ostringstream o;
      o << outcome << '\x1f' << newBoxes << '\x1f' << icon << '\x1f' << caption << '\x1f' << text << '\x1f'
        << rowsKept << '\x1f' << memoKept << '\x1f' << windowBack;
      return o.str();
    }
    static Seen Unpack(const std::string& s) {
      std::vector<std::string> f;
      std::size_t start = 0;
      for (std::size_t sep; (sep = s.find('\x1f', start)) != std::string::npos; start = sep + 1)
        f.push_back(s.substr(start, sep - start));
      f.push_back(s.substr(start));
      Seen seen;
      if (f.size() != 8) {
        seen.text = s;  // the child's own complaint
        return seen;
      }
      seen.outcome = std::stoi(f[0]);
      seen.newBoxes = std::stoul(f[1]);
      seen.icon = std::stoi(f[2]);
      seen.caption = f[3];
      seen.text = f[4];
      seen.rowsKept = f[5] == "1";
      seen.memoKept = f[6] == "1";
      seen.windowBack = f[7] == "1";
      return seen;
    }
  };

  Seen Run(const fs::path& file) {
    const auto rows = Rows();
    const std::string memo = host_.memo;
    const std::size_t boxes = host_.reporter.boxes.size();
    Seen s;
    s.outcome = static_cast<int>(RunBatch(*core_, table_, host_, file.string()));
    s.newBoxes = host_.reporter.boxes.size() - boxes;
    if (s.newBoxes > 0) {
      s.icon = static_cast<int>(host_.reporter.boxes.back().icon);
      s.caption = host_.reporter.boxes.back().caption;
      s.text = host_.reporter.boxes.back().text;
    }
    s.rowsKept = Rows() == rows;
    s.memoKept = host_.memo == memo;
    s.windowBack = host_.enabled && host_.updating == 0;
    return s;
  }

  TempDir dir_;
  test::FakeHost host_;
  std::unique_ptr<AppCore> core_;
  ResultTable table_;
};

TEST_F(BadInputTest, EachIsRefusedWithAClearMessageAndChangesNothing) {
  const fs::path in = dir_ / "in";
  fs::create_directory(in);
  const std::vector<test::BadInput> inputs = test::MakeBadInputs(in);
  // The unreadable files are read by a child that is not root; it must
  // reach the folder and append to the error log.
  test::OpenToEveryone(dir_.path());
  test::OpenToEveryone(in);
  const fs::path log = dir_ / "ErrorLog.txt";
  test::WriteFile(log, "");
  ::chmod(log.c_str(), 0666);

  host_.memo = "13800138000\n0519-88888888\n";
  ASSERT_EQ(RunBatch(*core_, table_, host_, ""), BatchOutcome::Done);
  const auto results = Rows();
  ASSERT_EQ(results.size(), 2u);
  const std::string files = test::Snapshot(in);

  for (const test::BadInput& bad : inputs) {
    SCOPED_TRACE(bad.what);
    const std::size_t entries = test::LogEntries(log);
    const Seen seen = bad.unreadable
                          ? Seen::Unpack(test::RunConfined(test::Confinement::Unprivileged(), [&] { return Run(bad.path).Pack(); }))
                          : Run(bad.path);
    EXPECT_EQ(seen.outcome, static_cast<int>(BatchOutcome::ReadFailed)) << seen.text;
    EXPECT_EQ(seen.newBoxes, 1u);
    EXPECT_EQ(seen.icon, static_cast<int>(BoxIcon::Error));
    EXPECT_EQ(seen.caption, "错误");
    EXPECT_EQ(seen.text.rfind("无法读取文件：" + bad.path.string() + "\r\n", 0), 0u) << seen.text;
    EXPECT_NE(seen.text.find(bad.reason), std::string::npos) << seen.text;
    EXPECT_TRUE(seen.rowsKept);
    EXPECT_TRUE(seen.memoKept);
    EXPECT_TRUE(seen.windowBack);
    EXPECT_EQ(test::LogEntries(log), entries + 1);
    // One entry that names the file once and gives the reason once.
    const std::string logText = test::ReadFile(log);
    const std::size_t entryStart = logText.rfind("\r\n", logText.size() >= 2 ? logText.size() - 3 : 0);
    const std::string entry = logText.substr(entryStart == std::string::npos ? 0 : entryStart + 2);
    const std::size_t named = entry.find(bad.path.string() + ":");
    EXPECT_NE(named, std::string::npos) << entry;
    if (named != std::string::npos) {
      EXPECT_EQ(entry.find(bad.path.string(), named + 1), std::string::npos) << entry;
    }
    EXPECT_EQ(test::Snapshot(in), files);
  }
  EXPECT_EQ(Rows(), results);
}

// A line of any length is one row; a number followed by 200 MB of blanks is
// still found, and the row shows its first 100 positions.
TEST_F(BadInputTest, LineOfAnyLength) {
  const fs::path file = dir_ / "long.txt";
  {
    std::string blanks(1 << 20, ' ');
    FILE* f = std::fopen(file.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("13800138000", f);
    for (int i = 0; i < 200; ++i) std::fwrite(blanks.data(), 1, blanks.size(), f);
    std::fputs("\r\n0519-88888888", f);
    ASSERT_EQ(std::fclose(f), 0);
  }
  ASSERT_EQ(RunBatch(*core_, table_, host_, file.string()), BatchOutcome::Done);
  EXPECT_EQ(Rows(), (std::vector<std::string>{"13800138000" + std::string(89, ' ') + "|北京|北京|",
                                              "0519-88888888|江苏|常州|"}));
  EXPECT_EQ(host_.reporter.boxes.back().text, texts::ListDone(2));
  EXPECT_EQ(host_.memo.size(), 11u + (200u << 20) + 2u + 13u);
}

}  // namespace
}  // namespace phoneloc
