#include "core/lookup/LocationLoader.h"

#include <sqlite3.h>

#include <exception>
#include <memory>
#include <new>
#include <string>

#include "core/base/InputFile.h"
#include "core/base/TaskGroup.h"

namespace phoneloc {
namespace {

// One integer answer of a query, or false.
bool QueryInt(sqlite3* db, const char* sql, std::int64_t& out, bool& isNull) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
    sqlite3_finalize(st);
    return false;
  }
  bool ok = sqlite3_step(st) == SQLITE_ROW;
  if (ok) {
    isNull = sqlite3_column_type(st, 0) == SQLITE_NULL;
    out = sqlite3_column_int64(st, 0);
  }
  sqlite3_finalize(st);
  return ok;
}

struct Half {
  std::string sql;
  LocationTable table;
  std::exception_ptr error;
  void Read(const DatabaseImage& database, LocationTable::Builder& builder) {
    try {
      DBConnection c;
      c.OpenImage(database);
      ScanRows(c.Handle(), sql, builder);
    } catch (...) {
      error = std::current_exception();
    }
  }
};

// The image of the database: its bytes read once, for every query and the
// snapshot's key; null when the database is read by name.
std::unique_ptr<DatabaseImage> ImageOf(const std::filesystem::path& database, const LoadSteps& steps) {
  std::unique_ptr<DatabaseImage> image;
  try {
    image = std::make_unique<DatabaseImage>(database);
  } catch (const InputFileError& e) {
    if (e.Kind() != InputFailure::TooBig && e.Kind() != InputFailure::NoMemory) throw;
    steps.log(std::string(e.what()) + "; the location table is read without a snapshot");
  } catch (const std::bad_alloc&) {
    steps.log("Out of memory reading " + database.string() + "; the location table is read without a snapshot");
  }
  if (image && image->WalMode()) image.reset();
  return image;
}

}  // namespace

LoadWay LoadLocations(const std::filesystem::path& database, DBConnection& file, const LocationCache& cache,
                      const LoadRoute& route, const LoadSteps& steps, LocationTable& table) {
  // The table and its snapshot come from one reading of the file, so that
  // a database replaced while the program starts can neither mix two files
  // in one table nor leave the old data under the new file.
  const std::unique_ptr<DatabaseImage> image = ImageOf(database, steps);
  file.Open(database);
  if (!image) {
    steps.scan(file, table);
    return table.IsOpen() ? LoadWay::ByName : LoadWay::Failed;
  }
  std::string problem;
  if (route.snapshot && cache.Load(*image, table, &problem)) return LoadWay::Snapshot;
  if (!problem.empty()) steps.log(problem);
  LoadWay way = LoadWay::Parallel;
  if (!route.parallel || !LoadLocationsInParallel(*image, table)) {
    way = LoadWay::Image;
    DBConnection onImage;
    onImage.OpenImage(*image);
    steps.scan(onImage, table);
  }
  if (steps.beforeSnapshotSave) steps.beforeSnapshotSave();
  if (!table.IsOpen()) return LoadWay::Failed;
  cache.Save(*image, table);
  return way;
}

bool LoadLocationsInParallel(const DatabaseImage& database, LocationTable& table) {
  table.Close();
  try {
    database.Bytes();  // read here, before two threads use it
    std::int64_t lo = 0, hi = 0, indexes = 0;
    bool loNull = true, hiNull = true, n = false;
    {
      DBConnection c;
      c.OpenImage(database);
      // A plain rowid table scans in rowid order; an index or a table
      // without rowid could make "select *" answer in another order.
      if (!QueryInt(c.Handle(),
                    "select count(*) from sqlite_master where type='index' and lower(tbl_name)='t_l_mobiledb'",
                    indexes, n) ||
          indexes != 0 || !QueryInt(c.Handle(), "select min(rowid) from T_L_MOBILEDB", lo, loNull) ||
          !QueryInt(c.Handle(), "select max(rowid) from T_L_MOBILEDB", hi, hiNull) || loNull || hiNull ||
          hi - lo < kSplitAtLeast)
        return false;
    }
    const std::int64_t mid = lo + (hi - lo) / 2;
    Half first{"select * from T_L_MOBILEDB where rowid < " + std::to_string(mid) + " order by rowid", {}, {}};
    Half second{"select * from T_L_MOBILEDB where rowid >= " + std::to_string(mid) + " order by rowid", {}, {}};
    LocationTable::Builder joined(table);
    LocationTable::Builder secondBuilder(second.table);
    TaskGroup worker;
    worker.Run([&] { second.Read(database, secondBuilder); });
    first.Read(database, joined);
    worker.Wait();
    if (first.error || second.error) {
      table.Close();
      return false;
    }
    joined.AppendTable(second.table);
    joined.Finish();
    return true;
  } catch (const std::exception&) {
    table.Close();
    return false;
  }
}

}  // namespace phoneloc
