/*
 * Writes a location database. Sqlite wraps one connection and one prepared statement at a time and
 * turns every failure into DatabaseError. WriteDatabase holds a FileLock throughout: it runs
 * beforeWrite, builds the file under AtomicFile's temporary path in one transaction, closes it,
 * then commits the rename and writes the location snapshot. RowsIn counts the rows of an existing
 * target, and WriteLocationDatabase feeds a vector of rows to WriteDatabase.
 */
#include "core/locdata/LocationDbWriter.h"

#include <sqlite3.h>

#include <string>

#include "core/base/AtomicFile.h"
#include "core/locdata/DbImport.h"
#include "core/lookup/DBPkg.h"
#include "core/lookup/LocationCache.h"

namespace phoneloc {
namespace import {
namespace {

class Sqlite {
 public:
  explicit Sqlite(const std::filesystem::path& file) {
    int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    // db_ can be set even when opening fails, which is why its message is preferred. The
    // destructor still closes it.
    if (rc != SQLITE_OK) Throw(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
  }
  ~Sqlite() {
    // Both calls accept null, so destruction is harmless after Close or a failed open.
    sqlite3_finalize(st_);
    sqlite3_close(db_);
  }
  Sqlite(const Sqlite&) = delete;
  Sqlite& operator=(const Sqlite&) = delete;

  void Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : sqlite3_errmsg(db_);
      sqlite3_free(err);
      Throw(msg);
    }
  }
  void Prepare(const char* sql) {
    // Only one statement exists at a time; preparing another finalizes the previous one.
    sqlite3_finalize(st_);
    st_ = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st_, nullptr) != SQLITE_OK) Throw(sqlite3_errmsg(db_));
  }
  void Bind(int col, std::string_view v) {
    // SQLITE_STATIC makes SQLite use the caller's bytes without copying them, so the views must
    // stay valid until Step. That holds because each row is bound and stepped before rowAt is
    // called again.
    if (sqlite3_bind_text(st_, col, v.data(), static_cast<int>(v.size()), SQLITE_STATIC) != SQLITE_OK)
      Throw(sqlite3_errmsg(db_));
  }
  void Step() {
    if (sqlite3_step(st_) != SQLITE_DONE) Throw(sqlite3_errmsg(db_));
    // Reset lets the same insert run again with the next row's bindings.
    sqlite3_reset(st_);
  }
  void Close() {
    sqlite3_finalize(st_);
    st_ = nullptr;
    // Closing here, rather than in the destructor, lets a failed close throw before the rename.
    int rc = sqlite3_close(db_);
    if (rc != SQLITE_OK) Throw(sqlite3_errstr(rc));
    db_ = nullptr;
  }

 private:
  [[noreturn]] static void Throw(const std::string& msg) { throw DatabaseError("Cannot write the database: " + msg); }
  sqlite3* db_ = nullptr;
  sqlite3_stmt* st_ = nullptr;
};

// Every this many rows the writer tells how far it is.
constexpr std::size_t kRowsPerReport = 8192;

}  // namespace

void WriteDatabase(const std::filesystem::path& path, std::size_t rowCount, const RowAt& rowAt, std::string_view date,
                   const std::function<void(std::size_t)>& rowsWritten, const std::function<void()>& onWait,
                   const std::function<void()>& beforeWrite) {
  // Held until the snapshot beside the database is written too, so that
  // the two always come from the same import.
  FileLock lock(path, onWait);
  // Running after the lock is taken means no other writer can change the target between this check
  // and the rename.
  if (beforeWrite) beforeWrite();
  AtomicFile file(path);
  {
    Sqlite db(file.TempPath());
    // The temporary file is thrown away on any failure, so a rollback
    // journal and per-statement syncs would only cost time; AtomicFile
    // syncs the finished file before the rename.
    db.Exec(
        "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
        "CREATE TABLE T_L_MOBILEDB(NUM TEXT, PROVINCE TEXT, CITY TEXT, AREACODE TEXT, "
        "POSTCODE TEXT, RUNCOMP TEXT);"
        "CREATE TABLE UPDATEDATE(UPDATEDATE TEXT);");
    db.Prepare("INSERT INTO T_L_MOBILEDB VALUES(?,?,?,?,?,?)");
    std::array<std::string_view, 6> columns;
    for (std::size_t i = 0; i < rowCount; ++i) {
      // Reports come at rows 0, 8192, 16384 and so on; for 20000 rows the calls are 0, 8192 and
      // 16384, then 20000 after the commit.
      if (rowsWritten && i % kRowsPerReport == 0) rowsWritten(i);
      rowAt(i, columns);
      for (int c = 0; c < 6; ++c) db.Bind(c + 1, columns[static_cast<std::size_t>(c)]);
      db.Step();
    }
    if (!date.empty()) {
      db.Prepare("INSERT INTO UPDATEDATE VALUES(?)");
      db.Bind(1, date);
      db.Step();
    }
    // The commit and close happen inside this block, so the connection is gone before AtomicFile
    // renames the file.
    db.Exec("COMMIT;");
    db.Close();
  }
  // This report comes before the rename, so anything it throws leaves the target as it was.
  if (rowsWritten) rowsWritten(rowCount);
  file.Commit();
  // The snapshot is written while the lock is still held, so it matches the database just renamed
  // into place.
  WriteLocationSnapshot(path);
}

std::size_t RowsIn(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return 0;
  try {
    DBConnection c;
    c.Open(path);
    const ResultSet r = ResultSet::Run(c.Handle(), "select count(*) from T_L_MOBILEDB");
    // Any failure, such as a missing table or an unreadable count, yields 0 through the catch
    // below.
    if (r.RowCount() != 1 || r.ColumnCount() != 1) return 0;
    return static_cast<std::size_t>(std::stoull(std::string(r.Value(0, 0))));
  } catch (const std::exception&) {
    return 0;
  }
}

}  // namespace import

void WriteLocationDatabase(const std::filesystem::path& path, const std::vector<LocationRow>& rows,
                           std::string_view date, const std::function<void()>& onWait) {
  import::WriteDatabase(
      path, rows.size(),
      [&](std::size_t i, std::array<std::string_view, 6>& c) {
        const LocationRow& r = rows[i];
  c = {r.num, r.province, r.city, r.areaCode, r.postCode, r.runComp};
},
      date, {}, onWait);
}  // namespace phoneloc

}  // namespace phoneloc
