// Where a copy of the program keeps its files: portable in a folder the user
// may write to, installed in a read-only one or in a package's layout, with
// the user's files in the XDG folders and the shipped database read in place.
#include "core/base/AppFolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Installed.h"
#include "core/base/Config.h"
#include "core/base/ErrorLog.h"
#include "core/base/IniFile.h"
#include "core/lookup/LocationCache.h"
#include "core/lookup/LocationDatabase.h"
#include "core/web/AdInfo.h"
#include "support/Confined.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

namespace phoneloc {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// An installed copy's folder: the sample database with its snapshot, and the
// decision kept as the program keeps it at start. A test process is root, so
// the folder stays writable; what is checked is that nothing writes to it.
class InstalledCopy {
 public:
  explicit InstalledCopy(const fs::path& root, bool keep = true) : app_(root / "share" / "phoneloc") {
    fs::create_directories(app_);
    test::MakeTestDatabase(app_ / kDatabaseFile, test::SampleRows(), "2026-11-01");
    WriteLocationSnapshot(app_ / kDatabaseFile);
    if (keep) KeepFolders(InstalledFolders(app_));
  }
  ~InstalledCopy() { ForgetFolders(app_); }
  const fs::path& App() const { return app_; }

 private:
  fs::path app_;
};

struct Start {
  std::unique_ptr<AppCore> core;
  bool readDatabase = false;  // the table came from the database, not a snapshot
};

Start StartCore(const fs::path& app, Reporter& reporter) {
  Start s;
  s.core = std::make_unique<AppCore>(app, reporter);
  s.core->InitGlobalObjects();
  s.core->SetBeforeSnapshotSave([&s] { s.readDatabase = true; });
  s.core->LoadLocationDatabase();
  s.core->SetBeforeSnapshotSave(nullptr);
  return s;
}

TEST(AppFoldersTest, AWritableFolderIsPortableWithEverythingInIt) {
  TempDir dir;
  const AppFolders f = DecideFolders(dir.path());
  EXPECT_EQ(f.mode, FolderMode::Portable);
  for (UserFolder kind : {UserFolder::Config, UserFolder::State, UserFolder::Data, UserFolder::Cache})
    EXPECT_EQ(f.Of(kind), dir.path());
  EXPECT_EQ(ConfigPath(dir.path()), dir.path() / "config.ini");
  EXPECT_EQ(ImportTargetIn(dir.path()), dir.path() / "Data.mdb");
  EXPECT_EQ(DatabaseIn(dir.path()), dir.path() / "Data.mdb");
  // A folder that is not there is no installed copy: its writes fail
  // instead of going to the user's folders.
  test::UserHome home(dir / "home");
  EXPECT_EQ(DecideFolders(dir / "missing").mode, FolderMode::Portable);
  EXPECT_THROW(WriteErrorLog(dir / "missing", kErrorLogFile, "x"), std::system_error);
  EXPECT_FALSE(fs::exists(dir / "home"));
}

TEST(AppFoldersTest, InstalledFoldersFollowXdgVariablesAndHome) {
  TempDir dir;
  test::UserHome home(dir / "home");
  struct Case {
    const char* name;
    const char* config;  // XDG_CONFIG_HOME, or null to leave it unset
    fs::path expectedConfig;
  };
  const Case cases[] = {
      {"unset: below HOME", nullptr, dir / "home/.config/phoneloc"},
      {"absolute: used", "/srv/cfg", "/srv/cfg/phoneloc"},
      {"relative: invalid, ignored", "cfg", dir / "home/.config/phoneloc"},
      {"empty: ignored", "", dir / "home/.config/phoneloc"},
  };
  for (const Case& c : cases) {
    if (c.config) ::setenv("XDG_CONFIG_HOME", c.config, 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(InstalledFolders(dir / "app").config, c.expectedConfig) << c.name;
  }
  ::unsetenv("XDG_CONFIG_HOME");
  ::setenv("XDG_STATE_HOME", "/x/state", 1);
  ::setenv("XDG_DATA_HOME", "/x/data", 1);
  ::setenv("XDG_CACHE_HOME", "/x/cache", 1);
  const AppFolders f = InstalledFolders(dir / "app");
  EXPECT_EQ(f.mode, FolderMode::Installed);
  EXPECT_EQ(f.state, "/x/state/phoneloc");
  EXPECT_EQ(f.data, "/x/data/phoneloc");
  EXPECT_EQ(f.cache, "/x/cache/phoneloc");
  ::unsetenv("XDG_STATE_HOME");
  ::unsetenv("XDG_DATA_HOME");
  ::unsetenv("XDG_CACHE_HOME");
  EXPECT_EQ(InstalledFolders(dir / "app").state, dir / "home/.local/state/phoneloc");
  EXPECT_EQ(InstalledFolders(dir / "app").data, dir / "home/.local/share/phoneloc");
  EXPECT_EQ(InstalledFolders(dir / "app").cache, dir / "home/.cache/phoneloc");
}

TEST(AppFoldersTest, APackageLayoutIsInstalledEvenForRoot) {
  TempDir dir;
  fs::create_directories(dir / "usr/bin");
  fs::create_directories(dir / "opt/bin");
  fs::create_directories(dir / "usr/share/phoneloc");
  // bin/ beside share/phoneloc: the shipped files are there, and the
  // decision holds whoever runs it; root may write to /usr, and must not.
  const fs::path app = StartApplication(dir / "usr/bin/");
  EXPECT_EQ(app, dir / "usr/share/phoneloc");
  EXPECT_EQ(FoldersOf(app).mode, FolderMode::Installed);
  EXPECT_EQ(::access(app.c_str(), W_OK), 0);
  ForgetFolders(app);
  // Without it, a writable folder of executables is a portable copy.
  const fs::path plain = StartApplication(dir / "opt/bin");
  EXPECT_EQ(plain, dir / "opt/bin");
  EXPECT_EQ(FoldersOf(plain).mode, FolderMode::Portable);
  ForgetFolders(plain);
}

TEST(AppFoldersTest, AFolderTheUserCannotWriteToIsInstalled) {
  TempDir dir;
  test::OpenToEveryone(dir.path());
  fs::create_directory(dir / "readonly");
  fs::create_directory(dir / "open");
  fs::permissions(dir / "readonly", fs::perms(0555));
  test::OpenToEveryone(dir / "open");
  const std::string result = test::RunConfined(test::Confinement::Unprivileged(), [&] {
    std::string r;
    r += DecideFolders(dir / "readonly").mode == FolderMode::Installed ? "installed" : "portable";
    r += ' ';
    r += DecideFolders(dir / "open").mode == FolderMode::Installed ? "installed" : "portable";
    return r;
  });
  EXPECT_EQ(result, "installed portable");
}

TEST(AppFoldersTest, AnInstalledCopyWritesOnlyInTheUsersFolders) {
  TempDir dir;
  test::UserHome home(dir / "home");
  InstalledCopy copy(dir.path());
  const std::string before = test::Snapshot(copy.App());

  // Settings: read from and written to ~/.config/phoneloc/config.ini.
  EXPECT_EQ(ConfigPath(copy.App()), home.Config() / "config.ini");
  IniFile(ConfigPath(copy.App())).WriteString(kVersionSection, "GETAREACODE", "1");
  Pkg appParams;
  LoadLookupSettings(copy.App(), appParams);
  EXPECT_EQ(appParams.GetInt("GETAREACODE"), 1);
  struct stat st {};
  ASSERT_EQ(::stat(home.Config().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // The log and the promotion settings: ~/.local/state/phoneloc.
  WriteErrorLog(copy.App(), kErrorLogFile, "installed message");
  EXPECT_NE(test::ReadFile(home.State() / "ErrorLog.txt").find("\tinstalled message\r\n"), std::string::npos);
  SaveAdInfo(copy.App(), "[21]\nA=1\n");
  EXPECT_EQ(AdInfoPath(copy.App()), home.State() / "ad_info.ini");
  EXPECT_EQ(test::ReadFile(home.State() / "ad_info.ini"), "[21]\r\nA=1\r\n");

  // The shipped database is read until the user imports one; that one wins.
  EXPECT_EQ(DatabaseIn(copy.App()), copy.App() / "Data.mdb");
  EXPECT_EQ(ImportTargetIn(copy.App()), home.Data() / "Data.mdb");
  test::MakeTestDatabase(home.Data() / "Data.mdb", {{"1380013", "上海", "上海", "021", "200000", "中国移动"}},
                         "2027-01-01");
  EXPECT_EQ(DatabaseIn(copy.App()), home.Data() / "Data.mdb");
  RecordingReporter reporter;
  Start s = StartCore(copy.App(), reporter);
  ASSERT_TRUE(s.core->Locations().IsOpen());
  ASSERT_TRUE(s.core->Lookup("13800138000").HasRow());
  EXPECT_EQ(s.core->CurrentField(LocField::Province), "上海");
  // Its snapshot lies beside it, in the user's data folder.
  EXPECT_TRUE(fs::exists(home.Data() / "Data.mdb.cache"));

  EXPECT_EQ(test::Snapshot(copy.App()), before);
}

TEST(AppFoldersTest, TheShippedSnapshotServesAnInstalledStart) {
  TempDir dir;
  test::UserHome home(dir / "home");
  InstalledCopy copy(dir.path());
  RecordingReporter reporter;
  {
    Start s = StartCore(copy.App(), reporter);
    ASSERT_TRUE(s.core->Locations().IsOpen());
    EXPECT_FALSE(s.readDatabase);
    EXPECT_FALSE(fs::exists(home.Cache()));
  }
  // A shipped snapshot that does not fit (damaged, or left from other data)
  // is not rewritten in place, even by root: the user's cache gets one, and
  // the next start reads that.
  const std::string stale = "not a snapshot";
  test::WriteFile(copy.App() / "Data.mdb.cache", stale);
  const std::string before = test::Snapshot(copy.App());
  {
    Start s = StartCore(copy.App(), reporter);
    ASSERT_TRUE(s.core->Locations().IsOpen());
    EXPECT_TRUE(s.readDatabase);
  }
  EXPECT_TRUE(fs::is_regular_file(home.Cache() / "Data.mdb.cache"));
  {
    Start s = StartCore(copy.App(), reporter);
    ASSERT_TRUE(s.core->Locations().IsOpen());
    EXPECT_FALSE(s.readDatabase);
    ASSERT_TRUE(s.core->Lookup("13912345678").HasRow());
    EXPECT_EQ(s.core->CurrentField(LocField::City), "常州");
  }
  EXPECT_EQ(test::Snapshot(copy.App()), before);
  EXPECT_EQ(test::ReadFile(copy.App() / "Data.mdb.cache"), stale);
  EXPECT_TRUE(reporter.boxes.empty());
}

TEST(AppFoldersTest, AnUnwritableHomeStillLetsAnInstalledCopyLookUp) {
  TempDir dir;
  test::OpenToEveryone(dir.path());
  InstalledCopy copy(dir.path(), false);
  test::MakeReadOnly(dir / "share");
  fs::create_directory(dir / "home");
  fs::permissions(dir / "home", fs::perms(0555));
  const std::string result = test::RunConfined(test::Confinement::Unprivileged(), [&] {
    test::UserHome home(dir / "home");
    KeepFolders(InstalledFolders(copy.App()));
    SilentReporter quiet;
    Start s = StartCore(copy.App(), quiet);
    Pkg params;
    LoadLookupSettings(copy.App(), params);
    if (!s.core->Locations().IsOpen()) return std::string("not open");
    if (s.readDatabase) return std::string("read the database instead of the snapshot");
    if (!s.core->Lookup("13800138000").HasRow()) return std::string("not found");
    return std::string(s.core->CurrentField(LocField::City));
  });
  EXPECT_EQ(result, "北京");
  EXPECT_TRUE(fs::is_empty(dir / "home"));
}

}  // namespace
}  // namespace phoneloc
