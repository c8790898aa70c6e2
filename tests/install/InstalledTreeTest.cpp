// The build installed with cmake --install: the files it holds, and the
// command line run from there, as a package would run it (shipped files in
// PREFIX/share/phoneloc, the user's in the XDG folders), beside a portable
// copy that keeps everything in its own folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "InstallPaths.h"
#include "Installed.h"
#include "core/base/IniFile.h"
#include "support/Confined.h"
#include "support/TempDir.h"

namespace phoneloc::test {
namespace {

namespace fs = std::filesystem;

const char kIconSizes[][8] = {"16", "24", "32", "48", "64", "128", "256"};

class InstalledTreeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    tree_ = std::make_unique<TempDir>();
    OpenToEveryone(tree_->path());
    installError_ = InstallInto(tree_->path() / "usr");
  }
  static void TearDownTestSuite() { tree_.reset(); }
  void SetUp() override { ASSERT_EQ(installError_, ""); }

  static fs::path Prefix() { return tree_->path() / "usr"; }
  static fs::path Cli() { return Prefix() / "bin/phoneloc-cli"; }
  static fs::path Shared() { return Prefix() / "share/phoneloc"; }

  static std::unique_ptr<TempDir> tree_;
  static std::string installError_;
};
std::unique_ptr<TempDir> InstalledTreeTest::tree_;
std::string InstalledTreeTest::installError_;

// Width and height of a PNG from its IHDR chunk; 0 x 0 when it is none.
std::pair<std::uint32_t, std::uint32_t> PngSize(const std::string& bytes) {
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
    return {0, 0};
  auto be32 = [&](std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
  };
  return {be32(16), be32(20)};
}

TEST_F(InstalledTreeTest, HoldsTheProgramsTheirFilesAndTheDesktopIntegration) {
  std::vector<std::string> expected = {
      "bin/phoneloc-cli",        "share/doc/phoneloc/copyright",  "share/man/man1/phoneloc-cli.1.gz",
      "share/phoneloc/Data.mdb", "share/phoneloc/Data.mdb.cache",
  };
  if (PHONELOC_WITH_WINDOW) {
    expected.insert(expected.end(), {
                                        "bin/phoneloc",
                                        "share/applications/com.tolmera.phoneloc.desktop",
                                        "share/icons/hicolor/scalable/apps/com.tolmera.phoneloc.svg",
                                        "share/metainfo/com.tolmera.phoneloc.metainfo.xml",
                                        "share/phoneloc/DevLocal.ini",
                                        "share/phoneloc/Office2013.skinres",
                                        "share/phoneloc/Office2016Dark.skinres",
                                    });
    for (const char* size : kIconSizes)
      expected.push_back(std::string("share/icons/hicolor/") + size + "x" + size + "/apps/com.tolmera.phoneloc.png");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesBelow(Prefix()), expected);
  // What the build left in its application folder, byte for byte.
  for (const char* name : {"Data.mdb", "Data.mdb.cache"})
    EXPECT_EQ(ReadFile(Shared() / name), ReadFile(fs::path(PHONELOC_BUILD_DIR) / "bin" / name)) << name;
  EXPECT_EQ(ReadFile(Prefix() / "share/man/man1/phoneloc-cli.1.gz").substr(0, 2), "\x1f\x8b");
  // The database made from libphonenumber's data names its licence.
  const std::string copyright = ReadFile(Prefix() / "share/doc/phoneloc/copyright");
  EXPECT_NE(copyright.find("Files: usr/share/phoneloc/Data.mdb"), std::string::npos);
  EXPECT_NE(copyright.find("License: Apache-2.0"), std::string::npos);
}

