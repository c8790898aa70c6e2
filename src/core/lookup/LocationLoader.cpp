#include "core/lookup/LocationLoader.h"

#include <sqlite3.h>

#include <exception>
#include <string>

#include "core/base/TaskGroup.h"

namespace phoneloc {
namespace {

constexpr std::int64_t kSplitAtLeast = 20000;  // fewer rows are read at once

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

}  // namespace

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
