#include "core/base/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <system_error>

#include "core/base/Os.h"

namespace phoneloc {
namespace fs = std::filesystem;

namespace {
[[noreturn]] void Fail(const std::string& what, const fs::path& p) {
  throw std::system_error(errno, std::generic_category(), what + " " + p.string());
}

// The files a signal handler removes, and the files it puts back. A
// handler may only look at what is lock-free, so each slot holds its paths
// in place and a state: free, being filled, ready to remove, or ready to
// rename (the first path to the second, stored after the first's zero).
// Slots come in blocks that are chained and never freed, so that a group
// export of many files finds room for all of them while a handler may be
// walking the chain.
enum SlotState : int { kFree = 0, kFilling = 1, kRemove = 2, kRename = 3 };
constexpr int kSlotsPerBlock = 32;
struct CleanupSlot {
  std::atomic<int> state{kFree};
  char path[os::kMaxPath];
};
struct CleanupBlock {
  CleanupSlot slots[kSlotsPerBlock];
  std::atomic<CleanupBlock*> next{nullptr};
};
CleanupBlock g_cleanup;
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<CleanupBlock*>::is_always_lock_free);

CleanupSlot* SlotAt(int index) {
  CleanupBlock* b = &g_cleanup;
  for (int i = index / kSlotsPerBlock; i > 0; --i) b = b->next.load(std::memory_order_acquire);
  return &b->slots[index % kSlotsPerBlock];
}

// A free slot holding text (two zero-ended paths for a rename), or -1 when
// the text is too long to be kept.
int KeepSlot(std::string_view text, int state) {
  if (text.size() >= os::kMaxPath) return -1;
  int index = 0;
  for (CleanupBlock* b = &g_cleanup;;) {
    for (CleanupSlot& slot : b->slots) {
      int expected = kFree;
      if (slot.state.compare_exchange_strong(expected, kFilling)) {
        std::memcpy(slot.path, text.data(), text.size());
        slot.path[text.size()] = '\0';
        slot.state.store(state, std::memory_order_release);
        return index;
      }
      ++index;
    }
    CleanupBlock* next = b->next.load(std::memory_order_acquire);
    if (next == nullptr) {
      auto fresh = std::make_unique<CleanupBlock>();
      if (b->next.compare_exchange_strong(next, fresh.get())) next = fresh.release();
    }
    b = next;
  }
}

int KeepForCleanup(const fs::path& p) { return KeepSlot(p.native(), kRemove); }

void ForgetForCleanup(int& slot) {
  if (slot >= 0) SlotAt(slot)->state.store(kFree, std::memory_order_release);
  slot = -1;
}

const char* KindOf(os::FileKind kind) {
  switch (kind) {
    case os::FileKind::Directory: return "a folder";
    case os::FileKind::CharDevice:
    case os::FileKind::BlockDevice: return "a device";
    case os::FileKind::Fifo: return "a FIFO";
    case os::FileKind::Socket: return "a socket";
    default: return "not a regular file";
  }
}

[[noreturn]] void FailNotRegular(const fs::path& p, os::FileKind kind) {
  throw NotRegularFileError(p, KindOf(kind), kind == os::FileKind::Directory ? EISDIR : EINVAL);
}

// Refuses an existing target that is no regular file.
void CheckReplaceable(const fs::path& p) {
  os::FileInfo info;
  if (!os::LinkStat(p, info)) return;  // a new file, or the rename will say why
  if (info.kind != os::FileKind::Regular && info.kind != os::FileKind::Link) FailNotRegular(p, info.kind);
}
}  // namespace

NotRegularFileError::NotRegularFileError(const fs::path& path, std::string_view kind, int err)
    : std::system_error(err, std::generic_category()),
      message_("Cannot write " + path.string() + ": it is " + std::string(kind) + ", not a regular file") {}

fs::path ResolveWriteTarget(const fs::path& path) {
  fs::path p = path;
  // As many links as the system itself follows before it gives up (ELOOP).
  for (int hops = 0;; ++hops) {
    os::FileInfo info;
    if (!os::LinkStat(p, info)) {
      if (errno == ENOENT) return p;
      Fail("Cannot write", p);
    }
    if (info.kind == os::FileKind::Regular) return p;
    if (info.kind != os::FileKind::Link) FailNotRegular(p, info.kind);
    if (hops >= 40) {
      errno = ELOOP;
      Fail("Cannot write", path);
    }
    std::string link;
    if (!os::ReadLink(p, link)) Fail("Cannot write", p);
    const fs::path next(link);
    p = next.is_absolute() ? next : p.parent_path() / next;
  }
}

