// Start-up of the installed program against the portable one: the build
// installed into a temporary prefix (cmake --install, the package's layout)
// and run from there, beside build/bin. Both read their database through
// the snapshot that lies beside it, so the installed start should cost what
// the portable one does. HOME is a temporary folder during the run.
//
//   build/bench/bench_install --benchmark_repetitions=10 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/base/AppFolders.h"
#include "core/base/Reporter.h"
#include "core/lookup/LocationDatabase.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Exit status of the program, run with standard output and error on /dev/null.
int Run(const fs::path& program, const std::vector<std::string>& args) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Installed {
  fs::path root;
  bool ok = false;
  Installed() {
    char name[] = "/tmp/phoneloc-install-bench-XXXXXX";
    if (!::mkdtemp(name)) return;
    root = name;
    fs::create_directory(root / "home");
    ::setenv("HOME", (root / "home").c_str(), 1);
    for (const char* v : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) ::unsetenv(v);
    ok = Run(PHONELOC_CMAKE_COMMAND, {"cmake", "--install", PHONELOC_BUILD_DIR, "--prefix", (root / "usr").string()}) ==
         0;
  }
  ~Installed() {
    std::error_code ec;
    if (!root.empty()) fs::remove_all(root, ec);
  }
};

const Installed& Tree() {
  static const Installed tree;
  return tree;
}

fs::path Program(bool installed) {
  return installed ? Tree().root / "usr/bin/phoneloc-cli" : fs::path(PHONELOC_BUILD_DIR) / "bin/phoneloc-cli";
}

// The whole process: start, load the location table, one lookup, exit.
void BM_CliStart(benchmark::State& state) {
  const bool installed = state.range(0) != 0;
  if (!Tree().ok) return state.SkipWithError("cmake --install failed");
  const fs::path program = Program(installed);
  for (auto _ : state)
    if (Run(program, {"phoneloc-cli", "lookup", "13800138000"}) != 0) return state.SkipWithError("lookup failed");
  // The installed start must not have fallen back to a snapshot of its own.
  if (installed && fs::exists(Tree().root / "home/.cache/phoneloc"))
    state.SkipWithError("the shipped snapshot did not fit: a user snapshot was written");
  state.SetLabel(installed ? "installed (usr/bin, share/phoneloc, XDG)" : "portable (build/bin)");
}
BENCHMARK(BM_CliStart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// In-process: deciding the folders and loading the table, without the
// process start and dynamic linking.
void BM_CoreStart(benchmark::State& state) {
  const bool installed = state.range(0) != 0;
  if (!Tree().ok) return state.SkipWithError("cmake --install failed");
  const fs::path app = installed ? phoneloc::StartApplication(Tree().root / "usr/bin")
                                 : phoneloc::StartApplication(fs::path(PHONELOC_BUILD_DIR) / "bin");
  phoneloc::SilentReporter quiet;
  for (auto _ : state) {
    phoneloc::AppCore core(app, quiet);
    core.InitGlobalObjects();
    if (!core.LoadLocationDatabase()) return state.SkipWithError("the database did not load");
    benchmark::DoNotOptimize(core.Locations().RowCount());
  }
  state.SetLabel(installed ? "installed" : "portable");
}
BENCHMARK(BM_CoreStart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
