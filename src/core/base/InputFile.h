#pragma once
// Opening a file the program reads: a list of numbers, a workbook, an import
// source, its own settings or snapshot. Only regular files are read, so a
// FIFO or a device that carries such a name never makes the program wait,
// and every reader says the same thing about the same failure.
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace phoneloc {

enum class InputFailure { Missing, NoPermission, Folder, NotRegular, TooBig, NoMemory, Other };

// The kind of failure an errno value stands for.
InputFailure InputFailureOf(int err);

// The reason for the user, one sentence in Chinese. limitBytes is the size
// limit that a TooBig file passed.
std::string InputFailureReason(InputFailure kind, int err = 0, std::uint64_t limitBytes = 0);

// what() is "Cannot read PATH: DETAIL", for the error log and for scripts.
class InputFileError : public std::runtime_error {
 public:
  InputFileError(const std::filesystem::path& path, InputFailure kind, int err, std::uint64_t limitBytes = 0,
                 std::string detail = {});
  InputFailure Kind() const { return kind_; }
  const std::filesystem::path& Path() const { return path_; }
  int Errno() const { return err_; }
  // For the user (see InputFailureReason).
  std::string Reason() const { return InputFailureReason(kind_, err_, limit_); }
  // The technical reason without the path ("No such file or directory").
  const std::string& Detail() const { return detail_; }

 private:
  std::filesystem::path path_;
  InputFailure kind_;
  int err_;
  std::uint64_t limit_;
  std::string detail_;
};

// An open regular file, closed with the object.
class InputFile {
 public:
  // Throws InputFileError. A name that is not a regular file is refused
  // before it is opened, and again after (it may have been swapped).
  explicit InputFile(const std::filesystem::path& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  int Fd() const { return fd_; }
  // Hands the descriptor over; the object no longer closes it.
  int Release();
  // Size when opened.
  std::uint64_t Size() const { return size_; }
  // The rest of the file. Throws InputFileError (TooBig past maxBytes).
  std::string ReadAll(std::uint64_t maxBytes = UINT64_MAX);

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

// What is left of fd, to its end and at most maxBytes; sizeHint (the size
// the file had when measured) is read in one go. The one routine that reads
// a whole file. Throws InputFileError naming path (TooBig past maxBytes).
std::string ReadToEnd(int fd, const std::filesystem::path& path, std::uint64_t sizeHint, std::uint64_t maxBytes);

// A whole regular file, at most maxBytes. Throws InputFileError.
std::string ReadInputFile(const std::filesystem::path& path, std::uint64_t maxBytes = UINT64_MAX);

}  // namespace phoneloc
