#include "core/base/ErrorLog.h"

#include <cerrno>
#include <ctime>
#include <string>
#include <system_error>

#include "core/base/AppFolders.h"
#include "core/base/Os.h"
#include "core/base/Text.h"

namespace phoneloc {
namespace {

std::string FormatNow(const char* fmt) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  os::LocalTime(t, tm);
  char buf[128];
  std::size_t n = std::strftime(buf, sizeof buf, fmt, &tm);
  return std::string(buf, n);
}

class Fd {
 public:
  explicit Fd(os::Fd fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) os::Close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  os::Fd get() const { return fd_; }
  os::Fd release() {
    os::Fd f = fd_;
    fd_ = os::kNoFd;
    return f;
  }

 private:
  os::Fd fd_;
};

}  // namespace

void WriteErrorLog(const std::filesystem::path& appDir, std::string_view fileName,
                   std::string_view message) {
  if (TrimCtl(message).empty()) return;
  const std::filesystem::path path = MadeUserFolder(appDir, UserFolder::State) / std::string(fileName);
  Fd fd(os::OpenAppend(path));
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
  if (!os::WriteAll(fd.get(), line))
    throw std::system_error(errno, std::generic_category(), "Cannot write file " + path.string());
  if (!os::Close(fd.release()))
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
