// Every file the program replaces (the settings, ad_info.ini, exports, an
// imported database) is written beside the old one and renamed over it: a
// folder that refuses the write or a disk that fills up midway must leave
// the old file whole and nothing else behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstring>
#include <functional>

#include "core/base/AppFolders.h"
#include "core/base/AtomicFile.h"
#include "core/base/IniFile.h"
#include "core/export/Export.h"
#include "core/locdata/DbImport.h"
#include "support/Confined.h"
#include "support/SignalChild.h"
#include "support/TempDir.h"
#include "core/web/AdInfo.h"

namespace phoneloc {
namespace {

namespace fs = std::filesystem;

class SmallSource : public ExportSource {
 public:
  std::size_t ColumnCount() const override { return 2; }
  std::string_view Caption(std::size_t c) const override { return c == 0 ? "手机" : "归属地城市"; }
  std::size_t RowCount() const override { return 40; }
  std::string_view Cell(std::size_t, std::size_t c) const override { return c == 0 ? "13800138000" : "北京"; }
};

struct Writer {
  std::string what;
  std::string file;
  std::function<void(const fs::path& folder)> write;
};

std::vector<Writer> Writers() {
  static const SmallSource source;
  std::vector<Writer> w = {
      {"config.ini", "config.ini",
       [](const fs::path& d) { IniFile(d / "config.ini").WriteString("Version", "SkinName", "蓝色经典"); }},
      {"ad_info.ini", "ad_info.ini",
       [](const fs::path& d) { SaveAdInfo(d, "[21]\nUrl=http://127.0.0.1/a\nTitle=" + std::string(200, 'x') + "\n"); }},
      {"database import", "Data.mdb",
       [](const fs::path& d) { ImportLocationData({d / "rows.csv"}, d / "Data.mdb", std::string("2026-12-01")); }},
  };
  for (ExportFormat f : {ExportFormat::Xls, ExportFormat::Txt, ExportFormat::Xml, ExportFormat::Html,
                         ExportFormat::Xlsx, ExportFormat::Csv}) {
    const std::string name = "out" + std::string(ExportExtension(f));
    w.push_back({"export " + name, name, [f, name](const fs::path& d) { ExportTo(source, d / name, f); }});
  }
  return w;
}

// Runs the writer under the confinement and returns its error message, or
// "no error".
std::string Attempt(const Writer& w, const fs::path& folder, test::Confinement how) {
  return test::RunConfined(how, [&]() -> std::string {
    try {
      w.write(folder);
    } catch (const std::exception& e) {
      return std::string("error: ") + e.what();
    }
    return "no error";
  });
}

class SafeWriteTest : public ::testing::Test {
 protected:
  // The folder holds the old file of every writer and the import's source.
  void Fill() {
    for (const Writer& w : Writers()) test::WriteFile(dir_ / w.file, "old " + w.file + "\r\n");
    test::WriteFile(dir_ / "rows.csv", "NUM,PROVINCE,CITY\r\n1380013,北京,北京\r\n1391234,江苏,常州\r\n");
  }
  test::TempDir dir_;
};

TEST_F(SafeWriteTest, WritersWorkUnconfined) {
  Fill();
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.what);
    EXPECT_EQ(Attempt(w, dir_.path(), {}), "no error");
    EXPECT_NE(test::ReadFile(dir_ / w.file), "old " + w.file + "\r\n");
  }
}

TEST_F(SafeWriteTest, ReadOnlyFolderKeepsTheOldFiles) {
  Fill();
  test::OpenToEveryone(dir_.path());
  const fs::path sub = dir_ / "ro";
  fs::create_directory(sub);
  for (const Writer& w : Writers()) fs::copy_file(dir_ / w.file, sub / w.file);
  fs::copy_file(dir_ / "rows.csv", sub / "rows.csv");
  // A portable folder that lost its write permission after the start: a
  // read-only folder at the start would make an installed copy, whose
  // files go elsewhere.
  KeepFolders(DecideFolders(sub));
  ::chmod(sub.c_str(), 0555);
  const std::string before = test::Snapshot(sub);
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.what);
    std::string result = Attempt(w, sub, test::Confinement::Unprivileged());
    EXPECT_EQ(result.rfind("error: ", 0), 0u) << result;
    EXPECT_NE(result.find((sub / w.file).string()), std::string::npos) << "names the file: " << result;
    EXPECT_EQ(test::Snapshot(sub), before);
  }
  ::chmod(sub.c_str(), 0755);
  ForgetFolders(sub);
}

TEST_F(SafeWriteTest, FullDiskKeepsTheOldFiles) {
  Fill();
  const std::string before = test::Snapshot(dir_.path());
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.what);
    // Every new file is longer than this; the old ones are not touched.
    std::string result = Attempt(w, dir_.path(), test::Confinement::FullDisk(16));
    EXPECT_EQ(result.rfind("error: ", 0), 0u) << result;
    EXPECT_EQ(test::Snapshot(dir_.path()), before);
  }
}

TEST_F(SafeWriteTest, SettingsWriteNamesTheFile) {
  test::OpenToEveryone(dir_.path());
  const fs::path sub = dir_ / "ro";
  fs::create_directory(sub);
  ::chmod(sub.c_str(), 0555);
  std::string result = Attempt(Writers()[0], sub, test::Confinement::Unprivileged());
  EXPECT_EQ(result, "error: Unable to write to " + (sub / "config.ini").string());
  EXPECT_FALSE(fs::exists(sub / "config.ini"));
  ::chmod(sub.c_str(), 0755);
}

