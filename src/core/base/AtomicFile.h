#pragma once
// Replacing a file so that a crash or a full disk never leaves it half
// written: the bytes go to a temporary file in the same folder, which is then
// renamed over the target.
//
// A target that is a symbolic link is written through: the file the link
// leads to is replaced and the link stays. A target that exists but is no
// regular file (a folder, a device, a FIFO, a socket) is refused untouched:
// the rename would put a plain file in place of /dev/null or a named pipe.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

namespace phoneloc {

// Thrown when a target is no regular file; what() names it and its kind.
class NotRegularFileError : public std::system_error {
 public:
  NotRegularFileError(const std::filesystem::path& path, std::string_view kind, int err);
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// The file that writing to path replaces: path itself, or for a symbolic
// link the end of its chain of links (which need not exist yet). Throws
// NotRegularFileError for an existing target that is no regular file, and
// std::system_error when a link cannot be followed.
std::filesystem::path ResolveWriteTarget(const std::filesystem::path& path);

// Throws std::system_error when the data cannot be written; the target is
// then untouched and no temporary file remains.
void WriteFileAtomic(const std::filesystem::path& target, std::string_view bytes);


// A temporary file beside the target that becomes the target on Commit and
// is removed otherwise. For writers that stream large outputs.
class AtomicFile {
 public:
  explicit AtomicFile(std::filesystem::path target);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  const std::filesystem::path& TempPath() const { return temp_; }
  // The file that Commit replaces (the target with its links followed).
  const std::filesystem::path& Target() const { return target_; }
  int Fd() const { return fd_; }
  // Writes all bytes; throws std::system_error on failure.
  void Write(std::string_view bytes);
  // Closes the descriptor without committing (for libraries that write the
  // temporary file by its name).
  void CloseFd();
  // Flushes, closes and renames over the target. Without sync the data may
  // still be on its way to the disk when the rename lands: only for files
  // that can be rebuilt and whose readers check them.
  void Commit(bool sync = true);

 private:
  std::filesystem::path target_;
  std::filesystem::path temp_;
  int fd_ = -1;
  int cleanupSlot_ = -1;
  bool committed_ = false;
};

// One writer of a file at a time, across processes: an exclusive lock on
// "<file>.lock" beside the file (links followed), which is removed again
// when the lock is released. Two programs that both replace the file would
// otherwise both succeed, and the work of the one renaming first is lost
// without a word.
class FileLock {
 public:
  // Blocks until the lock is held. When another process holds it, onWait is
  // called once before waiting. Throws std::system_error when the lock file
  // cannot be made.
  explicit FileLock(const std::filesystem::path& file, const std::function<void()>& onWait = {});
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  const std::filesystem::path& LockPath() const { return path_; }

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  int cleanupSlot_ = -1;
};

// While it lives, a terminating signal removes path (a temporary file that
// is no AtomicFile's), or for the two-path form renames from back to to and
// removes from: a file kept aside while a set of files is replaced goes back
// to its name. Nothing happens to the files when the object goes. Make the
// file and this object with the terminating signals held, so that no signal
// falls in between.
class RemovedOnSignal {
 public:
  explicit RemovedOnSignal(const std::filesystem::path& path);
  RemovedOnSignal(const std::filesystem::path& from, const std::filesystem::path& to);
  ~RemovedOnSignal();
  RemovedOnSignal(RemovedOnSignal&& o) noexcept;
  RemovedOnSignal(const RemovedOnSignal&) = delete;
  RemovedOnSignal& operator=(const RemovedOnSignal&) = delete;
  RemovedOnSignal& operator=(RemovedOnSignal&&) = delete;

 private:
  int slot_ = -1;
};

// Removes the temporary files (and lock files) of this process that are
// still open, and puts back the files kept aside (RemovedOnSignal). Safe to
// call from a signal handler.
void RemoveTemporaryFiles() noexcept;

// Makes SIGINT, SIGTERM and SIGHUP remove those files before the process
// ends by the signal as it would have without the handler. A signal that is
// ignored when this is called (nohup) stays ignored.
void RemoveTemporaryFilesOnSignals();

}  // namespace phoneloc