AtomicFile::AtomicFile(fs::path target) : target_(ResolveWriteTarget(target)) {
  std::string tmpl = target_.string() + ".tmp-XXXXXX";
  {
    // No terminating signal may fall between making the file and noting
    // it for the handler.
    os::TerminationSignalsHeld held;
    fd_ = os::CreateUnique(tmpl);
    if (fd_ < 0) Fail("Cannot create a file beside", target_);
    cleanupSlot_ = KeepForCleanup(tmpl);
  }
  temp_ = tmpl;
  // Keep the permissions of the file being replaced, or the usual ones.
  os::FileInfo info;
  std::uint32_t mode = 0644;
  if (os::Stat(target_, info)) mode = info.permissions;
  os::SetPermissions(fd_, mode);
}

AtomicFile::~AtomicFile() {
  if (fd_ >= 0) os::Close(fd_);
  if (!committed_) os::Remove(temp_);
  ForgetForCleanup(cleanupSlot_);
}

void AtomicFile::Write(std::string_view bytes) {
  if (!os::WriteAll(fd_, bytes)) Fail("Cannot write", temp_);
}

void AtomicFile::CloseFd() {
  if (fd_ >= 0) {
    int f = fd_;
    fd_ = -1;
    if (!os::Close(f)) Fail("Cannot write", temp_);
  }
}

void AtomicFile::Commit(bool sync) {
  if (sync && fd_ >= 0 && !os::Sync(fd_) && errno != EINVAL) Fail("Cannot write", temp_);
  CloseFd();
  // The target may have been replaced by something else while we wrote.
  CheckReplaceable(target_);
  if (!os::Rename(temp_, target_)) Fail("Cannot replace", target_);
  committed_ = true;
  ForgetForCleanup(cleanupSlot_);
  if (!sync) return;
  // The rename itself reaches the disk with the folder's entry. The file is
  // whole either way, so a folder that cannot be synced is no failure.
  fs::path folder = target_.parent_path();
  if (folder.empty()) folder = ".";
  os::SyncFolder(folder);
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
    const os::Fd fd = os::OpenReadWrite(path_);
    if (fd < 0) Fail("Cannot create a file beside", file);
    if (!os::LockExclusive(fd, false)) {
      const bool busy = errno == EWOULDBLOCK;
      if (busy && !told && onWait) {
        told = true;
        onWait();
      }
      if (!busy || !os::LockExclusive(fd, true)) {
        const int e = errno;
        os::Close(fd);
        errno = e;
        Fail("Cannot lock", path_);
      }
    }
    // The holder before us removed the file when it was done: a lock on a
    // removed file keeps out nobody, so start again on the file now there.
    os::FileInfo locked, now;
    if (os::StatFd(fd, locked) && os::Stat(path_, now) && locked.SameFile(now)) {
      fd_ = fd;
      // Only the holder may remove the file, also when a signal ends it.
      cleanupSlot_ = KeepForCleanup(path_);
      return;
    }
    os::Close(fd);
  }
}

FileLock::~FileLock() {
  // Forgotten first: once removed, the name may be the next holder's file.
  ForgetForCleanup(cleanupSlot_);
  // Removed while still held, so that no one locks the file on its way out.
  os::Remove(path_);
  os::Close(fd_);
}

void RemoveTemporaryFiles() noexcept {
  for (CleanupBlock* b = &g_cleanup; b != nullptr; b = b->next.load(std::memory_order_acquire)) {
    for (CleanupSlot& slot : b->slots) {
      const int state = slot.state.load(std::memory_order_acquire);
      if (state == kRemove) {
        os::RemoveInHandler(slot.path);
      } else if (state == kRename) {
        // A kept file goes back; when it is a second link to the file still
        // under the name, the rename does nothing and the removal drops it.
        const char* to = slot.path + std::strlen(slot.path) + 1;
        os::RenameInHandler(slot.path, to);
        os::RemoveInHandler(slot.path);
      }
    }
  }
}

RemovedOnSignal::RemovedOnSignal(const fs::path& path) : slot_(KeepForCleanup(path)) {}

RemovedOnSignal::RemovedOnSignal(const fs::path& from, const fs::path& to) {
  std::string both = from.native();
  both += '\0';
  both += to.native();
  slot_ = KeepSlot(both, kRename);
}

RemovedOnSignal::~RemovedOnSignal() { ForgetForCleanup(slot_); }

RemovedOnSignal::RemovedOnSignal(RemovedOnSignal&& o) noexcept : slot_(o.slot_) { o.slot_ = -1; }

void RemoveTemporaryFilesOnSignals() { os::OnTerminationSignals(RemoveTemporaryFiles); }

}  // namespace phoneloc
