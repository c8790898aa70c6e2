#pragma once
// Replacing several files as one, for an export that writes a file per
// group: either every file of the set takes its new content or none does.
//
// Each new file is written under a temporary name beside the file it
// replaces (links followed, as AtomicFile does: a name that is a symbolic
// link keeps the link). Only when all are written do they take their names;
// the files they replace are kept under hidden names until the whole set is
// in place, and when one name cannot be taken every file already placed goes
// back to what it was. The temporary files are removed by a terminating
// signal as AtomicFile's are, and while the names change the signals are
// held in the writing thread; one that reaches another thread then puts the
// kept files back.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace phoneloc {

// A file of the set could not take its name; every file of the set is as it
// was before. what() is the technical reason, for the error log.
class FileSetError : public std::system_error {
 public:
  FileSetError(std::size_t index, std::filesystem::path target, int err);
  // The file of the set (by its position) that could not be replaced.
  std::size_t Index() const { return index_; }
  const std::filesystem::path& Target() const { return target_; }

 private:
  std::size_t index_;
  std::filesystem::path target_;
};

class FileSetWriter {
 public:
  // Follows the links of each name (ResolveWriteTarget: throws
  // NotRegularFileError for a folder or a device in the way).
  explicit FileSetWriter(const std::vector<std::filesystem::path>& names);
  // Removes the temporary files of a set not committed.
  ~FileSetWriter();
  FileSetWriter(const FileSetWriter&) = delete;
  FileSetWriter& operator=(const FileSetWriter&) = delete;

  std::size_t Size() const { return targets_.size(); }
  // The file that the i-th name's new content replaces.
  const std::filesystem::path& Target(std::size_t i) const { return targets_[i]; }
  // Makes the i-th temporary file, empty, with the permissions of the file
  // it replaces (or rw-r--r--), and returns its name; the caller writes it
  // whole by that name. Throws std::system_error.
  const std::filesystem::path& MakeTemporary(std::size_t i);
  // Gives every target its new file (each made by MakeTemporary). Throws
  // FileSetError, every target then as it was, or std::system_error before
  // any target changed.
  void Commit();

 private:
  struct Temporary;
  std::vector<std::filesystem::path> targets_;
  std::vector<std::unique_ptr<Temporary>> temps_;
  bool committed_ = false;
};

}  // namespace phoneloc
