#include "cli/FdInBuf.h"

#include <cerrno>

#include "core/base/InputFile.h"
#include "core/base/Os.h"

namespace phoneloc::cli {

FdInBuf::FdInBuf(int fd, bool closed) : fd_(fd), closed_(closed) { setg(buf_, buf_, buf_); }

FdInBuf::int_type FdInBuf::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  const std::int64_t n = closed_ ? -1 : os::Read(fd_, buf_, sizeof buf_);
  if (n < 0) {
    const int err = closed_ ? EBADF : errno;
    throw InputFileError("standard input", InputFailureOf(err), err);
  }
  setg(buf_, buf_, buf_ + n);
  return n == 0 ? traits_type::eof() : traits_type::to_int_type(*gptr());
}

// What the system says is waiting, so that a reader knows whether its next
// read may wait (the lookup answers everything read so far before then).
std::streamsize FdInBuf::showmanyc() { return closed_ ? 0 : static_cast<std::streamsize>(os::BytesWaiting(fd_)); }

}  // namespace phoneloc::cli
