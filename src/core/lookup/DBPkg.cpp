#include "core/lookup/DBPkg.h"

#include <sqlite3.h>
#include <xxhash.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "core/base/ErrorLog.h"
#include "core/base/Os.h"
#include "core/base/InputFile.h"
#include "core/base/Text.h"

namespace phoneloc {

namespace {
std::string KeyText(std::uint64_t size, XXH128_hash_t h) {
  const std::uint64_t parts[3] = {size, h.low64, h.high64};
  return std::string(reinterpret_cast<const char*>(parts), sizeof parts);
}

std::string ContentKeyOf(std::string_view bytes) {
  return KeyText(bytes.size(), XXH3_128bits(bytes.data(), bytes.size()));
}
}  // namespace

DatabaseImage::DatabaseImage(std::filesystem::path file) : path_(std::move(file)) {
  file_ = std::make_unique<InputFile>(path_);
  if (file_->Size() > kMaxBytes) throw InputFileError(path_, InputFailure::TooBig, EFBIG, kMaxBytes);
  // The key alone, piece by piece: a start from the snapshot never holds
  // the database in memory.
  std::unique_ptr<XXH3_state_t, decltype(&XXH3_freeState)> state(XXH3_createState(), &XXH3_freeState);
  if (!state) throw std::bad_alloc();
  XXH3_128bits_reset(state.get());
  std::vector<char> buf(1 << 20);
  std::uint64_t size = 0;
  for (;;) {
    const std::int64_t r = os::ReadAt(file_->Fd(), buf.data(), buf.size(), size);
    if (r < 0) throw InputFileError(path_, InputFailure::Other, errno);
    if (r == 0) break;
    // Bytes 18 and 19 of the header are 2 for a database in WAL mode.
    if (size == 0 && r >= 20) walMode_ = buf[18] == 2 || buf[19] == 2;
    size += static_cast<std::uint64_t>(r);
    if (size > kMaxBytes) throw InputFileError(path_, InputFailure::TooBig, EFBIG, kMaxBytes);
    XXH3_128bits_update(state.get(), buf.data(), static_cast<std::size_t>(r));
  }
  key_ = KeyText(size, XXH3_128bits_digest(state.get()));
  size_ = size;
}

DatabaseImage::~DatabaseImage() = default;

const std::string& DatabaseImage::Bytes() const {
  if (!loaded_) {
    // Read through the same descriptor, and keyed on what was read: a file
    // changed in place since the key was taken gets the key of these bytes.
    if (!os::Seek(file_->Fd(), 0)) throw InputFileError(path_, InputFailure::Other, errno);
    bytes_ = file_->ReadAll(kMaxBytes);
    key_ = ContentKeyOf(bytes_);
    size_ = bytes_.size();
    loaded_ = true;
  }
  return bytes_;
}

bool DatabaseImage::StillCurrent() const {
  // Times and sizes can stay the same through a change (a copy over the
  // file within one tick of the clock); the content cannot.
  try {
    return DatabaseImage(path_).ContentKey() == key_;
  } catch (...) {
    return false;
  }
}

DBConnection::~DBConnection() { Close(); }

void DBConnection::OpenImage(const DatabaseImage& image) {
  Close();
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  const std::string& bytes = image.Bytes();
  if (rc == SQLITE_OK) {
    // Read-only and not owned: SQLite reads the image in place, without a
    // copy, and never writes to it.
    auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
    rc = sqlite3_deserialize(db, "main", data, static_cast<sqlite3_int64>(bytes.size()),
                             static_cast<sqlite3_int64>(bytes.size()), SQLITE_DESERIALIZE_READONLY);
  }
  char* err = nullptr;
  // Pages straight from the image instead of copies of them.
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "PRAGMA mmap_size=1073741824", nullptr, nullptr, &err);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, "select count(*) from sqlite_master", nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    std::string msg = err ? err : (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_free(err);
    sqlite3_close(db);
    throw DatabaseError("Cannot open " + image.Path().string() + ": " + msg);
  }
  db_ = db;
}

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
    WriteErrorLog(appDir_, kErrorLogFile, errorText);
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
    WriteErrorLog(appDir_, kErrorLogFile, errorText);
    return false;
  }
}

void DBPkg::Close() {
  result_ = ResultSet{};
  active_ = false;
}

}  // namespace phoneloc
