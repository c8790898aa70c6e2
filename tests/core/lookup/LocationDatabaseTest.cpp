#include "core/lookup/LocationDatabase.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <functional>

#include "core/base/Config.h"
#include "core/base/IniFile.h"
#include "core/lookup/LocationCache.h"

#include "support/InstalledApp.h"
#include "support/TempDir.h"
#include "support/TestDb.h"
#include "support/Messages.h"

namespace phoneloc {
namespace {

using test::ReadFile;
using test::TempDir;

class LocationDatabaseTest : public ::testing::Test {
 protected:
  AppCore& Start() {
    core_ = std::make_unique<AppCore>(dir_.path(), reporter_);
    core_->InitGlobalObjects();
    core_->LoadLocationDatabase();
    return *core_;
  }
  std::string Log() { return ReadFile(dir_ / "ErrorLog.txt"); }
  int LogLines() {
    std::string l = Log();
    int n = 0;
    for (std::size_t p = 0; (p = l.find("\r\n", p)) != std::string::npos; p += 2) ++n;
    return n;
  }
  TempDir dir_;
  RecordingReporter reporter_;
  std::unique_ptr<AppCore> core_;
};

TEST_F(LocationDatabaseTest, LoadsTheTableAndShowsTheFirstDate) {
  test::MakeTestDatabase(dir_ / "Data.mdb", test::SampleRows(), "2026-11-01");
  test::ExecSql(dir_ / "Data.mdb", "INSERT INTO UPDATEDATE VALUES('1999-01-01');");
  AppCore& core = Start();
  ASSERT_TRUE(core.Locations().IsOpen());
  EXPECT_EQ(core.Locations().RowCount(), test::SampleRows().size());
  std::string caption = "Title";
  core.ShowDatabaseDate(caption);
  EXPECT_EQ(caption, "Title    数据库更新日期至：2026-11-01");
  EXPECT_TRUE(reporter_.boxes.empty());
  EXPECT_FALSE(std::filesystem::exists(dir_ / "ErrorLog.txt"));

  bool landline = true;
  ASSERT_TRUE(core.LookupNumber("13912345678", landline));
  EXPECT_FALSE(landline);
  EXPECT_EQ(core.CurrentField(LocField::City), "常州");
  EXPECT_EQ(core.CurrentField(LocField::PostCode), "213000");
  // A failed lookup leaves the current row where it was.
  EXPECT_FALSE(core.LookupNumber("12345", landline));
  EXPECT_EQ(core.CurrentField(LocField::City), "常州");
  // Equal area codes: the first row in table order, every time.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(core.LookupNumber("0755-88888888", landline));
    EXPECT_TRUE(landline);
    EXPECT_EQ(core.CurrentField(LocField::City), "深圳");
  }
}

TEST_F(LocationDatabaseTest, MissingDatabaseShowsOneBoxAndLogsTheDateQuery) {
  AppCore& core = Start();
  ASSERT_EQ(reporter_.boxes.size(), 1u);
  EXPECT_EQ(reporter_.boxes[0].icon, BoxIcon::Error);
  EXPECT_EQ(reporter_.boxes[0].text, texts::kDatabaseLoadFailed);
  EXPECT_EQ(reporter_.boxes[0].caption, "错误");
  std::string caption = "Title";
  core.ShowDatabaseDate(caption);
  EXPECT_EQ(caption, "Title");
  EXPECT_EQ(LogLines(), 1);
  EXPECT_FALSE(core.DBErrorText().empty());
  // Lookups on the closed table: not found, logged once.
  bool landline;
  EXPECT_FALSE(core.LookupNumber("13800138000", landline));
  EXPECT_FALSE(core.LookupNumber("13800138000", landline));
  EXPECT_EQ(LogLines(), 2);
}

TEST_F(LocationDatabaseTest, AFileThatIsNotADatabaseFailsToOpen) {
  test::WriteFile(dir_ / "Data.mdb", std::string(4096, 'x'));
  Start();
  ASSERT_EQ(reporter_.boxes.size(), 1u);
  EXPECT_FALSE(core_->Locations().IsOpen());
}

// A database the user imported into an installed copy and that can no
// longer be read says why, goes to the log, and tells the way back to the
// shipped data; the shipped database's failure keeps its one line.
TEST_F(LocationDatabaseTest, ADamagedOwnDatabaseGivesTheReasonAndTheWayBack) {
  test::InstalledApp installed(dir_.path());
  const std::filesystem::path& app = installed.App();
  const AppFolders folders = installed.Folders();
  const std::filesystem::path own = installed.OwnDatabase();
  std::vector<test::LocRow> many;
  for (int k = 0; k < 3000; ++k)
    many.push_back({std::to_string(1300000 + k), "江苏", "常州", "0519", "213000", "中国移动"});

  struct Case {
    const char* what;
    std::function<void()> make;
    const char* reason;  // in the box
  };
  const std::vector<Case> cases = {
      {"not SQLite", [&] { test::WriteFile(own, std::string(4096, 'x')); }, "文件已损坏或不是号码库"},
      {"truncated",
       [&] {
         test::MakeTestDatabase(own, many, "2026-12-01");
         std::filesystem::resize_file(own, std::filesystem::file_size(own) / 2);
       },
       "文件已损坏或不是号码库"},
      {"a folder", [&] { std::filesystem::create_directories(own); }, "这是一个文件夹，不是文件。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(folders.data);
    std::filesystem::remove_all(folders.state);
    std::filesystem::create_directories(folders.data);
    c.make();
    reporter_.boxes.clear();
    AppCore core(app, reporter_);
    ASSERT_EQ(core.DatabasePath(), own);
    core.InitGlobalObjects();
    EXPECT_FALSE(core.LoadLocationDatabase());
    ASSERT_EQ(reporter_.boxes.size(), 1u);
    const std::string& box = reporter_.boxes[0].text;
    EXPECT_EQ(box.rfind(texts::kDatabaseLoadFailed, 0), 0u) << box;
    EXPECT_NE(box.find(own.string() + "：" + c.reason), std::string::npos) << box;
    EXPECT_NE(box.find(kRemoveOwnDatabase), std::string::npos) << box;
    EXPECT_FALSE(core.DBErrorText().empty());
    // SQLite's English goes to the log, not to the box.
    EXPECT_EQ(box.find(core.DBErrorText()), std::string::npos) << box;
    const std::string log = ReadFile(folders.state / "ErrorLog.txt");
    EXPECT_NE(log.find(core.DBErrorText()), std::string::npos) << log;
    EXPECT_NE(log.find(own.string()), std::string::npos) << log;

    // Removing it does bring the shipped data back.
    std::filesystem::remove_all(own);
    reporter_.boxes.clear();
    AppCore again(app, reporter_);
    again.InitGlobalObjects();
    EXPECT_TRUE(again.LoadLocationDatabase());
    EXPECT_TRUE(reporter_.boxes.empty());
  }

  // The shipped database has no way back to offer.
  reporter_.boxes.clear();
  test::WriteFile(app / "Data.mdb", std::string(4096, 'x'));
  AppCore shipped(app, reporter_);
  shipped.InitGlobalObjects();
  EXPECT_FALSE(shipped.LoadLocationDatabase());
  ASSERT_EQ(reporter_.boxes.size(), 1u);
  EXPECT_EQ(reporter_.boxes[0].text, texts::kDatabaseLoadFailed);
}

TEST_F(LocationDatabaseTest, MissingLocationTableIsOnlyLogged) {
  test::ExecSql(dir_ / "Data.mdb", "CREATE TABLE UPDATEDATE(UPDATEDATE TEXT);");
  AppCore& core = Start();
  EXPECT_TRUE(reporter_.boxes.empty());
  EXPECT_FALSE(core.Locations().IsOpen());
  EXPECT_EQ(LogLines(), 1);
  EXPECT_NE(Log().find("T_L_MOBILEDB"), std::string::npos);
  // An empty UPDATEDATE: no log line and no date.
  std::string caption = "T";
  core.ShowDatabaseDate(caption);
  EXPECT_EQ(caption, "T");
  EXPECT_EQ(LogLines(), 1);
}

TEST_F(LocationDatabaseTest, ExtraColumnsAndOtherTypesAreReadAsText) {
  test::ExecSql(dir_ / "Data.mdb",
                "CREATE TABLE T_L_MOBILEDB(ID INTEGER, num INTEGER, Province TEXT, CITY TEXT, "
                "AREACODE TEXT, POSTCODE INTEGER, RUNCOMP TEXT, NOTE BLOB);"
                "INSERT INTO T_L_MOBILEDB VALUES(1, 1380013, '北京', '北京', '010', 100000, NULL, x'00');"
                "CREATE TABLE UPDATEDATE(UPDATEDATE INTEGER); INSERT INTO UPDATEDATE VALUES(20261101);");
  AppCore& core = Start();
  bool landline;
  ASSERT_TRUE(core.LookupNumber("13800138000", landline));
  EXPECT_EQ(core.CurrentField(LocField::PostCode), "100000");
  EXPECT_EQ(core.CurrentField(LocField::RunComp), "");
  std::string caption;
  core.ShowDatabaseDate(caption);
  EXPECT_EQ(caption, "    数据库更新日期至：20261101");
}

}  // namespace
}  // namespace phoneloc

