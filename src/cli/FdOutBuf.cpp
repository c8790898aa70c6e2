#include "cli/FdOutBuf.h"

#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/base/Os.h"

namespace phoneloc::cli {

FdOutBuf::FdOutBuf(int fd) : fd_(fd) { setp(buf_, buf_ + sizeof buf_); }

FdOutBuf::~FdOutBuf() { Drain(); }

bool FdOutBuf::WriteAll(const char* s, std::size_t n) {
  // After a failure nothing more is written: the output already has a gap.
  if (error_) return false;
  if (os::WriteAll(fd_, std::string_view(s, n))) return true;
  error_ = errno;
  return false;
}

bool FdOutBuf::Drain() {
  const std::size_t n = static_cast<std::size_t>(pptr() - pbase());
  setp(buf_, buf_ + sizeof buf_);
  return WriteAll(buf_, n);
}

FdOutBuf::int_type FdOutBuf::overflow(int_type c) {
  if (!Drain()) return traits_type::eof();
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  *pptr() = traits_type::to_char_type(c);
  pbump(1);
  return c;
}

std::streamsize FdOutBuf::xsputn(const char* s, std::streamsize n) {
  const auto room = static_cast<std::streamsize>(epptr() - pptr());
  if (n <= room) {
    std::memcpy(pptr(), s, static_cast<std::size_t>(n));
    pbump(static_cast<int>(n));
    return n;
  }
  // Large pieces go straight out instead of through the buffer.
  if (!Drain() || !WriteAll(s, static_cast<std::size_t>(n))) return 0;
  return n;
}

int FdOutBuf::sync() { return Drain() ? 0 : -1; }

}  // namespace phoneloc::cli
