#include <clocale>
#include <iostream>

#include "cli/Cli.h"
#include "cli/FdInBuf.h"
#include "cli/FdOutBuf.h"
#include "core/base/AppFolders.h"
#include "core/base/AppPaths.h"
#include "core/base/AtomicFile.h"
#include "core/base/Os.h"

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  std::ios::sync_with_stdio(false);
  // A reader that goes away is a write failure like any other, reported
  // with the exit code for it, not a silent end by SIGPIPE.
  phoneloc::os::IgnoreBrokenPipe();
  phoneloc::RemoveTemporaryFilesOnSignals();
  std::vector<std::string> args(argv + 1, argv + argc);
  // A closed standard input keeps its place with /dev/null, or the next file
  // opened (the database) would be read as the list; reading it fails all
  // the same.
  const bool inClosed = !phoneloc::os::IsOpen(0);
  if (inClosed) phoneloc::os::OpenRead("/dev/null");
  phoneloc::cli::FdInBuf inBuf(0, inClosed);
  std::istream in(&inBuf);
  phoneloc::cli::FdOutBuf outBuf(1);
  std::ostream out(&outBuf);
  phoneloc::cli::Streams io{in, out, std::cerr, phoneloc::os::IsTerminal(2)};
  return phoneloc::cli::Run(args, io, phoneloc::StartApplication(phoneloc::ExecutableDir()));
}
