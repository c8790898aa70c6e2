#pragma once
// A snapshot of the location table beside the database file, so that later
// starts read one small flat file instead of decoding every SQLite record.
// The snapshot belongs to one content of the database: its key is the size
// and a hash of the bytes that were read, so a copied or unpacked folder
// keeps a valid snapshot and any change of the database voids it. A
// checksum guards the snapshot's own bytes.
#include <filesystem>
#include <string>

#include "core/lookup/LocationTable.h"

namespace phoneloc {

class LocationCache {
 public:
  explicit LocationCache(std::filesystem::path database);
  const std::filesystem::path& Path() const { return cache_; }
  // For a database in a folder the program must not write to (an installed
  // copy's own): Load falls back to the spare when the snapshot beside the
  // database does not fit it, and Save writes the spare only.
  void UseSpare(std::filesystem::path spare) { spare_ = std::move(spare); }
  const std::filesystem::path& Spare() const { return spare_; }
  // True when a snapshot of exactly this database content was read. When
  // something other than a readable snapshot file lies under the name (a
  // FIFO, a device, a file far too large), problem says so for the log.
  bool Load(const DatabaseImage& database, LocationTable& out, std::string* problem = nullptr) const;
  // Writes the snapshot of a table read from database, unless the database
  // file changed or was replaced since it was read (the snapshot would then
  // stand for data that is gone) or the name is taken by something other
  // than a regular file. Any failure (a read-only folder) is ignored.
  void Save(const DatabaseImage& database, const LocationTable& table) const noexcept;

 private:
  bool LoadFrom(const std::filesystem::path& file, const DatabaseImage& database, LocationTable& out,
                std::string* problem) const;

  std::filesystem::path cache_;
  std::filesystem::path spare_;
};

// Reads the location table of a database that was just written and leaves
// its snapshot beside it, so that the first start is not a slow one. Any
// failure is ignored: the program then reads the database itself.
void WriteLocationSnapshot(const std::filesystem::path& database) noexcept;

}  // namespace phoneloc
