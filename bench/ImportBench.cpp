// Time to import a full-size phone.dat (450,000 prefixes) into a database,
// the path `phoneloc-cli db import` takes: read, parse, merge, write.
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

}  // namespace

BENCHMARK_MAIN();
