#pragma once
// Running a built program as a child process, for what only a real process
// shows: its exit status, a signal ending it, its standard output failing.
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace phoneloc::test {

struct SpawnOptions {
  // Standard input from this file (a folder too); /dev/null when empty.
  std::filesystem::path stdinFile;
  // No standard input at all: the descriptor is closed.
  bool stdinClosed = false;
  // Standard output to this file; a pipe the caller reads when empty.
  std::filesystem::path stdoutFile;
  // Standard output to a pipe whose reading end is already closed.
  bool stdoutReaderGone = false;
};

struct Child {
  pid_t pid = -1;
  int out = -1;  // reading end of standard output, or -1
  int err = -1;  // reading end of standard error
};

// Starts program with args (args[0] is the program's name as it sees it)
// with the default action for every signal and none blocked. Throws
// std::runtime_error when it cannot be started.
Child Spawn(const std::string& program, const std::vector<std::string>& args, const SpawnOptions& options = {});

// Reads fd to its end and closes it.
std::string ReadToEnd(int fd);
// Reads one line (without its LF) from fd, a byte at a time so that nothing
// after it is taken; nothing at the end of the data.
std::optional<std::string> ReadLine(int fd);
// Waits for the child and returns its status as waitpid gives it.
int WaitFor(pid_t pid);

// The built phoneloc-cli.
std::string CliProgram();

}  // namespace phoneloc::test
