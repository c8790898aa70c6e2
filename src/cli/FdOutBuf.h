#pragma once
// Standard output for the command line: buffered writes to a descriptor
// that keep the reason of the first failed write (a full disk, a reader
// that went away), so that the program can say why its output is missing.
#include <streambuf>

namespace phoneloc::cli {

class FdOutBuf : public std::streambuf {
 public:
  explicit FdOutBuf(int fd);
  ~FdOutBuf() override;
  FdOutBuf(const FdOutBuf&) = delete;
  FdOutBuf& operator=(const FdOutBuf&) = delete;
  // errno of the first write that failed; 0 while none has.
  int Error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;
  int sync() override;

 private:
  bool WriteAll(const char* s, std::size_t n);
  bool Drain();

  int fd_;
  int error_ = 0;
  char buf_[1 << 16];
};

}  // namespace phoneloc::cli