// Every path below root whose name shows a temporary file.
std::vector<std::string> Leftovers(const fs::path& root) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.path().filename().string().find(".tmp-") != std::string::npos ||
        e.path().extension() == ".lock")
      found.push_back(fs::relative(e.path(), root).string());
  return found;
}

TEST_F(SafeWriteTest, WritingThroughALinkReplacesItsFileAndKeepsTheLink) {
  Fill();
  const fs::path real = dir_ / "real";
  fs::create_directory(real);
  for (const Writer& w : Writers()) {
    SCOPED_TRACE(w.what);
    test::WriteFile(real / w.file, "old");
    fs::remove(dir_ / w.file);
    fs::create_symlink(fs::path("real") / w.file, dir_ / w.file);
    EXPECT_EQ(Attempt(w, dir_.path(), {}), "no error");
    EXPECT_TRUE(fs::is_symlink(dir_ / w.file));
    EXPECT_EQ(fs::read_symlink(dir_ / w.file), fs::path("real") / w.file);
    EXPECT_NE(test::ReadFile(real / w.file), "old");
    EXPECT_EQ(Leftovers(dir_.path()), std::vector<std::string>{});
  }
}

TEST_F(SafeWriteTest, LinkToAFileNotYetThereMakesTheFile) {
  Fill();
  fs::create_directory(dir_ / "real");
  const std::vector<Writer> writers = Writers();
  const Writer& w = writers.back();
  fs::remove(dir_ / w.file);
  fs::create_symlink(fs::path("real") / w.file, dir_ / w.file);
  EXPECT_EQ(Attempt(w, dir_.path(), {}), "no error");
  EXPECT_TRUE(fs::is_symlink(dir_ / w.file));
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / "real" / w.file)));
}

// A device, a FIFO or a folder under the target's name (or at the end of a
// link) is no file to replace: it stays as it was and the writer says so.
TEST_F(SafeWriteTest, TargetThatIsNoRegularFileIsRefusedAndLeftAlone) {
  struct Kind {
    std::string name;  // as the message names it
    std::function<bool(const fs::path&)> make;
    bool throughLink;
  };
  const bool root = ::geteuid() == 0;
  const std::vector<Kind> kinds = {
      {"a FIFO", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, false},
      {"a FIFO", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0644) == 0; }, true},
      // The null device's numbers; only root may make device files.
      {"a device", [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, false},
      {"a device", [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; }, true},
      {"a folder", [](const fs::path& p) { return fs::create_directory(p); }, false},
  };
  Fill();
  for (const Kind& k : kinds) {
    if (k.name == "a device" && !root) continue;
    for (const Writer& w : Writers()) {
      // Reading a FIFO named config.ini before the write is the reader's matter.
      if (w.file == "config.ini" && k.name == "a FIFO") continue;
      SCOPED_TRACE(w.what + " over " + k.name + (k.throughLink ? " through a link" : ""));
      const fs::path target = dir_ / w.file;
      const fs::path special = k.throughLink ? dir_ / ("special-" + w.file) : target;
      fs::remove(target);
      ASSERT_TRUE(k.make(special));
      if (k.throughLink) fs::create_symlink(special.filename(), target);
      struct stat before {};
      ASSERT_EQ(::lstat(special.c_str(), &before), 0);

      const std::string result = Attempt(w, dir_.path(), {});
      EXPECT_EQ(result.rfind("error: ", 0), 0u) << result;
      if (w.file != "config.ini") {  // which has its message of its own
        EXPECT_NE(result.find("it is " + k.name + ", not a regular file"), std::string::npos) << result;
      }
      struct stat after {};
      ASSERT_EQ(::lstat(special.c_str(), &after), 0);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_ino, before.st_ino);
      if (k.throughLink) {
        EXPECT_TRUE(fs::is_symlink(target));
      }
      EXPECT_EQ(Leftovers(dir_.path()), std::vector<std::string>{});
      fs::remove(target);
      fs::remove(special);
      test::WriteFile(target, "old");
    }
  }
}

// A child process with a temporary file and a lock file open tells the
// test through a pipe and waits; the test then ends it by the signal.
TEST_F(SafeWriteTest, TerminatingSignalRemovesTheTemporaryAndLockFiles) {
  const fs::path target = dir_ / "out.csv";
  test::WriteFile(target, "old");
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(::strsignal(sig));
    test::SignalChild child(
        [&](const std::function<void()>& ready) {
          FileLock lock(target);
          AtomicFile file(target);
          file.Write("new");
          ready();
          test::WaitForSignal();
        },
        true);
    ASSERT_TRUE(child.Ready()) << "the child could not make its files";
    EXPECT_EQ(Leftovers(dir_.path()).size(), 2u) << "a temporary file and a lock file while it runs";
    EXPECT_TRUE(child.EndBy(sig));
    EXPECT_EQ(Leftovers(dir_.path()), std::vector<std::string>{});
    EXPECT_EQ(test::ReadFile(target), "old");
  }
}

}  // namespace
}  // namespace phoneloc
