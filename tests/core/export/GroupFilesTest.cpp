// The files of an export in groups stay whole as a set: none of them is the
// list the rows came from, a failure puts back every file it had replaced, a
// name that is a link keeps it, and a terminating signal leaves no
// temporary file behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/base/AtomicFile.h"
#include "core/export/Export.h"
#include "core/lookup/BatchRun.h"
#include "core/results/ExportGroups.h"
#include "core/results/ResultTableSource.h"
#include "support/Confined.h"
#include "support/FakeHost.h"
#include "support/SignalChild.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

namespace phoneloc {
namespace {

namespace fs = std::filesystem;

using test::Entries;

// Province groups of six numbers, in this order: 北京 2, 广东 2, 江苏 1, 未知 1.
class GroupFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core_ = test::OpenSampleCore(dir_.path(), host_.reporter);
    ASSERT_TRUE(core_);
    host_.memo = "13800138000\r\n18907551234\r\n13912345678\r\n13307551234\r\nabc\r\n13800138001\r\n";
    ASSERT_EQ(RunBatch(*core_, table_, host_, ""), BatchOutcome::Done);
    groups_ = GroupRows(table_, SplitBy::Province);
    ASSERT_EQ(groups_.size(), 4u);
    ASSERT_EQ(groups_[2].name, "江苏");
    out_ = dir_ / "out";
    fs::create_directory(out_);
  }

  std::vector<fs::path> Export(const fs::path& chosen, const ExportProgress& progress = {},
                               const fs::path& input = {}) const {
    return ExportGroupsTo(ResultTableSource(table_), groups_, chosen,
                          FormatForExtension(chosen.extension().native()).value(), progress, input);
  }

  test::TempDir dir_;
  test::FakeHost host_;
  std::unique_ptr<AppCore> core_;
  ResultTable table_;
  std::vector<ExportGroup> groups_;
  fs::path out_;
};

