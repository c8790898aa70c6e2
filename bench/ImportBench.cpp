// Time to import a full-size phone.dat (450,000 prefixes) into a database,
// the path `phoneloc-cli db import` takes: read, parse, merge, write; and
// sources far larger than their distinct prefixes (a phone.dat of
// 33,000,000 entries for 1,000 prefixes, a CSV of 10,000,000 rows for
// 1,000,000), whose memory is what counts: run one of them under
// /usr/bin/time -v and read "Maximum resident set size", e.g.
//   /usr/bin/time -v build/bench/bench_import --benchmark_filter=BM_ImportRepeatedDat
// The files are made in a temporary folder by SyntheticDat.h and removed.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "SyntheticDat.h"
#include "core/locdata/DbImport.h"

namespace {

using namespace phoneloc;
using phoneloc::bench::MakeRealisticDat;
namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::string t = (fs::temp_directory_path() / "phoneloc-bench-XXXXXX").string();
    if (::mkdtemp(t.data())) path = t;
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
  fs::path path;
};

void BM_ImportPhoneDat(benchmark::State& state) {
  TempFolder dir;
  if (dir.path.empty()) {
    state.SkipWithError("cannot create a temporary folder");
    return;
  }
  const fs::path source = dir.path / "phone.dat";
  {
    const std::string bytes = MakeRealisticDat(static_cast<std::size_t>(state.range(0)));
    std::ofstream(source, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  std::size_t rows = 0;
  for (auto _ : state) {
    ImportSummary s = ImportLocationData({source}, dir.path / "Data.mdb", std::nullopt);
    rows = s.rowsWritten;
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ImportPhoneDat)->Arg(450000)->Unit(benchmark::kMillisecond)->Iterations(3);

// range(0) entries or rows over range(1) prefixes.
template <void (*Write)(const fs::path&, std::size_t, std::size_t)>
void ImportRepeated(benchmark::State& state, const char* name) {
  TempFolder dir;
  if (dir.path.empty()) {
    state.SkipWithError("cannot create a temporary folder");
    return;
  }
  const fs::path source = dir.path / name;
  Write(source, static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  std::size_t rows = 0;
  for (auto _ : state) {
    ImportSummary s = ImportLocationData({source}, dir.path / "Data.mdb", std::nullopt);
    rows = s.rowsWritten;
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["MB"] = static_cast<double>(fs::file_size(source)) / 1e6;
}

void BM_ImportRepeatedDat(benchmark::State& state) {
  ImportRepeated<phoneloc::bench::WriteRepeatedDat>(state, "phone.dat");
}
BENCHMARK(BM_ImportRepeatedDat)->Args({33000000, 1000})->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_ImportRepeatedCsv(benchmark::State& state) {
  ImportRepeated<phoneloc::bench::WriteRepeatedCsv>(state, "table.csv");
}
BENCHMARK(BM_ImportRepeatedCsv)
    ->Args({10000000, 1000000})
    ->Args({10000000, 10000000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
