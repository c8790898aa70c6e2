#pragma once
// A snapshot of the location table beside the database file, so that later
// starts read one flat file instead of decoding every SQLite record (about
// a fifth of a second for the default database). The snapshot belongs to
// one state of the database file: its identity, size, modification time and
// SQLite header (which counts every change) must all match.
#include <filesystem>

#include "lookup/DBPkg.h"

namespace phoneloc {

class LocationCache {
 public:
  explicit LocationCache(std::filesystem::path database);
  const std::filesystem::path& Path() const { return cache_; }
  // True when a snapshot of the database's current state was read.
  bool Load(ResultSet& out) const;
  // Writes the snapshot; any failure (a read-only folder) is ignored.
  void Save(const ResultSet& rows) const noexcept;

 private:
  std::string Key() const;  // empty when the database cannot be examined
  std::filesystem::path database_;
  std::filesystem::path cache_;
};

}  // namespace phoneloc