TEST_F(GroupFilesTest, NoGroupFileIsTheListTheRowsCameFrom) {
  struct Case {
    const char* what;
    const char* chosen;
    // Makes the input file and returns the name the rows are read under.
    std::function<fs::path(const fs::path& out)> input;
  };
  const std::vector<Case> cases = {
      {"the group file itself", "名单.txt",
       [](const fs::path& out) {
         test::WriteFile(out / "名单-北京.txt", "13800138000\n");
         return out / "名单-北京.txt";
       }},
      {"another path to it", "名单.csv",
       [](const fs::path& out) {
         test::WriteFile(out / "名单-江苏.csv", "13800138000\n");
         return out / "." / ".." / "out" / "名单-江苏.csv";
       }},
      {"a link to it", "名单.xml",
       [](const fs::path& out) {
         test::WriteFile(out / "名单-未知.xml", "13800138000\n");
         fs::create_symlink(out / "名单-未知.xml", out / "list-link");
         return out / "list-link";
       }},
      {"a hard link to it", "名单.html",
       [](const fs::path& out) {
         test::WriteFile(out / "list.txt", "13800138000\n");
         fs::create_hard_link(out / "list.txt", out / "名单-广东.html");
         return out / "list.txt";
       }},
      {"the workbook of sheets", "名单.xlsx",
       [](const fs::path& out) {
         test::WriteFile(out / "名单.xlsx", "13800138000\n");
         return out / "名单.xlsx";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(out_);
    fs::create_directory(out_);
    const fs::path input = c.input(out_);
    const std::string before = test::Snapshot(out_);
    try {
      Export(out_ / c.chosen, {}, input);
      ADD_FAILURE() << "written over the input";
    } catch (const ExportWouldReplaceInput& e) {
      EXPECT_NE(std::string(e.what()).find("读入的文件"), std::string::npos) << e.what();
    }
    EXPECT_EQ(test::Snapshot(out_), before) << "nothing is written";
  }
  // Another list is no reason to refuse.
  fs::remove_all(out_);
  fs::create_directory(out_);
  test::WriteFile(out_ / "list.txt", "13800138000\n");
  EXPECT_EQ(Export(out_ / "名单.txt", {}, out_ / "list.txt").size(), 4u);
}

// The third group's file cannot be replaced once the first two have taken
// their names over older files.
TEST_F(GroupFilesTest, AFailedSetPutsBackEveryFileItReplaced) {
  struct Case {
    const char* what;
    // Run before the export; returns the run of it, which gives what() of
    // the failure or a text starting with "not failed".
    std::function<std::string()> run;
  };
  const auto exportCatching = [this](const ExportProgress& progress) -> std::string {
    try {
      Export(out_ / "名单.csv", progress);
      return "not failed";
    } catch (const ExportFailed& e) {
      return e.what();
    } catch (const std::exception& e) {
      return std::string("not failed but: ") + e.what();
    }
  };
  const std::vector<Case> cases = {
      {"a folder took the name while the files were written",
       [&] {
         const ExportProgress makeFolder = [this](std::uint64_t done, std::uint64_t) {
           if (done == 1) {
             fs::create_directory(out_ / "名单-江苏.csv");
             test::WriteFile(out_ / "名单-江苏.csv" / "inside", "x");
           }
           return true;
         };
         return exportCatching(makeFolder);
       }},
      {"another user's file in a shared folder like /tmp",
       [&] {
         test::WriteFile(out_ / "名单-江苏.csv", "root's");
         ::chmod((out_ / "名单-江苏.csv").c_str(), 0666);
         for (const char* mine : {"名单-北京.csv", "名单-广东.csv"})
           if (::chown((out_ / mine).c_str(), 65534, 65534) != 0) return std::string("chown failed");
         test::OpenToEveryone(dir_.path());
         fs::permissions(out_, fs::perms::all | fs::perms::sticky_bit);
         return test::RunConfined(test::Confinement::Unprivileged(), [&] { return exportCatching({}); });
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(out_);
    fs::create_directory(out_);
    test::WriteFile(out_ / "名单-北京.csv", "old 北京");
    test::WriteFile(out_ / "名单-广东.csv", "old 广东");
    const std::string failure = c.run();
    EXPECT_NE(failure.find("无法写入文件：" + (out_ / "名单-江苏.csv").string()), std::string::npos) << failure;
    EXPECT_NE(failure.find("分组导出的文件都保持原样"), std::string::npos) << failure;
    EXPECT_EQ(test::ReadFile(out_ / "名单-北京.csv"), "old 北京");
    EXPECT_EQ(test::ReadFile(out_ / "名单-广东.csv"), "old 广东");
    const std::vector<std::string> expected = {"名单-北京.csv", "名单-广东.csv", "名单-江苏.csv"};
    EXPECT_EQ(Entries(out_), expected) << "no temporary or kept file, no new group file";
  }
}

TEST_F(GroupFilesTest, AGroupFileThatIsALinkKeepsIt) {
  const fs::path elsewhere = dir_ / "elsewhere";
  fs::create_directory(elsewhere);
  test::WriteFile(elsewhere / "beijing.csv", "old");
  ::chmod((elsewhere / "beijing.csv").c_str(), 0640);
  fs::create_symlink("../elsewhere/beijing.csv", out_ / "名单-北京.csv");
  fs::create_symlink(elsewhere / "new-guangdong.csv", out_ / "名单-广东.csv");  // leads nowhere yet
  Export(out_ / "名单.csv");
  for (const char* name : {"名单-北京.csv", "名单-广东.csv"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(fs::is_symlink(out_ / name));
    EXPECT_NE(test::ReadFile(out_ / name).find("手机"), std::string::npos);
  }
  EXPECT_NE(test::ReadFile(elsewhere / "beijing.csv").find("13800138001"), std::string::npos);
  EXPECT_EQ(fs::status(elsewhere / "beijing.csv").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Entries(elsewhere), (std::vector<std::string>{"beijing.csv", "new-guangdong.csv"}));
  EXPECT_EQ(Entries(out_),
            (std::vector<std::string>{"名单-北京.csv", "名单-广东.csv", "名单-未知.csv", "名单-江苏.csv"}));

  // Two groups whose links lead to one file: the second would silently
  // replace the first one's rows, so neither is written.
  fs::remove(out_ / "名单-广东.csv");
  fs::create_symlink(elsewhere / "beijing.csv", out_ / "名单-广东.csv");
  const std::string before = test::Snapshot(dir_.path());
  try {
    Export(out_ / "名单.csv");
    ADD_FAILURE() << "two groups written to one file";
  } catch (const ExportRefused& e) {
    EXPECT_NE(std::string(e.what()).find("名单-广东.csv"), std::string::npos) << e.what();
  }
  EXPECT_EQ(test::Snapshot(dir_.path()), before);
}

// A child writes more group files than a handful, tells the test when all
// but the last are written and waits to be ended by the signal.
TEST_F(GroupFilesTest, ATerminatingSignalLeavesNoTemporaryFile) {
  std::vector<ExportGroup> many(60);
  for (std::size_t g = 0; g < many.size(); ++g)
    many[g] = {"组" + std::to_string(g), {static_cast<std::uint32_t>(g % 6)}};
  test::WriteFile(out_ / "名单-组0.csv", "old");
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(sig));
    test::SignalChild child(
        [&](const std::function<void()>& ready) {
          const ExportProgress waitAtTheLast = [&](std::uint64_t done, std::uint64_t total) {
            if (done + 1 == total) {
              ready();
              test::WaitForSignal();
            }
            return true;
          };
          ExportGroupsTo(ResultTableSource(table_), many, out_ / "名单.csv", ExportFormat::Csv, waitAtTheLast);
        },
        true);
    ASSERT_TRUE(child.Ready()) << "the child ended before it waited";
    std::size_t temporary = 0;
    for (const std::string& name : Entries(out_)) temporary += name.rfind(".", 0) == 0 ? 1 : 0;
    EXPECT_GE(temporary, many.size() - 1) << "the files written so far lie under temporary names";
    EXPECT_TRUE(child.EndBy(sig));
    EXPECT_EQ(Entries(out_), std::vector<std::string>{"名单-组0.csv"});
    EXPECT_EQ(test::ReadFile(out_ / "名单-组0.csv"), "old");
  }
}

}  // namespace
}  // namespace phoneloc
