// What the rest of the core relies on of the operating-system interface: the
// cases a port to another system must pass as well.
#include "core/base/Os.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string>

#include "support/TempDir.h"

namespace phoneloc::os {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(OsTest, StatTellsTheKindsApartAndLinkStatSeesTheLink) {
  TempDir dir;
  WriteFile(dir / "file", "12345");
  std::filesystem::create_directory(dir / "folder");
  std::filesystem::create_symlink(dir / "file", dir / "link");
  FileInfo info;
  ASSERT_TRUE(Stat(dir / "file", info));
  EXPECT_EQ(info.kind, FileKind::Regular);
  EXPECT_EQ(info.size, 5u);
  FileInfo viaLink;
  ASSERT_TRUE(Stat(dir / "link", viaLink));
  EXPECT_TRUE(viaLink.SameFile(info));
  ASSERT_TRUE(LinkStat(dir / "link", viaLink));
  EXPECT_EQ(viaLink.kind, FileKind::Link);
  ASSERT_TRUE(Stat(dir / "folder", info));
  EXPECT_EQ(info.kind, FileKind::Directory);
  std::string target;
  ASSERT_TRUE(ReadLink(dir / "link", target));
  EXPECT_EQ(target, (dir / "file").string());
  EXPECT_FALSE(Stat(dir / "missing", info));
  EXPECT_EQ(errno, ENOENT);
}

TEST(OsTest, ReadsAtAnOffsetWithoutMovingAndWritesWhole) {
  TempDir dir;
  WriteFile(dir / "f", "abcdef");
  const Fd fd = OpenRead(dir / "f", true);
  ASSERT_GE(fd, 0);
  char buf[8] = {};
  EXPECT_EQ(ReadAt(fd, buf, 3, 2), 3);
  EXPECT_EQ(std::string(buf, 3), "cde");
  EXPECT_EQ(Read(fd, buf, 2), 2);  // still at the start
  EXPECT_EQ(std::string(buf, 2), "ab");
  EXPECT_TRUE(Seek(fd, 5));
  EXPECT_EQ(Read(fd, buf, 8), 1);
  EXPECT_EQ(Read(fd, buf, 8), 0);
  EXPECT_TRUE(Close(fd));

  const Fd out = OpenAppend(dir / "log");
  ASSERT_GE(out, 0);
  EXPECT_TRUE(WriteAll(out, "one "));
  EXPECT_TRUE(WriteAll(out, "two"));
  EXPECT_TRUE(Sync(out));
  EXPECT_TRUE(Close(out));
  EXPECT_EQ(ReadFile(dir / "log"), "one two");
}

TEST(OsTest, UniqueFilesRenameOverTargets) {
  TempDir dir;
  WriteFile(dir / "target", "old");
  std::string pattern = (dir / "target.tmp-XXXXXX").string();
  const Fd fd = CreateUnique(pattern);
  ASSERT_GE(fd, 0);
  EXPECT_NE(pattern.substr(pattern.size() - 6), "XXXXXX");
  EXPECT_TRUE(WriteAll(fd, "new"));
  EXPECT_TRUE(SetPermissions(fd, 0600));
  EXPECT_TRUE(Close(fd));
  ASSERT_TRUE(Rename(pattern, dir / "target"));
  SyncFolder(dir.path());
  EXPECT_EQ(ReadFile(dir / "target"), "new");
  FileInfo info;
  ASSERT_TRUE(Stat(dir / "target", info));
  EXPECT_EQ(info.permissions, 0600u);
  EXPECT_FALSE(std::filesystem::exists(pattern));
  EXPECT_TRUE(Remove(dir / "target"));
  EXPECT_FALSE(Remove(dir / "target"));
}

// Two openings of one file are two holders, as two programs would be.
TEST(OsTest, AnExclusiveLockKeepsOutASecondHolderUntilClosed) {
  TempDir dir;
  const Fd first = OpenReadWrite(dir / "f.lock");
  const Fd second = OpenReadWrite(dir / "f.lock");
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_TRUE(LockExclusive(first, false));
  EXPECT_FALSE(LockExclusive(second, false));
  EXPECT_EQ(errno, EWOULDBLOCK);
  Close(first);
  EXPECT_TRUE(LockExclusive(second, false));
  Close(second);
}

// Sets an environment variable for one scope and puts the old value back.
class EnvVar {
 public:
  EnvVar(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~EnvVar() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(OsTest, UserFoldersFollowTheXdgRules) {
  struct Case {
    const char* name;
    const char* xdgConfig;
    const char* home;
    std::filesystem::path wantConfig, wantData, wantCache;
  } cases[] = {
      {"defaults under home", nullptr, "/home/u", "/home/u/.config", "/home/u/.local/share", "/home/u/.cache"},
      {"an absolute XDG folder wins", "/cfg", "/home/u", "/cfg", "/home/u/.local/share", "/home/u/.cache"},
      {"a relative one is ignored", "cfg", "/home/u", "/home/u/.config", "/home/u/.local/share", "/home/u/.cache"},
  };
  EnvVar data("XDG_DATA_HOME", nullptr), cache("XDG_CACHE_HOME", nullptr);
  for (const Case& c : cases) {
    EnvVar config("XDG_CONFIG_HOME", c.xdgConfig), home("HOME", c.home);
    EXPECT_EQ(UserFolderPath(UserFolder::Config), c.wantConfig) << c.name;
    EXPECT_EQ(UserFolderPath(UserFolder::Data), c.wantData) << c.name;
    EXPECT_EQ(UserFolderPath(UserFolder::Cache), c.wantCache) << c.name;
  }
}

TEST(OsTest, TheExecutableIsFound) {
  const std::filesystem::path exe = ExecutablePath();
  ASSERT_FALSE(exe.empty());
  EXPECT_TRUE(exe.is_absolute());
  EXPECT_TRUE(std::filesystem::is_regular_file(exe)) << exe;
}

}  // namespace
}  // namespace phoneloc::os