namespace phoneloc {
namespace {

TEST(LocationCacheTest, SnapshotFollowsTheDatabaseAndSurvivesDamage) {
  TempDir dir;
  RecordingReporter reporter;
  test::MakeTestDatabase(dir / "Data.mdb", test::SampleRows());
  auto cityOf = [&](const char* number) {
    AppCore core(dir.path(), reporter);
    core.InitGlobalObjects();
    EXPECT_TRUE(core.LoadLocationDatabase());
    bool landline;
    return core.LookupNumber(number, landline) ? std::string(core.CurrentField(LocField::City)) : "";
  };
  EXPECT_EQ(cityOf("13800138000"), "北京");
  ASSERT_TRUE(std::filesystem::exists(dir / "Data.mdb.cache"));
  EXPECT_EQ(cityOf("13800138000"), "北京");  // from the snapshot

  // A changed database is read again, not served from the old snapshot.
  test::ExecSql(dir / "Data.mdb", "UPDATE T_L_MOBILEDB SET CITY='昌平' WHERE NUM='1380013';");
  EXPECT_EQ(cityOf("13800138000"), "昌平");

  // A damaged snapshot is ignored.
  std::string bytes = ReadFile(dir / "Data.mdb.cache");
  bytes.resize(bytes.size() - 7);
  test::WriteFile(dir / "Data.mdb.cache", bytes);
  EXPECT_EQ(cityOf("13800138000"), "昌平");
  EXPECT_TRUE(reporter.boxes.empty());
}

namespace fs = std::filesystem;

// A database big enough for the two-thread load, every row in one city.
void MakeCityDatabase(const fs::path& file, const std::string& city) {
  test::ExecSql(file,
                "CREATE TABLE T_L_MOBILEDB(NUM TEXT, PROVINCE TEXT, CITY TEXT, AREACODE TEXT, POSTCODE TEXT, "
                "RUNCOMP TEXT);"
                "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 29999) "
                "INSERT INTO T_L_MOBILEDB SELECT printf('13%05d', i), '省', '" +
                    city +
                    "', '010', '100000', '移动' FROM n;"
                    "CREATE TABLE UPDATEDATE(UPDATEDATE TEXT); INSERT INTO UPDATEDATE VALUES('2026-11-01');");
}

// The city of a number after a start in dir.
std::string CityAfterStart(const fs::path& dir, const char* number) {
  RecordingReporter reporter;
  AppCore core(dir, reporter);
  core.InitGlobalObjects();
  EXPECT_TRUE(core.LoadLocationDatabase());
  bool landline;
  return core.LookupNumber(number, landline) ? std::string(core.CurrentField(LocField::City)) : "";
}

void CopyInPlace(const fs::path& from, const fs::path& to) {
  const std::string bytes = ReadFile(from);
  std::ofstream out(to, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The database is replaced after it was read and before the snapshot is
// written: the start answers from the file it read, whole, and leaves no
// snapshot of that data behind for the new file.
TEST(LocationCacheTest, ADatabaseReplacedWhileStartingLeavesNoSnapshotOfTheOldData) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& newDb, const fs::path& db)> replace;
  } cases[] = {
      {"renamed over (db import, mv)", [](const fs::path& n, const fs::path& d) { fs::rename(n, d); }},
      {"copied over in place", [](const fs::path& n, const fs::path& d) { CopyInPlace(n, d); }},
      {"renamed over with its own snapshot",
       [](const fs::path& n, const fs::path& d) {
         fs::rename(n, d);
         WriteLocationSnapshot(d);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path db = dir / "Data.mdb", cache = dir / "Data.mdb.cache";
    MakeCityDatabase(db, "旧城");
    MakeCityDatabase(dir / "new.mdb", "新城");
    std::string cacheAfterSwap;
    {
      RecordingReporter reporter;
      AppCore core(dir.path(), reporter);
      core.InitGlobalObjects();
      core.SetBeforeSnapshotSave([&] {
        c.replace(dir / "new.mdb", db);
        cacheAfterSwap = fs::exists(cache) ? ReadFile(cache) : "";
      });
      ASSERT_TRUE(core.LoadLocationDatabase());
      ASSERT_EQ(core.Locations().RowCount(), 30000u);
      std::size_t others = 0;
      for (std::size_t r = 0; r < core.Locations().RowCount(); ++r)
        others += core.Locations().Field(static_cast<std::int32_t>(r), LocField::City) != "旧城";
      EXPECT_EQ(others, 0u) << "rows from the other file";
    }
    EXPECT_EQ(fs::exists(cache) ? ReadFile(cache) : "", cacheAfterSwap) << "the snapshot was written over";
    EXPECT_EQ(CityAfterStart(dir.path(), "13000001"), "新城");
    ASSERT_TRUE(fs::exists(cache));
    EXPECT_EQ(CityAfterStart(dir.path(), "13029999"), "新城");
  }
}

// The snapshot belongs to the database's content, not to the file that
// holds it: a copied or unpacked folder starts from it, read-only or not.
TEST(LocationCacheTest, ACopiedFolderKeepsItsSnapshot) {
  TempDir a, b;
  test::MakeTestDatabase(a / "Data.mdb", test::SampleRows());
  EXPECT_EQ(CityAfterStart(a.path(), "13800138000"), "北京");
  ASSERT_TRUE(fs::exists(a / "Data.mdb.cache"));
  for (const char* name : {"Data.mdb", "Data.mdb.cache"}) fs::copy_file(a / name, b / name);
  const std::string snapshot = ReadFile(b / "Data.mdb.cache");
  LocationTable table;
  EXPECT_TRUE(LocationCache(b / "Data.mdb").Load(DatabaseImage(b / "Data.mdb"), table));
  EXPECT_EQ(table.RowCount(), test::SampleRows().size());
  EXPECT_EQ(CityAfterStart(b.path(), "13800138000"), "北京");
  EXPECT_EQ(ReadFile(b / "Data.mdb.cache"), snapshot);
}

// A change of the content voids the snapshot even when size, modification
// time, file and SQLite header stay as they were.
TEST(LocationCacheTest, AnyChangeOfTheContentVoidsTheSnapshot) {
  TempDir dir, other;
  test::MakeTestDatabase(dir / "Data.mdb", test::SampleRows());
  std::vector<test::LocRow> rows = test::SampleRows();
  for (auto& r : rows)
    if (r.city == "北京") r.city = "东京";  // as many bytes
  test::MakeTestDatabase(other / "Data.mdb", rows);
  ASSERT_EQ(fs::file_size(dir / "Data.mdb"), fs::file_size(other / "Data.mdb"));
  EXPECT_EQ(CityAfterStart(dir.path(), "13800138000"), "北京");
  ASSERT_TRUE(fs::exists(dir / "Data.mdb.cache"));

  struct stat before {};
  ASSERT_EQ(::stat((dir / "Data.mdb").c_str(), &before), 0);
  CopyInPlace(other / "Data.mdb", dir / "Data.mdb");
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "Data.mdb").c_str(), times, 0), 0);
  EXPECT_EQ(CityAfterStart(dir.path(), "13800138000"), "东京");
}

