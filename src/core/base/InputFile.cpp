#include "core/base/InputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "core/base/Os.h"

namespace phoneloc {
namespace fs = std::filesystem;

InputFailure InputFailureOf(int err) {
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      return InputFailure::Missing;
    case EACCES:
    case EPERM:
      return InputFailure::NoPermission;
    case EISDIR:
      return InputFailure::Folder;
    case EFBIG:
      return InputFailure::TooBig;
    case ENOMEM:
      return InputFailure::NoMemory;
    default:
      return InputFailure::Other;
  }
}

namespace {

std::string KindOfFile(os::FileKind kind) {
  switch (kind) {
    case os::FileKind::Fifo: return "a FIFO";
    case os::FileKind::CharDevice: return "a character device";
    case os::FileKind::BlockDevice: return "a block device";
    case os::FileKind::Socket: return "a socket";
    default: return "something else";
  }
}

std::string DetailOf(InputFailure kind, int err, std::uint64_t limit) {
  switch (kind) {
    case InputFailure::TooBig:
      return "larger than the limit of " + std::to_string(limit) + " bytes";
    case InputFailure::NoMemory:
      return "out of memory";
    default:
      return std::strerror(err);
  }
}

std::string SizeText(std::uint64_t bytes) {
  constexpr std::uint64_t kKiB = 1024, kMiB = kKiB * 1024, kGiB = kMiB * 1024;
  if (bytes >= kGiB && bytes % kGiB == 0) return std::to_string(bytes / kGiB) + " GB";
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MB";
  if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KB";
  return std::to_string(bytes) + " 字节";
}

}  // namespace

std::string InputFailureReason(InputFailure kind, int err, std::uint64_t limitBytes) {
  switch (kind) {
    case InputFailure::Missing:
      return "文件不存在。";
    case InputFailure::NoPermission:
      return "没有读取该文件的权限。";
    case InputFailure::Folder:
      return "这是一个文件夹，不是文件。";
    case InputFailure::NotRegular:
      return "这不是普通文件（可能是管道或设备），不能读取。";
    case InputFailure::TooBig:
      if (limitBytes == 0 || limitBytes == UINT64_MAX) return "文件太大，无法读取。";
      return "文件太大（超过" + SizeText(limitBytes) + "），无法读取。";
    case InputFailure::NoMemory:
      return "内存不足，无法读取文件。";
    case InputFailure::Other:
      break;
  }
  return std::string("读取文件时出错（") + std::strerror(err) + "）。";
}

InputFileError::InputFileError(const fs::path& path, InputFailure kind, int err, std::uint64_t limitBytes,
                               std::string detail)
    : std::runtime_error("Cannot read " + path.string() + ": " +
                         (detail.empty() ? DetailOf(kind, err, limitBytes) : detail)),
      path_(path),
      kind_(kind),
      err_(err),
      limit_(limitBytes),
      detail_(detail.empty() ? DetailOf(kind, err, limitBytes) : std::move(detail)) {}

namespace {
[[noreturn]] void FailErrno(const fs::path& path, int err) { throw InputFileError(path, InputFailureOf(err), err); }

[[noreturn]] void FailNotRegular(const fs::path& path, os::FileKind kind) {
  if (kind == os::FileKind::Directory) FailErrno(path, EISDIR);
  throw InputFileError(path, InputFailure::NotRegular, 0, 0, "not a regular file but " + KindOfFile(kind));
}
}  // namespace

InputFile::InputFile(const fs::path& path) : path_(path) {
  if (path.empty()) FailErrno(path, ENOENT);
  // Opening a FIFO for reading waits for a writer, and opening a device can
  // do things of its own: look first, open only a regular file.
  os::FileInfo info;
  if (!os::Stat(path, info)) FailErrno(path, errno);
  if (info.kind != os::FileKind::Regular) FailNotRegular(path, info.kind);
  fd_ = os::OpenRead(path, true);
  if (fd_ < 0) FailErrno(path, errno);
  if (!os::StatFd(fd_, info)) {
    int e = errno;
    os::Close(fd_);
    fd_ = -1;
    FailErrno(path, e);
  }
  if (info.kind != os::FileKind::Regular) {
    os::Close(fd_);
    fd_ = -1;
    FailNotRegular(path, info.kind);
  }
  size_ = info.size;
}

InputFile::~InputFile() {
  if (fd_ >= 0) os::Close(fd_);
}

int InputFile::Release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

std::string ReadToEnd(int fd, const fs::path& path, std::uint64_t sizeHint, std::uint64_t maxBytes) {
  auto tooBig = [&] { throw InputFileError(path, InputFailure::TooBig, EFBIG, maxBytes); };
  if (sizeHint > maxBytes) tooBig();
  // One byte past the limit tells a file that grew too long.
  const std::uint64_t cap = maxBytes == UINT64_MAX ? UINT64_MAX : maxBytes + 1;
  std::string data;
  try {
    // Read straight into the string: a workbook of a million rows is read
    // whole, and a copy through a buffer would cost a pass over it.
    data.resize(static_cast<std::size_t>(sizeHint));
    std::size_t have = 0;
    for (;;) {
      if (have == data.size()) {
        // The file may have grown since it was measured: read on to its end.
        if (data.size() > maxBytes) tooBig();
        data.resize(static_cast<std::size_t>(std::min<std::uint64_t>(cap, data.size() + 65536)));
      }
      const std::int64_t n = os::Read(fd, data.data() + have, data.size() - have);
      if (n < 0) FailErrno(path, errno);
      if (n == 0) break;
      have += static_cast<std::size_t>(n);
    }
    if (have > maxBytes) tooBig();
    data.resize(have);
  } catch (const std::bad_alloc&) {
    throw InputFileError(path, InputFailure::NoMemory, ENOMEM);
  }
  return data;
}

std::string InputFile::ReadAll(std::uint64_t maxBytes) { return ReadToEnd(fd_, path_, size_, maxBytes); }

std::string ReadInputFile(const fs::path& path, std::uint64_t maxBytes) {
  InputFile f(path);
  return f.ReadAll(maxBytes);
}

}  // namespace phoneloc
