#include "lookup/LocationCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "frame/AtomicFile.h"

namespace phoneloc {
namespace {
constexpr char kMagic[] = "phoneloc location cache 1\n";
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

bool LocationCache::Load(ResultSet& out) const {
  const std::string key = Key();
  if (key.empty()) return false;
  std::string bytes;
  try {
    bytes = ReadFileBytes(cache_);
  } catch (...) {
    return false;
  }
  std::string_view in(bytes);
  if (in.substr(0, key.size()) != key) return false;
  in.remove_prefix(key.size());
  return ResultSet::FromBytes(in, out);
}

void LocationCache::Save(const ResultSet& rows) const noexcept {
  try {
    std::string bytes = Key();
    if (bytes.empty()) return;
    rows.AppendBytes(bytes);
    WriteFileAtomic(cache_, bytes);
  } catch (...) {
  }
}

}  // namespace phoneloc
