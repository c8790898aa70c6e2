#include "support/Confined.h"

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <fstream>
#include <sstream>
#include <vector>

namespace phoneloc::test {

namespace {

constexpr uid_t kNobody = 65534;

// Empty when done, else what went wrong.
std::string Confine(const Confinement& how) {
  if (how.maxFileBytes) {
    // The signal would end the process; the write should fail instead.
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{static_cast<rlim_t>(*how.maxFileBytes), static_cast<rlim_t>(*how.maxFileBytes)};
    if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) return "setrlimit failed";
  }
  if (how.unprivileged && ::geteuid() == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kNobody, kNobody, kNobody) != 0 ||
        ::setresuid(kNobody, kNobody, kNobody) != 0)
      return "cannot give up root";
    if (::geteuid() == 0) return "still root";
  }
  return {};
}

bool WriteAll(int fd, const std::string& s) {
  std::size_t done = 0;
  while (done < s.size()) {
    ssize_t w = ::write(fd, s.data() + done, s.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    done += static_cast<std::size_t>(w);
  }
  return true;
}

}  // namespace

std::string RunConfined(const Confinement& how, const std::function<std::string()>& fn) {
  int fds[2];
  if (::pipe(fds) != 0) return "child: no pipe";
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return "child: fork failed";
  }
  if (pid == 0) {
    ::close(fds[0]);
    std::string result = Confine(how);
    if (!result.empty()) {
      result = "child: " + result;
    } else {
      try {
        result = fn();
      } catch (const std::exception& e) {
        result = std::string("child: exception: ") + e.what();
      } catch (...) {
        result = "child: unknown exception";
      }
    }
    WriteAll(fds[1], result);
    ::close(fds[1]);
    // No exit handlers: they belong to the test process.
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string result;
  char buf[4096];
  for (;;) {
    ssize_t r = ::read(fds[0], buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    result.append(buf, static_cast<std::size_t>(r));
  }
  ::close(fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::string("child: ended abnormally (status ") + std::to_string(status) + "): " + result;
  return result;
}

void OpenToEveryone(const std::filesystem::path& folder) {
  std::filesystem::permissions(folder, std::filesystem::perms::all);
}

std::string Snapshot(const std::filesystem::path& root) {
  std::vector<std::string> lines;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    std::string line = std::filesystem::relative(e.path(), root).string();
    struct stat st {};
    ::lstat(e.path().c_str(), &st);
    if (S_ISDIR(st.st_mode)) {
      line += "/";
    } else if (!S_ISREG(st.st_mode) || st.st_size > (1 << 20)) {
      // Big files by size and time of change; their content is not read.
      std::ostringstream o;
      o << " mode " << st.st_mode << " size " << st.st_size << " changed " << st.st_mtim.tv_sec << '.'
        << st.st_mtim.tv_nsec;
      line += o.str();
    } else {
      std::ifstream in(e.path(), std::ios::binary);
      std::ostringstream content;
      content << in.rdbuf();
      line += ' ';
      line += std::to_string(content.str().size());
      line += ' ';
      line += std::to_string(std::hash<std::string>{}(content.str()));
    }
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

}  // namespace phoneloc::test
