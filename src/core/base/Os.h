#pragma once
// Everything the core asks of the operating system: descriptors, reading
// and writing, metadata, renaming, syncing to disk, locks and the
// terminating signals. It is implemented once per system (OsPosix.cpp for
// Linux and the other POSIX systems), so that porting the core means writing
// this file again for the new system and nothing else.
//
// Failures follow the C library's habit: a false or negative result with
// errno set to a standard code (ENOENT, EACCES, EISDIR, ...), which the
// callers turn into their own messages.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>

namespace phoneloc::os {

// An open file. Closed by the owner with Close.
using Fd = int;
inline constexpr Fd kNoFd = -1;

// The longest path the system takes, with its terminating zero.
inline constexpr std::size_t kMaxPath = 4096;

enum class FileKind { Regular, Directory, Link, Fifo, CharDevice, BlockDevice, Socket, Other };

struct FileInfo {
  FileKind kind = FileKind::Other;
  std::uint64_t size = 0;
  std::uint32_t permissions = 0;  // the permission bits (rwx for user, group, others)
  // Together they name the file, whatever names lead to it.
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t owner = 0;  // the user the file belongs to
  std::time_t modified = 0;
  bool SameFile(const FileInfo& o) const { return device == o.device && inode == o.inode; }
};

// Metadata by name (links followed), of a link itself, or of an open file.
bool Stat(const std::filesystem::path& path, FileInfo& info);
bool LinkStat(const std::filesystem::path& path, FileInfo& info);
bool StatFd(Fd fd, FileInfo& info);
// The target a symbolic link holds, as written in the link.
bool ReadLink(const std::filesystem::path& path, std::string& target);

// Opens for reading. Without waiting: opening never blocks (a FIFO without
// writer) and never makes a terminal the controlling one; the descriptor
// reads as usual afterwards.
Fd OpenRead(const std::filesystem::path& path, bool withoutWaiting = false);
// Opens for appending, creating the file (permissions rw-r--r--).
Fd OpenAppend(const std::filesystem::path& path);
// Opens for reading and writing, creating the file (rw-r--r--).
Fd OpenReadWrite(const std::filesystem::path& path);
// Creates a new file from pattern, whose last six characters "XXXXXX" are
// replaced to make a name no file has yet; pattern then holds that name.
Fd CreateUnique(std::string& pattern);
// A second descriptor for reading the file behind fd, with a file position
// of its own (a dup would share one), or -1. Through /proc: the same file
// even when its name now leads elsewhere, which is checked.
Fd Reopen(Fd fd);
// Closes; false when the last writes failed (a full disk, a network folder).
bool Close(Fd fd);

// Reads up to size bytes; 0 at the end, -1 on failure. Interrupted calls
// are repeated.
std::int64_t Read(Fd fd, void* buf, std::size_t size);
// The same at an offset, without moving the file position.
std::int64_t ReadAt(Fd fd, void* buf, std::size_t size, std::uint64_t offset);
// Writes all bytes (interrupted and partial writes are repeated).
bool WriteAll(Fd fd, std::string_view bytes);
// Writes all bytes at an offset, without moving the file position.
bool WriteAllAt(Fd fd, std::string_view bytes, std::uint64_t offset);
// Moves the file position to offset from the start.
bool Seek(Fd fd, std::uint64_t offset);
// Sets the permission bits of an open file.
bool SetPermissions(Fd fd, std::uint32_t permissions);

// Waits until the file's data is on the disk. A file or folder that cannot
// be synced (EINVAL: a pipe, some file systems) is reported like any failure.
bool Sync(Fd fd);
// Syncs the folder's entries, so that a rename in it survives a crash;
// best effort, silent on failure.
void SyncFolder(const std::filesystem::path& folder);
// Syncs a file by name (for files a library wrote and closed); best effort.
void SyncFile(const std::filesystem::path& path);

// Renames over an existing target in one step, or removes a name.
bool Rename(const std::filesystem::path& from, const std::filesystem::path& to);
bool Remove(const std::filesystem::path& path);
// One more name for an existing file (a hard link); fails where the file
// system has none (EPERM, EXDEV) as well as for the usual reasons.
bool Link(const std::filesystem::path& existing, const std::filesystem::path& name);
// Remove and Rename for names given as zero-ended strings; safe in a
// signal handler.
void RemoveInHandler(const char* path) noexcept;
void RenameInHandler(const char* from, const char* to) noexcept;

// An exclusive lock on an open file, kept until it is closed. Without
// waiting, a lock held elsewhere fails with EWOULDBLOCK.
bool LockExclusive(Fd fd, bool wait);

// A C stream on an open file, which then owns it (fclose closes both).
std::FILE* OpenStream(Fd fd, const char* mode);

// True when the descriptor is a terminal (standard error, say).
bool IsTerminal(Fd fd);
// True when the descriptor is open (a program may be started with its
// standard input closed).
bool IsOpen(Fd fd);
// How many bytes can be read at once without waiting, as far as the system
// says; 0 when it does not know.
std::int64_t BytesWaiting(Fd fd);

// The signals that end a program from outside (interrupt, terminate, the
// terminal gone: SIGINT, SIGTERM, SIGHUP) are held back in this thread while
// the object lives, and arrive when it goes.
class TerminationSignalsHeld {
 public:
  TerminationSignalsHeld();
  ~TerminationSignalsHeld();
  TerminationSignalsHeld(const TerminationSignalsHeld&) = delete;
  TerminationSignalsHeld& operator=(const TerminationSignalsHeld&) = delete;

 private:
  alignas(8) unsigned char old_[128];  // the signal mask before
};

// On each terminating signal not ignored when this is called (nohup keeps
// them ignored), runs cleanup (which must be safe in a signal handler) and
// then ends the process by that signal, as it would have ended without it.
void OnTerminationSignals(void (*cleanup)() noexcept);

// Writing to a pipe whose reader has gone fails with EPIPE instead of
// ending the process.
void IgnoreBrokenPipe();

// The calendar time of t in the time zone the user set.
bool LocalTime(std::time_t t, std::tm& out);

// The running executable's full name; empty when the system does not say.
std::filesystem::path ExecutablePath();

// The user's own folders for settings, for data, for caches and for state
// such as logs (on Linux after the XDG base directory rules:
// $XDG_CONFIG_HOME or ~/.config, $XDG_DATA_HOME or ~/.local/share,
// $XDG_CACHE_HOME or ~/.cache, $XDG_STATE_HOME or ~/.local/state); empty
// when the user has no home folder.
enum class UserFolder { Config, Data, Cache, State };
std::filesystem::path UserFolderPath(UserFolder which);

// The folder is there and refuses this user writing into it (no right, or
// a read-only file system). False for a missing folder.
bool RefusesWriting(const std::filesystem::path& folder);
// This user may create files in the folder.
bool MayWriteInto(const std::filesystem::path& folder);
// Makes one folder that only its owner may enter; false when it could not.
bool MakePrivateFolder(const std::filesystem::path& folder);

// Runs with administrator rights (root).
bool IsAdministrator();
// The file belongs to the user this program runs as.
bool IsMine(const FileInfo& info);
// The permission bit of a folder in which only the owner of a file (or of
// the folder) may remove or rename it, as in /tmp.
inline constexpr std::uint32_t kStickyBit = 01000;

}  // namespace phoneloc::os
