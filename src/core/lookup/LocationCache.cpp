#include "lookup/LocationCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "frame/AtomicFile.h"

namespace phoneloc {
namespace {
constexpr char kMagic[] = "phoneloc location cache 2\n";

std::uint64_t Checksum(std::string_view bytes) {
  std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ bytes.size();
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t w;
    std::memcpy(&w, bytes.data() + i, 8);
    h = (h ^ w) * 0xff51afd7ed558ccdULL;
    h ^= h >> 29;
  }
  for (; i < bytes.size(); ++i) h = (h ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3ULL;
  return h;
}
}

LocationCache::LocationCache(std::filesystem::path database)
    : database_(std::move(database)), cache_(database_.string() + ".cache") {}

std::string LocationCache::Key() const {
  int fd = ::open(database_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st {};
  char header[100];
  bool ok = ::fstat(fd, &st) == 0 && ::pread(fd, header, sizeof header, 0) == sizeof header;
  ::close(fd);
  if (!ok) return {};
  std::string key(kMagic);
  auto put = [&](auto v) { key.append(reinterpret_cast<const char*>(&v), sizeof v); };
  put(static_cast<std::uint64_t>(st.st_dev));
  put(static_cast<std::uint64_t>(st.st_ino));
  put(static_cast<std::uint64_t>(st.st_size));
  put(static_cast<std::int64_t>(st.st_mtim.tv_sec));
  put(static_cast<std::int64_t>(st.st_mtim.tv_nsec));
  key.append(header, sizeof header);
  return key;
}

bool LocationCache::Load(LocationTable& out) const {
  const std::string key = Key();
  if (key.empty()) return false;
  std::string bytes;
  try {
    bytes = ReadFileBytes(cache_);
  } catch (...) {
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

void LocationCache::Save(const LocationTable& table) const noexcept {
  try {
    std::string bytes = Key();
    if (bytes.empty()) return;
    const std::size_t start = bytes.size();
    table.AppendBytes(bytes);
    const std::uint64_t sum = Checksum(std::string_view(bytes).substr(start));
    bytes.append(reinterpret_cast<const char*>(&sum), sizeof sum);
    // No fsync: a snapshot torn by a crash fails its checksum and is built
    // again, and the wait would be part of every cold start.
    AtomicFile file(cache_);
    file.Write(bytes);
    file.Commit(false);
  } catch (...) {
  }
}

void WriteLocationSnapshot(const std::filesystem::path& database) noexcept {
  try {
    DBConnection connection;
    connection.Open(database);
    LocationTable table;
    LocationTable::Builder builder(table);
    ScanRows(connection.Handle(), "select * from T_L_MOBILEDB", builder);
    builder.Finish();
    LocationCache(database).Save(table);
  } catch (...) {
  }
}

}  // namespace phoneloc
