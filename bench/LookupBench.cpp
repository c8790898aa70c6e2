// Lookup speed on a realistic mix of inputs, and the time to load the
// default database, both against build/bin/Data.mdb.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "BenchPaths.h"
#include "core/base/Reporter.h"
#include "core/lookup/AppCore.h"
#include "core/lookup/LookupNumber.h"

namespace {

using namespace phoneloc;

std::unique_ptr<AppCore> LoadDefault(Reporter& r) {
  auto core = std::make_unique<AppCore>(PHONELOC_APP_DIR, r);
  if (!core->Start()) return nullptr;
  return core;
}

// Mobile numbers plain and written with separators or "+86", fixed-line
// numbers, and some that are not found.
std::vector<std::string> MakeMix(const LocationTable& t, std::size_t n) {
  std::mt19937 rng(42);
  std::vector<std::string> out;
  out.reserve(n);
  const auto rows = static_cast<std::uint32_t>(t.RowCount());
  static const char* fixed[] = {"010-8888", "0755-2345", "0519 8612", "021", "0571-8765"};
  for (std::size_t i = 0; i < n; ++i) {
    std::string num(t.Num(static_cast<std::int32_t>(rng() % rows)));
    std::string sub = std::to_string(1000 + rng() % 9000);
    switch (i % 10) {
      case 0: out.push_back(num.substr(0, 3) + "-" + num.substr(3) + "-" + sub); break;
      case 1: out.push_back("+86 " + num + sub); break;
      case 2: out.push_back(std::string(fixed[rng() % 5]) + sub); break;
      case 3: out.push_back("1" + std::to_string(rng() % 1000000000)); break;  // mostly not found
      default: out.push_back(num + sub); break;
    }
  }
  return out;
}

void BM_LookupNumberMix(benchmark::State& state) {
  SilentReporter r;
  auto core = LoadDefault(r);
  if (!core) {
    state.SkipWithError("build/bin/Data.mdb cannot be loaded");
    return;
  }
  auto inputs = MakeMix(core->Locations(), 1 << 16);
  std::size_t i = 0, found = 0;
  for (auto _ : state) {
    found += LookupNumber(core->Locations(), inputs[i]).Found();
    i = (i + 1) & (inputs.size() - 1);
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_LookupNumberMix);

// The usual list: bare eleven-digit mobile numbers of every segment, some
// of whose prefixes the database lacks.
void BM_LookupNumberPlain(benchmark::State& state) {
  SilentReporter r;
  auto core = LoadDefault(r);
  if (!core) {
    state.SkipWithError("build/bin/Data.mdb cannot be loaded");
    return;
  }
  std::mt19937 rng(7);
  std::vector<std::string> inputs;
  for (std::size_t i = 0; i < (1 << 16); ++i)
    inputs.push_back(std::to_string(13000000000ull + rng() % 7000000000ull));
  std::size_t i = 0, found = 0;
  for (auto _ : state) {
    found += LookupNumber(core->Locations(), inputs[i]).Found();
    i = (i + 1) & (inputs.size() - 1);
  }
  benchmark::DoNotOptimize(found);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_LookupNumberPlain);

void BM_LoadDefaultDatabase(benchmark::State& state) {
  SilentReporter r;
  std::size_t rows = 0;
  for (auto _ : state) {
    auto core = LoadDefault(r);
    if (!core) {
      state.SkipWithError("build/bin/Data.mdb cannot be loaded");
      return;
    }
    rows = core->Locations().RowCount();
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_LoadDefaultDatabase)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
