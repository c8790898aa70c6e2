#include "lookup/DBPkg.h"

#include <limits>

#include "frame/ErrorLog.h"
#include "frame/Text.h"

namespace phoneloc {

DBConnection::~DBConnection() { Close(); }

void DBConnection::Open(const std::filesystem::path& file) {
  Close();
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    throw DatabaseError("Cannot open " + file.string() + ": " + msg);
  }
  // SQLite opens lazily; reading the schema proves the file is a database.
  char* err = nullptr;
  rc = sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    sqlite3_close(db);
    throw DatabaseError("Cannot open " + file.string() + ": " + msg);
  }
  db_ = db;
}

void DBConnection::Close() {
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
}

int ResultSet::FieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < columns_.size(); ++i)
    if (SameName(columns_[i], name)) return static_cast<int>(i);
  return -1;
}

void ScanRows(sqlite3* db, std::string_view sql, RowSink& sink) {
  if (!db) throw DatabaseError("Database is not connected");
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK)
    throw DatabaseError(sqlite3_errmsg(db));
  struct Finalizer {
    sqlite3_stmt* s;
    ~Finalizer() { sqlite3_finalize(s); }
  } fin{st};

  const int n = sqlite3_column_count(st);
  std::vector<std::string> names;
  for (int c = 0; c < n; ++c) {
    const char* name = sqlite3_column_name(st, c);
    names.emplace_back(name ? name : "");
  }
  sink.Columns(names);
  std::vector<std::string_view> values(static_cast<std::size_t>(n));
  for (;;) {
    int rc = sqlite3_step(st);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) throw DatabaseError(sqlite3_errmsg(db));
    for (int c = 0; c < n; ++c) {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
      values[static_cast<std::size_t>(c)] =
          p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(st, c))) : std::string_view{};
    }
    sink.Row(values.data());
  }
}

class ResultCollector : public RowSink {
 public:
  explicit ResultCollector(ResultSet& r) : r_(r) {}
  void Columns(const std::vector<std::string>& names) override {
    r_.columns_ = names;
    r_.offsets_.push_back(0);
  }
  void Row(const std::string_view* values) override {
    for (std::size_t c = 0; c < r_.columns_.size(); ++c) {
      r_.text_.append(values[c]);
      if (r_.text_.size() > std::numeric_limits<std::uint32_t>::max())
        throw DatabaseError("Query result too large");
      r_.offsets_.push_back(static_cast<std::uint32_t>(r_.text_.size()));
    }
    ++r_.rows_;
  }

 private:
  ResultSet& r_;
};

ResultSet ResultSet::Run(sqlite3* db, std::string_view sql) {
  ResultSet r;
  ResultCollector collect(r);
  ScanRows(db, sql, collect);
  r.text_.shrink_to_fit();
  r.offsets_.shrink_to_fit();
  return r;
}

bool DBPkg::OpenQuery(std::string_view sql, std::string& errorText) {
  errorText.clear();
  Close();
  try {
    result_ = ResultSet::Run(Connection ? Connection->Handle() : nullptr, sql);
    active_ = true;
    return true;
  } catch (const DatabaseError& e) {
    errorText = e.what();
    WriteErrorLog(appDir_, "ErrorLog.txt", errorText);
    return false;
  }
}

bool DBPkg::ScanQuery(std::string_view sql, std::string& errorText, RowSink& sink) {
  errorText.clear();
  Close();
  try {
    ScanRows(Connection ? Connection->Handle() : nullptr, sql, sink);
    return true;
  } catch (const DatabaseError& e) {
    errorText = e.what();
    WriteErrorLog(appDir_, "ErrorLog.txt", errorText);
    return false;
  }
}

void DBPkg::Close() {
  result_ = ResultSet{};
  active_ = false;
}

}  // namespace phoneloc
