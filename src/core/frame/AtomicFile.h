#pragma once
// Replacing a file so that a crash or a full disk never leaves it half
// written: the bytes go to a temporary file in the same folder, which is then
// renamed over the target.
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace phoneloc {

// Throws std::system_error when the data cannot be written; the target is
// then untouched and no temporary file remains.
void WriteFileAtomic(const std::filesystem::path& target, std::string_view bytes);

// Reads a whole file. Throws std::system_error when it cannot be read, and
// with EFBIG when it holds more than maxBytes (a device or a pipe named like
// a file may never end).
std::string ReadFileBytes(const std::filesystem::path& path, std::uint64_t maxBytes = UINT64_MAX);

// A temporary file beside the target that becomes the target on Commit and
// is removed otherwise. For writers that stream large outputs.
class AtomicFile {
 public:
  explicit AtomicFile(std::filesystem::path target);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  const std::filesystem::path& TempPath() const { return temp_; }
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
  bool committed_ = false;
};

}  // namespace phoneloc
