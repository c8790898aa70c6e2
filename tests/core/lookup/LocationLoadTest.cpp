// Every way the start-up can load the location table (LocationLoader.h),
// each forced by its database or by a narrower route: the same table as
// one query on the file, the way the table says, and a snapshot only where
// one can stand for the bytes that were read.
#include "core/lookup/LocationLoader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/lookup/AppCore.h"
#include "support/Messages.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

namespace phoneloc {
namespace {

namespace fs = std::filesystem;

// Rows enough for the parallel reading, with gaps in the rowids.
void MakeSplittableDatabase(const fs::path& file) {
  test::MakeTestDatabase(file, test::SampleRows());
  test::ExecSql(file, "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                          std::to_string(kSplitAtLeast + 5000) +
                          ") INSERT INTO T_L_MOBILEDB SELECT printf('15%05d', i), 'P' || (i % 31), 'C' || (i % 97), "
                          "printf('0%d', 300 + i % 97), '100000', 'R' || (i % 3) FROM n;"
                          "DELETE FROM T_L_MOBILEDB WHERE rowid % 1000 = 7;");
}

std::string Bytes(const LocationTable& t) {
  std::string out;
  t.AppendBytes(out);
  return out;
}

// The reference: one query on the file itself.
std::string OneQuery(const fs::path& file) {
  DBConnection c;
  c.Open(file);
  LocationTable t;
  t.Assign(ResultSet::Run(c.Handle(), "select * from T_L_MOBILEDB"));
  return Bytes(t);
}

const char* Name(LoadWay w) {
  switch (w) {
    case LoadWay::Failed: return "failed";
    case LoadWay::Snapshot: return "snapshot";
    case LoadWay::Parallel: return "parallel";
    case LoadWay::Image: return "image";
    case LoadWay::ByName: return "by name";
  }
  return "?";
}

TEST(LocationLoad, EveryWayGivesTheTableOfOneQuery) {
  LoadRoute oneQuery;
  oneQuery.parallel = false;
  LoadRoute noSnapshot;
  noSnapshot.snapshot = false;
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
    LoadRoute route;
    LoadWay first, second;  // two starts one after the other
    bool snapshot;          // left beside the database
  };
  const std::vector<Case> cases = {
      {"splittable", MakeSplittableDatabase, {}, LoadWay::Parallel, LoadWay::Snapshot, true},
      {"splittable, one query", MakeSplittableDatabase, oneQuery, LoadWay::Image, LoadWay::Snapshot, true},
      {"splittable, snapshot not read", MakeSplittableDatabase, noSnapshot, LoadWay::Parallel, LoadWay::Parallel, true},
      {"few rows",
       [](const fs::path& f) { test::MakeTestDatabase(f, test::SampleRows()); },
       {},
       LoadWay::Image,
       LoadWay::Snapshot,
       true},
      {"an index",
       [](const fs::path& f) {
         MakeSplittableDatabase(f);
         test::ExecSql(f, "CREATE INDEX i ON T_L_MOBILEDB(CITY);");
       },
       {},
       LoadWay::Image,
       LoadWay::Snapshot,
       true},
      {"WAL mode",
       [](const fs::path& f) {
         MakeSplittableDatabase(f);
         test::ExecSql(f, "PRAGMA journal_mode=WAL;");
       },
       {},
       LoadWay::ByName,
       LoadWay::ByName,
       false},
      {"no location table",
       [](const fs::path& f) { test::ExecSql(f, "CREATE TABLE other(x);"); },
       {},
       LoadWay::Failed,
       LoadWay::Failed,
       false},
  };
  for (const Case& c : cases) {
    test::TempDir dir;
    c.make(dir / "Data.mdb");
    const bool hasTable = c.first != LoadWay::Failed;
    const std::string expected = hasTable ? OneQuery(dir / "Data.mdb") : std::string();
    RecordingReporter reporter;
    for (LoadWay way : {c.first, c.second}) {
      AppCore core(dir.path(), reporter);
      core.SetDatabasePath(dir / "Data.mdb");
      core.InitGlobalObjects();
      core.SetLoadRoute(c.route);
      EXPECT_EQ(core.LoadLocationDatabase(), hasTable) << c.what;
      EXPECT_STREQ(Name(core.LastLoadWay()), Name(way)) << c.what;
      if (!hasTable) continue;
      EXPECT_EQ(Bytes(core.Locations()), expected) << c.what << ", " << Name(way);
      // The connection the start-up keeps answers its other queries.
      std::string caption;
      core.ShowDatabaseDate(caption);
      EXPECT_NE(caption.find("2026-11-01"), std::string::npos) << c.what << ", " << Name(way);
    }
    EXPECT_EQ(fs::exists(dir / "Data.mdb.cache"), c.snapshot) << c.what;
  }
}

}  // namespace
}  // namespace phoneloc
