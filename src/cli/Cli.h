#pragma once
// The command line: one function that the executable, the tests and the
// benchmarks call with their own streams.
#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace phoneloc::cli {

struct Streams {
  std::istream& in;
  std::ostream& out;
  std::ostream& err;
  bool errIsTerminal = false;
};

// args excludes the program name. appDir is the application folder
// (Data.mdb, config.ini, ErrorLog.txt). Returns the exit code.
int Run(const std::vector<std::string>& args, Streams io, const std::filesystem::path& appDir);

}  // namespace phoneloc::cli
