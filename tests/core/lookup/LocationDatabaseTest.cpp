#include "lookup/LocationDatabase.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "support/TestDb.h"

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
  ASSERT_TRUE(core.Locations.IsOpen());
  EXPECT_EQ(core.Locations.RowCount(), test::SampleRows().size());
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
  EXPECT_EQ(reporter_.boxes[0].text, "装载本地数据库失败，请联系管理员！");
  EXPECT_EQ(reporter_.boxes[0].caption, "错误");
  std::string caption = "Title";
  core.ShowDatabaseDate(caption);
  EXPECT_EQ(caption, "Title");
  EXPECT_EQ(LogLines(), 1);
  EXPECT_FALSE(core.DBErrorText.empty());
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
  EXPECT_FALSE(core_->Locations.IsOpen());
}

TEST_F(LocationDatabaseTest, MissingLocationTableIsOnlyLogged) {
  test::ExecSql(dir_ / "Data.mdb", "CREATE TABLE UPDATEDATE(UPDATEDATE TEXT);");
  AppCore& core = Start();
  EXPECT_TRUE(reporter_.boxes.empty());
  EXPECT_FALSE(core.Locations.IsOpen());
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

}  // namespace
}  // namespace phoneloc
