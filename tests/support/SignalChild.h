#pragma once
// A child process that a test ends by a terminating signal: forked, it runs
// body, which calls ready() once it holds what the test wants to look at
// (temporary files, a lock) and then waits for the signal. The test looks,
// sends the signal, and learns whether the child ended by it.
#include <sys/types.h>

#include <functional>

namespace phoneloc::test {

class SignalChild {
 public:
  // asAProgramStarts: the child first takes the default action for every
  // terminating signal and installs the program's removal of temporary
  // files, as main() does; otherwise it keeps the handlers of this process
  // (a window test's, say). Nothing is blocked in the child either way.
  SignalChild(const std::function<void(const std::function<void()>& ready)>& body, bool asAProgramStarts);
  // Kills and reaps a child that still runs.
  ~SignalChild();
  SignalChild(const SignalChild&) = delete;
  SignalChild& operator=(const SignalChild&) = delete;

  // False when the child ended before it called ready().
  bool Ready() const { return ready_; }
  // Sends sig and waits; true when the child ended by that signal.
  bool EndBy(int sig);

 private:
  pid_t pid_ = -1;
  bool ready_ = false;
};

// For body: waits until a signal ends the process.
[[noreturn]] void WaitForSignal();

}  // namespace phoneloc::test
