#include "support/Spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "TestPaths.h"

extern char** environ;

namespace phoneloc::test {

Child Spawn(const std::string& program, const std::vector<std::string>& args, const SpawnOptions& options) {
  int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  if (::pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const bool outToPipe = options.stdoutFile.empty();
  if (outToPipe && ::pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // Gone before the child starts, so that even its first write fails.
  if (outToPipe && options.stdoutReaderGone) {
    ::close(outPipe[0]);
    outPipe[0] = -1;
  }

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  const std::string in = options.stdinFile.empty() ? std::string("/dev/null") : options.stdinFile.string();
  if (options.stdinClosed) posix_spawn_file_actions_addclose(&fa, 0);
  else posix_spawn_file_actions_addopen(&fa, 0, in.c_str(), O_RDONLY, 0);
  if (outToPipe) posix_spawn_file_actions_adddup2(&fa, outPipe[1], 1);
  else posix_spawn_file_actions_addopen(&fa, 1, options.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&fa, errPipe[1], 2);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &fa, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  posix_spawnattr_destroy(&attr);
  ::close(errPipe[1]);
  if (outToPipe) ::close(outPipe[1]);
  if (rc != 0) {
    ::close(errPipe[0]);
    if (outPipe[0] >= 0) ::close(outPipe[0]);
    throw std::runtime_error("cannot start " + program + ": " + std::strerror(rc));
  }
  Child c;
  c.pid = pid;
  c.err = errPipe[0];
  c.out = outPipe[0];
  return c;
}

std::string ReadToEnd(int fd) {
  std::string data;
  char buf[4096];
  for (;;) {
    const ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    data.append(buf, static_cast<std::size_t>(r));
  }
  ::close(fd);
  return data;
}

std::optional<std::string> ReadLine(int fd) {
  std::string line;
  for (;;) {
    char c;
    const ssize_t r = ::read(fd, &c, 1);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
    if (c == '\n') return line;
    line.push_back(c);
  }
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

std::string CliProgram() { return std::string(PHONELOC_APP_DIR) + "/phoneloc-cli"; }

}  // namespace phoneloc::test
