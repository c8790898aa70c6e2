// The operating-system interface (Os.h) on Linux and other POSIX systems.
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/base/Os.h"

namespace phoneloc::os {
namespace {

static_assert(kMaxPath >= PATH_MAX);

FileKind KindOf(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::Regular;
  if (S_ISDIR(mode)) return FileKind::Directory;
  if (S_ISLNK(mode)) return FileKind::Link;
  if (S_ISFIFO(mode)) return FileKind::Fifo;
  if (S_ISCHR(mode)) return FileKind::CharDevice;
  if (S_ISBLK(mode)) return FileKind::BlockDevice;
  if (S_ISSOCK(mode)) return FileKind::Socket;
  return FileKind::Other;
}

void Fill(const struct stat& st, FileInfo& info) {
  info.kind = KindOf(st.st_mode);
  info.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
  info.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
  info.device = static_cast<std::uint64_t>(st.st_dev);
  info.inode = static_cast<std::uint64_t>(st.st_ino);
  info.owner = static_cast<std::uint32_t>(st.st_uid);
  info.modified = st.st_mtime;
}

void BlockTerminationSignals(sigset_t* old) {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
  pthread_sigmask(SIG_BLOCK, &set, old);
}

void (*g_cleanup)() noexcept = nullptr;

extern "C" void OnTerminatingSignal(int sig) {
  const int saved = errno;
  if (g_cleanup) g_cleanup();
  // Ends the process by the same signal, so that the caller sees how it
  // ended: the signal is blocked while this runs and arrives on return.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
  errno = saved;
}

}  // namespace

bool Stat(const std::filesystem::path& path, FileInfo& info) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  Fill(st, info);
  return true;
}

bool LinkStat(const std::filesystem::path& path, FileInfo& info) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  Fill(st, info);
  return true;
}

bool StatFd(Fd fd, FileInfo& info) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  Fill(st, info);
  return true;
}

bool ReadLink(const std::filesystem::path& path, std::string& target) {
  std::string link(PATH_MAX, '\0');
  const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
  if (n < 0) return false;
  link.resize(static_cast<std::size_t>(n));
  target = std::move(link);
  return true;
}

Fd OpenRead(const std::filesystem::path& path, bool withoutWaiting) {
  if (!withoutWaiting) return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  const Fd fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd >= 0) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  }
  return fd;
}

Fd Reopen(Fd fd) {
  const Fd again = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (again < 0) return -1;
  FileInfo a, b;
  if (!StatFd(fd, a) || !StatFd(again, b) || !a.SameFile(b) || b.kind != FileKind::Regular) {
    ::close(again);
    return -1;
  }
  return again;
}

Fd OpenAppend(const std::filesystem::path& path) {
  return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

Fd OpenReadWrite(const std::filesystem::path& path) { return ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644); }

Fd CreateUnique(std::string& pattern) { return ::mkstemp(pattern.data()); }

bool Close(Fd fd) { return ::close(fd) == 0; }

std::int64_t Read(Fd fd, void* buf, std::size_t size) {
  for (;;) {
    const ssize_t r = ::read(fd, buf, size);
    if (r >= 0 || errno != EINTR) return r;
  }
}

std::int64_t ReadAt(Fd fd, void* buf, std::size_t size, std::uint64_t offset) {
  for (;;) {
    const ssize_t r = ::pread(fd, buf, size, static_cast<off_t>(offset));
    if (r >= 0 || errno != EINTR) return r;
  }
}

bool WriteAll(Fd fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(w);
  }
  return true;
}

bool WriteAllAt(Fd fd, std::string_view bytes, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t w = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(w);
  }
  return true;
}

bool Seek(Fd fd, std::uint64_t offset) {
  return ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

bool SetPermissions(Fd fd, std::uint32_t permissions) { return ::fchmod(fd, static_cast<mode_t>(permissions)) == 0; }

bool Sync(Fd fd) { return ::fsync(fd) == 0; }

void SyncFolder(const std::filesystem::path& folder) {
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

void SyncFile(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool Remove(const std::filesystem::path& path) { return ::unlink(path.c_str()) == 0; }

bool Link(const std::filesystem::path& existing, const std::filesystem::path& name) {
  return ::link(existing.c_str(), name.c_str()) == 0;
}

void RemoveInHandler(const char* path) noexcept { ::unlink(path); }

void RenameInHandler(const char* from, const char* to) noexcept { ::rename(from, to); }

bool LockExclusive(Fd fd, bool wait) {
  if (!wait) return ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  for (;;) {
    if (::flock(fd, LOCK_EX) == 0) return true;
    if (errno != EINTR) return false;
  }
}

std::FILE* OpenStream(Fd fd, const char* mode) { return ::fdopen(fd, mode); }

bool IsTerminal(Fd fd) { return ::isatty(fd) != 0; }

bool IsOpen(Fd fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

std::int64_t BytesWaiting(Fd fd) {
  int n = 0;
  return ::ioctl(fd, FIONREAD, &n) == 0 && n > 0 ? n : 0;
}

TerminationSignalsHeld::TerminationSignalsHeld() {
  static_assert(sizeof(sigset_t) <= sizeof old_ && alignof(sigset_t) <= 8);
  BlockTerminationSignals(new (old_) sigset_t);
}

TerminationSignalsHeld::~TerminationSignalsHeld() {
  pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(old_), nullptr);
}

void OnTerminationSignals(void (*cleanup)() noexcept) {
  g_cleanup = cleanup;
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = OnTerminatingSignal;
    sigemptyset(&sa.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&sa.sa_mask, s);
    ::sigaction(sig, &sa, nullptr);
  }
}

void IgnoreBrokenPipe() { ::signal(SIGPIPE, SIG_IGN); }

bool LocalTime(std::time_t t, std::tm& out) { return ::localtime_r(&t, &out) != nullptr; }

std::filesystem::path ExecutablePath() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : exe;
}

std::filesystem::path UserFolderPath(UserFolder which) {
  const char* variable = which == UserFolder::Config  ? "XDG_CONFIG_HOME"
                         : which == UserFolder::Data  ? "XDG_DATA_HOME"
                         : which == UserFolder::State ? "XDG_STATE_HOME"
                                                      : "XDG_CACHE_HOME";
  // The XDG base directory rules say a relative value is to be ignored.
  if (const char* v = std::getenv(variable); v && v[0] == '/') return v;
  std::filesystem::path home;
  if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
    home = h;
  } else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/') {
    home = pw->pw_dir;
  } else {
    return {};
  }
  switch (which) {
    case UserFolder::Config: return home / ".config";
    case UserFolder::Data: return home / ".local" / "share";
    case UserFolder::Cache: return home / ".cache";
    case UserFolder::State: return home / ".local" / "state";
  }
  return {};
}

bool RefusesWriting(const std::filesystem::path& folder) {
  return ::access(folder.c_str(), W_OK) != 0 && (errno == EACCES || errno == EPERM || errno == EROFS);
}

bool MayWriteInto(const std::filesystem::path& folder) { return ::access(folder.c_str(), W_OK | X_OK) == 0; }

bool MakePrivateFolder(const std::filesystem::path& folder) { return ::mkdir(folder.c_str(), 0700) == 0; }

bool IsAdministrator() { return ::geteuid() == 0; }

bool IsMine(const FileInfo& info) { return info.owner == static_cast<std::uint32_t>(::geteuid()); }

}  // namespace phoneloc::os
