#include "core/base/AtomicFile.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

namespace phoneloc {
namespace fs = std::filesystem;

namespace {
[[noreturn]] void Fail(const std::string& what, const fs::path& p) {
  throw std::system_error(errno, std::generic_category(), what + " " + p.string());
}

// The files a signal handler removes. A handler may only look at what is
// lock-free, so each slot holds its path in place and a state: free, being
// filled, or ready.
constexpr int kCleanupSlots = 32;
struct CleanupSlot {
  std::atomic<int> state{0};
  char path[PATH_MAX];
};
CleanupSlot g_cleanup[kCleanupSlots];
static_assert(std::atomic<int>::is_always_lock_free);

int KeepForCleanup(const fs::path& p) {
  const std::string& s = p.native();
  if (s.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kCleanupSlots; ++i) {
    int expected = 0;
    if (!g_cleanup[i].state.compare_exchange_strong(expected, 1)) continue;
    std::memcpy(g_cleanup[i].path, s.c_str(), s.size() + 1);
    g_cleanup[i].state.store(2, std::memory_order_release);
    return i;
  }
  return -1;
}

void ForgetForCleanup(int& slot) {
  if (slot >= 0) g_cleanup[slot].state.store(0, std::memory_order_release);
  slot = -1;
}

// Blocks the terminating signals in this thread between creating a file
// and noting it for the handler, so that no signal falls in between.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

// Refuses an existing target that is no regular file.
void CheckReplaceable(const fs::path& p) {
  struct stat st {};
  if (::lstat(p.c_str(), &st) != 0) return;  // a new file, or the rename will say why
  if (!S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
    throw NotRegularFileError(p, KindOf(st.st_mode), S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
}
}  // namespace

NotRegularFileError::NotRegularFileError(const fs::path& path, std::string_view kind, int err)
    : std::system_error(err, std::generic_category()),
      message_("Cannot write " + path.string() + ": it is " + std::string(kind) + ", not a regular file") {}

fs::path ResolveWriteTarget(const fs::path& path) {
  fs::path p = path;
  // As many links as the system itself follows before it gives up (ELOOP).
  for (int hops = 0;; ++hops) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
      if (errno == ENOENT) return p;
      Fail("Cannot write", p);
    }
    if (S_ISREG(st.st_mode)) return p;
    if (!S_ISLNK(st.st_mode)) throw NotRegularFileError(p, KindOf(st.st_mode), S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    if (hops >= 40) {
      errno = ELOOP;
      Fail("Cannot write", path);
    }
    std::string link(PATH_MAX, '\0');
    const ssize_t n = ::readlink(p.c_str(), link.data(), link.size());
    if (n < 0) Fail("Cannot write", p);
    link.resize(static_cast<std::size_t>(n));
    const fs::path next(link);
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
}

AtomicFile::AtomicFile(fs::path target) : target_(ResolveWriteTarget(target)) {
  std::string tmpl = target_.string() + ".tmp-XXXXXX";
  {
    SignalsHeld held;
    fd_ = ::mkstemp(tmpl.data());
    if (fd_ < 0) Fail("Cannot create a file beside", target_);
    cleanupSlot_ = KeepForCleanup(tmpl);
  }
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
  ForgetForCleanup(cleanupSlot_);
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
  // The target may have been replaced by something else while we wrote.
  CheckReplaceable(target_);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) Fail("Cannot replace", target_);
  committed_ = true;
  ForgetForCleanup(cleanupSlot_);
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

FileLock::FileLock(const fs::path& file, const std::function<void()>& onWait)
    : path_(ResolveWriteTarget(file).string() + ".lock") {
  bool told = false;
  for (;;) {
    const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) Fail("Cannot create a file beside", file);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const bool busy = errno == EWOULDBLOCK;
      if (busy && !told && onWait) {
        told = true;
        onWait();
      }
      int r = 0;
      while (busy && (r = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
      }
      if (!busy || r != 0) {
        const int e = errno;
        ::close(fd);
        errno = e;
        Fail("Cannot lock", path_);
      }
    }
    // The holder before us removed the file when it was done: a lock on a
    // removed file keeps out nobody, so start again on the file now there.
    struct stat locked {}, now {};
    if (::fstat(fd, &locked) == 0 && ::stat(path_.c_str(), &now) == 0 && locked.st_dev == now.st_dev &&
        locked.st_ino == now.st_ino) {
      fd_ = fd;
      // Only the holder may remove the file, also when a signal ends it.
      cleanupSlot_ = KeepForCleanup(path_);
      return;
    }
    ::close(fd);
  }
}

FileLock::~FileLock() {
  // Forgotten first: once removed, the name may be the next holder's file.
  ForgetForCleanup(cleanupSlot_);
  // Removed while still held, so that no one locks the file on its way out.
  ::unlink(path_.c_str());
  ::close(fd_);
}

void RemoveTemporaryFiles() noexcept {
  for (CleanupSlot& slot : g_cleanup)
    if (slot.state.load(std::memory_order_acquire) == 2) ::unlink(slot.path);
}

namespace {
extern "C" void OnTerminatingSignal(int sig) {
  const int saved = errno;
  RemoveTemporaryFiles();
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

void RemoveTemporaryFilesOnSignals() {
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
