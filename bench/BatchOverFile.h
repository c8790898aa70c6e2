#pragma once
// The command line's batch over a file written for the benchmark, in
// process, its table printed to /dev/null; the file goes afterwards.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "BenchPaths.h"
#include "cli/Cli.h"

inline void BatchOverFile(benchmark::State& state, const std::string& file, const std::string& content) {
  {
    std::ofstream f(file, std::ios::binary);
    f << content;
  }
  for (auto _ : state) {
    std::istringstream in;
    std::ofstream out("/dev/null");
    std::ostringstream err;
    int code = phoneloc::cli::Run({"batch", "--all", file}, {in, out, err}, PHONELOC_APP_DIR);
    if (code != 0) state.SkipWithError(err.str().c_str());
  }
  std::remove(file.c_str());
}