TEST_F(InstalledTreeTest, TheMenuEntryNamesTheProgramInChineseAndEnglish) {
  if (!PHONELOC_WITH_WINDOW) GTEST_SKIP() << "built without the window";
  IniFile entry(Prefix() / "share/applications/com.tolmera.phoneloc.desktop");
  EXPECT_EQ(entry.ReadString("Desktop Entry", "Type", ""), "Application");
  EXPECT_EQ(entry.ReadString("Desktop Entry", "Name", ""), "Phone Number Location Lookup");
  EXPECT_EQ(entry.ReadString("Desktop Entry", "Name[zh_CN]", ""), "手机号码归属地批量查询工具");
  EXPECT_EQ(entry.ReadString("Desktop Entry", "Categories", ""), "Office;");
  // The program it starts and the icon it shows are the installed ones.
  EXPECT_EQ(entry.ReadString("Desktop Entry", "Exec", ""), "phoneloc");
  EXPECT_TRUE(fs::exists(Prefix() / "bin" / entry.ReadString("Desktop Entry", "Exec", "")));
  const std::string icon = entry.ReadString("Desktop Entry", "Icon", "");
  EXPECT_TRUE(fs::exists(Prefix() / "share/icons/hicolor/scalable/apps" / (icon + ".svg")));
  for (const char* size : kIconSizes) {
    const fs::path png = Prefix() / "share/icons/hicolor" / (std::string(size) + "x" + size) / "apps" / (icon + ".png");
    const auto [w, h] = PngSize(ReadFile(png));
    EXPECT_EQ(w, static_cast<std::uint32_t>(std::stoul(size))) << png;
    EXPECT_EQ(h, w) << png;
  }
  const std::string metainfo = ReadFile(Prefix() / "share/metainfo/com.tolmera.phoneloc.metainfo.xml");
  EXPECT_NE(metainfo.find("<launchable type=\"desktop-id\">com.tolmera.phoneloc.desktop</launchable>"),
            std::string::npos);
}

