#include "support/SignalChild.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/base/AtomicFile.h"

namespace phoneloc::test {

SignalChild::SignalChild(const std::function<void(const std::function<void()>& ready)>& body, bool asAProgramStarts) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return;
  pid_ = ::fork();
  if (pid_ < 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return;
  }
  if (pid_ == 0) {
    ::close(pipeFds[0]);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (asAProgramStarts) {
      for (int s : {SIGINT, SIGTERM, SIGHUP}) ::signal(s, SIG_DFL);
      RemoveTemporaryFilesOnSignals();
    }
    try {
      body([&] {
        if (::write(pipeFds[1], "r", 1) != 1) ::_exit(3);
      });
    } catch (...) {
    }
    ::_exit(4);
  }
  ::close(pipeFds[1]);
  char c = 0;
  ready_ = ::read(pipeFds[0], &c, 1) == 1;
  ::close(pipeFds[0]);
}

SignalChild::~SignalChild() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
}

bool SignalChild::EndBy(int sig) {
  if (pid_ <= 0) return false;
  ::kill(pid_, sig);
  int status = 0;
  const bool reaped = ::waitpid(pid_, &status, 0) == pid_;
  pid_ = -1;
  return reaped && WIFSIGNALED(status) && WTERMSIG(status) == sig;
}

void WaitForSignal() {
  for (;;) ::pause();
}

}  // namespace phoneloc::test
