#include "core/lookup/LocationCache.h"

#include <xxhash.h>

#include <cstring>

#include "core/base/AppFolders.h"
#include "core/base/AtomicFile.h"
#include "core/base/InputFile.h"
#include "core/base/Os.h"
#include "core/lookup/LocationLoader.h"

namespace phoneloc {
namespace {
constexpr char kMagic[] = "phoneloc location cache 3\n";

std::uint64_t Checksum(std::string_view bytes) { return XXH3_64bits(bytes.data(), bytes.size()); }

// A snapshot holds a few bytes per row of the database and at most the
// database's own text, so one much larger than the database is no snapshot.
std::uint64_t MaxSnapshotBytes(const DatabaseImage& database) {
  return 2 * database.Size() + (1u << 20);
}

std::string Header(const DatabaseImage& database) { return kMagic + database.ContentKey(); }
}  // namespace

LocationCache::LocationCache(std::filesystem::path database) : cache_(database.string() + ".cache") {}

bool LocationCache::Load(const DatabaseImage& database, LocationTable& out, std::string* problem) const {
  if (LoadFrom(cache_, database, out, problem)) return true;
  return !spare_.empty() && LoadFrom(spare_, database, out, problem);
}

bool LocationCache::LoadFrom(const std::filesystem::path& file, const DatabaseImage& database, LocationTable& out,
                             std::string* problem) const {
  const std::string key = Header(database);
  std::string bytes;
  try {
    bytes = ReadInputFile(file, MaxSnapshotBytes(database));
  } catch (const InputFileError& e) {
    if (problem && e.Kind() != InputFailure::Missing) *problem = std::string(e.what()) + "; the snapshot is ignored";
    return false;
  }
  std::string_view in(bytes);
  if (in.size() < key.size() + sizeof(std::uint64_t) || in.substr(0, key.size()) != key) return false;
  in.remove_prefix(key.size());
  std::uint64_t sum;
  std::memcpy(&sum, in.data() + in.size() - sizeof sum, sizeof sum);
  in.remove_suffix(sizeof sum);
  if (Checksum(in) != sum) return false;
  return out.FromBytes(in);
}

void LocationCache::Save(const DatabaseImage& database, const LocationTable& table) const noexcept {
  try {
    if (!database.StillCurrent()) return;
    const std::filesystem::path& target = spare_.empty() ? cache_ : spare_;
    if (!spare_.empty()) MakeFolder(spare_.parent_path());
    os::FileInfo info;
    if (os::Stat(target, info) && info.kind != os::FileKind::Regular) return;
    std::string bytes = Header(database);
    const std::size_t start = bytes.size();
    table.AppendBytes(bytes);
    const std::uint64_t sum = Checksum(std::string_view(bytes).substr(start));
    bytes.append(reinterpret_cast<const char*>(&sum), sizeof sum);
    // No fsync: a snapshot torn by a crash fails its checksum and is built
    // again, and the wait would be part of every cold start.
    AtomicFile file(target);
    file.Write(bytes);
    file.Commit(false);
  } catch (...) {
  }
}

void WriteLocationSnapshot(const std::filesystem::path& database) noexcept {
  try {
    // The start-up's loading, so that the snapshot is made the way a cold
    // start makes it; one already there is not read.
    LoadRoute route;
    route.snapshot = false;
    LoadSteps steps;
    steps.scan = [](DBConnection& connection, LocationTable& table) {
      LocationTable::Builder builder(table);
      try {
        ScanRows(connection.Handle(), "select * from T_L_MOBILEDB", builder);
        builder.Finish();
      } catch (const DatabaseError&) {
        table.Close();
      }
    };
    steps.log = [](const std::string&) {};
    DBConnection file;
    LocationTable table;
    LoadLocations(database, file, LocationCache(database), route, steps, table);
  } catch (...) {
  }
}

}  // namespace phoneloc
