#pragma once
// The database layer: a read-only connection to the location database and
// query holders whose opened result lies wholly in memory. SQLite itself
// stays behind this header: its handle is only named here, never included.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace phoneloc {

class InputFile;

class DatabaseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bytes of a database file, read once through one descriptor, so that
// every connection opened on them (see DBConnection::OpenImage) reads the
// same file in the same state, whatever happens to the name meanwhile.
class DatabaseImage {
 public:
  // Files beyond this are read through SQLite by name instead.
  static constexpr std::uint64_t kMaxBytes = 1ull << 30;
  // Opens the file and takes its key. Throws InputFileError.
  explicit DatabaseImage(std::filesystem::path file);
  ~DatabaseImage();
  // The whole file, read on first use. Throws InputFileError.
  const std::string& Bytes() const;
  const std::filesystem::path& Path() const { return path_; }
  std::uint64_t Size() const { return size_; }
  // A database in WAL mode has changes outside this file, and SQLite cannot
  // read it from memory: it is read by name, without the image.
  bool WalMode() const { return walMode_; }
  // Describes the content alone (size and a 128-bit hash), so that a copy
  // of the file has the same key and any change of a byte gives another.
  const std::string& ContentKey() const { return key_; }
  // True while the name still leads to a file of exactly this content
  // (it is read again: only for the slow start, where it costs little).
  bool StillCurrent() const;

 private:
  std::filesystem::path path_;
  std::unique_ptr<InputFile> file_;
  mutable std::string bytes_;
  mutable std::string key_;
  mutable std::uint64_t size_ = 0;
  mutable bool loaded_ = false;
  bool walMode_ = false;
};

// A read-only connection. Opening checks that the file really is a
// database, so a missing, unreadable or foreign file fails here.
class DBConnection {
 public:
  DBConnection() = default;
  ~DBConnection();
  DBConnection(const DBConnection&) = delete;
  DBConnection& operator=(const DBConnection&) = delete;

  void Open(const std::filesystem::path& file);  // throws DatabaseError
  // A connection on the bytes of image, which must outlive it. Throws
  // DatabaseError.
  void OpenImage(const DatabaseImage& image);
  void Close();
  bool Connected() const { return db_ != nullptr; }
  sqlite3* Handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// Receives a query's result row by row: every value as text, NULL as empty
// text. The values are valid only during the call.
class RowSink {
 public:
  virtual ~RowSink() = default;
  virtual void Columns(const std::vector<std::string>& names) = 0;
  virtual void Row(const std::string_view* values) = 0;
};

// Runs a statement and hands its rows to sink. Throws DatabaseError.
void ScanRows(sqlite3* db, std::string_view sql, RowSink& sink);

// A query's whole result: every value as text, NULL as empty text.
class ResultSet {
 public:
  std::size_t RowCount() const { return rows_; }
  std::size_t ColumnCount() const { return columns_.size(); }
  const std::vector<std::string>& Columns() const { return columns_; }
  // Index of the column whose name matches without regard to ASCII case; -1.
  int FieldIndex(std::string_view name) const;
  std::string_view Value(std::size_t row, std::size_t col) const {
    std::size_t i = row * columns_.size() + col;
    return std::string_view(text_).substr(offsets_[i], offsets_[i + 1] - offsets_[i]);
  }

  // Runs a statement and collects its result. Throws DatabaseError.
  static ResultSet Run(sqlite3* db, std::string_view sql);

 private:
  friend class ResultCollector;
  std::vector<std::string> columns_;
  std::string text_;
  std::vector<std::uint32_t> offsets_;  // rows * columns + 1 entries
  std::size_t rows_ = 0;
};

// A query holder: one query and its in-memory result. A failed query is
// logged to ErrorLog.txt in the application folder, never shown.
class DBPkg {
 public:
  explicit DBPkg(std::filesystem::path appDir) : appDir_(std::move(appDir)) {}

  void AttachConnection(DBConnection* connection) { Connection = connection; }
  // Replaces the query by sql and opens it. False, with the error text set
  // and a line in the error log, when it fails.
  bool OpenQuery(std::string_view sql, std::string& errorText);
  // Runs sql and hands its rows to sink instead of keeping them; failures
  // are reported and logged as by OpenQuery.
  bool ScanQuery(std::string_view sql, std::string& errorText, RowSink& sink);
  void Close();
  bool Active() const { return active_; }
  const ResultSet& Result() const { return result_; }

  DBConnection* Connection = nullptr;

 private:
  std::filesystem::path appDir_;
  ResultSet result_;
  bool active_ = false;
};

}  // namespace phoneloc
