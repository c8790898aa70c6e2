#pragma once
// Standard input for the command line: reads from a descriptor and throws
// InputFileError when a read fails (standard input is a folder, or was
// closed when the program started), so that an input that cannot be read
// never passes for an empty one.
#include <streambuf>

namespace phoneloc::cli {

class FdInBuf : public std::streambuf {
 public:
  // closed: the descriptor was closed when the program started (and now
  // holds a placeholder); every read fails as from a closed descriptor.
  explicit FdInBuf(int fd, bool closed = false);
  FdInBuf(const FdInBuf&) = delete;
  FdInBuf& operator=(const FdInBuf&) = delete;

 protected:
  int_type underflow() override;
  std::streamsize showmanyc() override;

 private:
  int fd_;
  bool closed_;
  char buf_[1 << 16];
};

}  // namespace phoneloc::cli
