#include "core/base/ErrorLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <system_error>

#include "core/base/Text.h"

namespace phoneloc {
namespace {

std::string FormatNow(const char* fmt) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[128];
  std::size_t n = std::strftime(buf, sizeof buf, fmt, &tm);
  return std::string(buf, n);
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_;
};

}  // namespace

void WriteErrorLog(const std::filesystem::path& appDir, std::string_view fileName,
                   std::string_view message) {
  if (TrimCtl(message).empty()) return;
  const std::filesystem::path path = appDir / std::string(fileName);
  Fd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
  if (fd.get() < 0)
    throw std::system_error(errno, std::generic_category(), "Cannot open file " + path.string());
  // Two readings of the clock, the date first.
  std::string line = FormatNow("%x");
  line += '\t';
  line += FormatNow("%X");
  line += '\t';
  line += message;
  line += "\r\n";
  // One write, so that two programs appending at once never interleave
  // inside a line.
  std::size_t done = 0;
  while (done < line.size()) {
    ssize_t w = ::write(fd.get(), line.data() + done, line.size() - done);
    if (w < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "Cannot write file " + path.string());
    }
    done += static_cast<std::size_t>(w);
  }
  if (::close(fd.release()) != 0)
    throw std::system_error(errno, std::generic_category(), "Cannot write file " + path.string());
}

void LogAndContinue(const std::filesystem::path& appDir, std::string_view message) noexcept {
  try {
    WriteErrorLog(appDir, kErrorLogFile, message);
  } catch (...) {
    // The log is the last resort: when it fails there is nowhere left to
    // report to, and the program goes on.
  }
}

}  // namespace phoneloc