TEST_F(InstalledTreeTest, TheInstalledCommandLineReadsTheShippedFilesAndWritesOnlyTheUsers) {
  TempDir dir;
  UserHome home(dir / "home");
  const std::string before = Snapshot(Prefix());

  // The shipped database, read through its shipped snapshot: no snapshot
  // of the user's is made.
  RunResult r = RunProgram(Cli(), {"phoneloc-cli", "lookup", "13800138000"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "13800138000\t北京\t北京\t010\t100000\t中国移动\n");
  EXPECT_FALSE(fs::exists(home.Cache()));

  // config.ini from ~/.config/phoneloc: its switches add the columns.
  fs::create_directories(home.Config());
  WriteFile(home.Config() / "config.ini", "[Version]\r\nGETAREACODE=1\r\nGETPOSTCODE=1\r\n");
  WriteFile(dir / "numbers.txt", "13800138000\n");
  r = RunProgram(Cli(), {"phoneloc-cli", "batch", (dir / "numbers.txt").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), "13800138000\t北京\t北京\t010\t100000\n");

  // An import without -o goes to ~/.local/share/phoneloc and from then on
  // is read instead of the shipped database.
  WriteFile(dir / "fix.csv",
            "NUM,PROVINCE,CITY,AREACODE,POSTCODE,RUNCOMP\r\n1380013,上海,上海,021,200000,中国移动\r\n");
  r = RunProgram(Cli(), {"phoneloc-cli", "db", "import", (dir / "fix.csv").string(), "--date", "2027-01-01"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(home.Data() / "Data.mdb"));
  r = RunProgram(Cli(), {"phoneloc-cli", "lookup", "13800138000"});
  EXPECT_EQ(r.out, "13800138000\t上海\t上海\t021\t200000\t中国移动\n");
  r = RunProgram(Cli(), {"phoneloc-cli", "db", "info"});
  EXPECT_NE(r.out.find("Database:  " + (home.Data() / "Data.mdb").string() + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Date:      2027-01-01\n"), std::string::npos) << r.out;
  // --db still names any database, the shipped one included.
  r = RunProgram(Cli(), {"phoneloc-cli", "lookup", "--db", (Shared() / "Data.mdb").string(), "13800138000"});
  EXPECT_EQ(r.out, "13800138000\t北京\t北京\t010\t100000\t中国移动\n");

  EXPECT_EQ(Snapshot(Prefix()), before);
}

TEST_F(InstalledTreeTest, APortableCopyKeepsEverythingBesideTheProgram) {
  TempDir dir;
  UserHome home(dir / "home");
  const fs::path app = dir / "phoneloc";
  fs::create_directory(app);
  for (const char* name : {"Data.mdb", "Data.mdb.cache"}) fs::copy_file(Shared() / name, app / name);
  fs::copy_file(Cli(), app / "phoneloc-cli");
  WriteFile(app / "config.ini", "[Version]\r\nGETRUNCOMP=1\r\n");
  WriteFile(dir / "numbers.txt", "13800138000\n");
  RunResult r = RunProgram(app / "phoneloc-cli", {"phoneloc-cli", "batch", (dir / "numbers.txt").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), "13800138000\t北京\t北京\t中国移动\n");

  WriteFile(dir / "fix.csv",
            "NUM,PROVINCE,CITY,AREACODE,POSTCODE,RUNCOMP\r\n1380013,上海,上海,021,200000,中国移动\r\n");
  r = RunProgram(app / "phoneloc-cli", {"phoneloc-cli", "db", "import", (dir / "fix.csv").string()});
  ASSERT_EQ(r.code, 0) << r.err;
  r = RunProgram(app / "phoneloc-cli", {"phoneloc-cli", "lookup", "13800138000"});
  EXPECT_EQ(r.out, "13800138000\t上海\t上海\t021\t200000\t中国移动\n");
  EXPECT_NE(ReadFile(app / "Data.mdb"), ReadFile(Shared() / "Data.mdb"));
  EXPECT_FALSE(fs::exists(dir / "home"));
}

TEST_F(InstalledTreeTest, AReadOnlyCopyRunsInstalledForAUserWithoutWriteAccess) {
  // A portable folder the user may not write to: no package layout, only
  // the permissions decide. Root passes every permission check, so the
  // programs run as the unprivileged user.
  TempDir dir;
  OpenToEveryone(dir.path());
  const fs::path app = dir / "phoneloc";
  fs::create_directory(app);
  for (const char* name : {"Data.mdb", "Data.mdb.cache"}) fs::copy_file(Shared() / name, app / name);
  fs::copy_file(Cli(), app / "phoneloc-cli");
  WriteFile(dir / "fix.csv",
            "NUM,PROVINCE,CITY,AREACODE,POSTCODE,RUNCOMP\r\n1380013,上海,上海,021,200000,中国移动\r\n");
  MakeReadOnly(app);
  fs::create_directory(dir / "home");
  OpenToEveryone(dir / "home");
  const std::string before = Snapshot(app);

  const std::string result = RunConfined(Confinement::Unprivileged(), [&] {
    UserHome home(dir / "home");
    std::string log;
    RunResult r = RunProgram(app / "phoneloc-cli", {"phoneloc-cli", "lookup", "13800138000"});
    log += std::to_string(r.code) + ":" + r.out + r.err;
    r = RunProgram(app / "phoneloc-cli", {"phoneloc-cli", "db", "import", (dir / "fix.csv").string()});
    log += std::to_string(r.code) + ":";
    r = RunProgram(app / "phoneloc-cli", {"phoneloc-cli", "lookup", "13800138000"});
    log += std::to_string(r.code) + ":" + r.out + r.err;
    log += fs::exists(home.Data() / "Data.mdb") ? "imported into the data folder" : "no import in the data folder";
    return log;
  });
  EXPECT_EQ(result,
            "0:13800138000\t北京\t北京\t010\t100000\t中国移动\n"
            "0:"
            "0:13800138000\t上海\t上海\t021\t200000\t中国移动\n"
            "imported into the data folder");
  EXPECT_EQ(Snapshot(app), before);
}

}  // namespace
}  // namespace phoneloc::test