// A database in WAL mode keeps changes beside the file, so it is read by
// name as it always was, and gets no snapshot.
TEST(LocationCacheTest, AWalModeDatabaseIsReadByNameWithoutSnapshot) {
  TempDir dir;
  test::MakeTestDatabase(dir / "Data.mdb", test::SampleRows());
  test::ExecSql(dir / "Data.mdb", "PRAGMA journal_mode=WAL;");
  EXPECT_EQ(CityAfterStart(dir.path(), "13800138000"), "北京");
  EXPECT_FALSE(fs::exists(dir / "Data.mdb.cache"));
}

// Something other than a file under the snapshot's or the settings' name
// is not waited on: one log line each, and it stays as it was.
TEST(LocationCacheTest, AFifoUnderTheSnapshotOrSettingsNameIsIgnored) {
  TempDir dir;
  test::MakeTestDatabase(dir / "Data.mdb", test::SampleRows());
  ASSERT_EQ(::mkfifo((dir / "Data.mdb.cache").c_str(), 0644), 0);
  ASSERT_EQ(::mkfifo((dir / "config.ini").c_str(), 0644), 0);
  RecordingReporter reporter;
  for (int start = 0; start < 2; ++start) {
    AppCore core(dir.path(), reporter);
    core.InitGlobalObjects();
    LoadConfig(dir.path(), core.SysParams());
    LoadLookupSettings(dir.path(), core.AppParams());
    ASSERT_TRUE(core.LoadLocationDatabase());
    bool landline;
    EXPECT_TRUE(core.LookupNumber("13800138000", landline));
    EXPECT_EQ(core.AppParams().GetInt("GETAREACODE"), 0);
  }
  EXPECT_TRUE(reporter.boxes.empty());
  const std::string log = ReadFile(dir / "ErrorLog.txt");
  auto count = [&](const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("Data.mdb.cache:"), 2u) << log;  // one per start
  EXPECT_EQ(count("config.ini:"), 1u) << log;      // read three times, logged once
  EXPECT_EQ(count("\r\n"), 3u) << log;
  struct stat st {};
  ASSERT_EQ(::stat((dir / "Data.mdb.cache").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  // The settings are never written over what could not be read.
  IniFile ini(dir / "config.ini");
  EXPECT_THROW(ini.WriteInteger("Version", "GETAREACODE", 1), std::runtime_error);
  ASSERT_EQ(::stat((dir / "config.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Reading is bounded: a snapshot far larger than its database, or a
// settings file of megabytes, is not read (files of holes: no disk, no time).
TEST(LocationCacheTest, OversizedSnapshotAndSettingsAreNotRead) {
  TempDir dir;
  test::MakeTestDatabase(dir / "Data.mdb", test::SampleRows());
  EXPECT_EQ(CityAfterStart(dir.path(), "13800138000"), "北京");
  const std::string snapshot = ReadFile(dir / "Data.mdb.cache");
  fs::resize_file(dir / "Data.mdb.cache", 1ull << 32);
  test::WriteFile(dir / "config.ini", "[Version]\r\nGETAREACODE=1\r\n");
  fs::resize_file(dir / "config.ini", IniFile::kMaxFileBytes + 1);
  RecordingReporter reporter;
  AppCore core(dir.path(), reporter);
  core.InitGlobalObjects();
  LoadLookupSettings(dir.path(), core.AppParams());
  EXPECT_EQ(core.AppParams().GetInt("GETAREACODE"), 0);
  ASSERT_TRUE(core.LoadLocationDatabase());
  bool landline;
  EXPECT_TRUE(core.LookupNumber("13800138000", landline));
  // The slow start wrote a sound snapshot in place of the oversized one.
  EXPECT_EQ(ReadFile(dir / "Data.mdb.cache"), snapshot);
  const std::string log = ReadFile(dir / "ErrorLog.txt");
  EXPECT_NE(log.find("Data.mdb.cache: larger than"), std::string::npos) << log;
  EXPECT_NE(log.find("config.ini: larger than"), std::string::npos) << log;
}

}  // namespace
}  // namespace phoneloc
