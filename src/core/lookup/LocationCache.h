#pragma once
// A snapshot of the location table beside the database file, so that later
// starts read one small flat file instead of decoding every SQLite record.
// The snapshot belongs to one state of the database file: its identity,
// size, modification time and SQLite header (which counts every change) must
// all match, and a checksum guards its own bytes.
#include <filesystem>

#include "lookup/LocationTable.h"

namespace phoneloc {

class LocationCache {
 public:
  explicit LocationCache(std::filesystem::path database);
  const std::filesystem::path& Path() const { return cache_; }
  // True when a snapshot of the database's current state was read.
  bool Load(LocationTable& out) const;
  // Writes the snapshot; any failure (a read-only folder) is ignored.
  void Save(const LocationTable& table) const noexcept;

 private:
  std::string Key() const;  // empty when the database cannot be examined
  std::filesystem::path database_;
  std::filesystem::path cache_;
};

// Reads the location table of a database that was just written and leaves
// its snapshot beside it, so that the first start is not a slow one. Any
// failure is ignored: the program then reads the database itself.
void WriteLocationSnapshot(const std::filesystem::path& database) noexcept;

}  // namespace phoneloc
