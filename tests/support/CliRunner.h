#pragma once
// Runs the command line in this process, as phoneloc-cli would with these
// arguments, over an application folder: standard input from a string,
// standard output and error caught. The command-line tests share it; what
// only a real process shows (exit by a signal, a failing descriptor) is for
// Spawn.h.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

namespace phoneloc::test {

struct CliResult {
  int code = -1;
  std::string out, err;
};

inline CliResult RunCli(const std::vector<std::string>& args, const std::filesystem::path& appDir,
                        const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  const int code = cli::Run(args, cli::Streams{in, out, err}, appDir);
  return {code, out.str(), err.str()};
}

// A temporary application folder, with the sample location database unless
// a test's SetUp says otherwise; Run runs the command line over it.
class CliTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeTestDatabase(dir_ / "Data.mdb", SampleRows()); }
  CliResult Run(const std::vector<std::string>& args, const std::string& input = "") const {
    return RunCli(args, dir_.path(), input);
  }
  TempDir dir_;
};

}  // namespace phoneloc::test
