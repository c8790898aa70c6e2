#include "frame/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

namespace phoneloc {
namespace fs = std::filesystem;

namespace {
[[noreturn]] void Fail(const std::string& what, const fs::path& p) {
  throw std::system_error(errno, std::generic_category(), what + " " + p.string());
}
}  // namespace

AtomicFile::AtomicFile(fs::path target) : target_(std::move(target)) {
  std::string tmpl = target_.string() + ".tmp-XXXXXX";
  fd_ = ::mkstemp(tmpl.data());
  if (fd_ < 0) Fail("Cannot create a file beside", target_);
  temp_ = tmpl;
  // Keep the permissions of the file being replaced, or the usual ones.
  struct stat st {};
  mode_t mode = 0644;
  if (::stat(target_.c_str(), &st) == 0) mode = st.st_mode & 07777;
  ::fchmod(fd_, mode);
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(temp_.c_str());
}

void AtomicFile::Write(std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t w = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      Fail("Cannot write", temp_);
    }
    done += static_cast<std::size_t>(w);
  }
}

void AtomicFile::CloseFd() {
  if (fd_ >= 0) {
    int f = fd_;
    fd_ = -1;
    if (::close(f) != 0) Fail("Cannot write", temp_);
  }
}

void AtomicFile::Commit(bool sync) {
  if (sync && fd_ >= 0 && ::fsync(fd_) != 0 && errno != EINVAL) Fail("Cannot write", temp_);
  CloseFd();
  if (::rename(temp_.c_str(), target_.c_str()) != 0) Fail("Cannot replace", target_);
  committed_ = true;
  if (!sync) return;
  // The rename itself reaches the disk with the folder's entry. The file is
  // whole either way, so a folder that cannot be synced is no failure.
  fs::path folder = target_.parent_path();
  if (folder.empty()) folder = ".";
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void WriteFileAtomic(const fs::path& target, std::string_view bytes) {
  AtomicFile f(target);
  f.Write(bytes);
  f.Commit();
}

std::string ReadFileBytes(const fs::path& path, std::uint64_t maxBytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("Cannot open", path);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int e = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    errno = e;
    Fail("Cannot read", path);
  }
  auto tooLong = [&] {
    ::close(fd);
    errno = EFBIG;
    Fail("Cannot read", path);
  };
  if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) > maxBytes) tooLong();
  std::string data;
  if (st.st_size > 0) data.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      errno = e;
      Fail("Cannot read", path);
    }
    if (r == 0) break;
    if (static_cast<std::uint64_t>(r) > maxBytes - data.size()) tooLong();
    data.append(buf, static_cast<std::size_t>(r));
  }
  ::close(fd);
  return data;
}

}  // namespace phoneloc
