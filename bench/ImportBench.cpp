// Time to import a full-size phone.dat (450,000 prefixes) into a database,
// the path `phoneloc-cli db import` takes: read, parse, merge, write.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "lookup/DbImport.h"

namespace {

using namespace phoneloc;
namespace fs = std::filesystem;

void AppendLe32(std::string& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// About 500 distinct places; runs of consecutive prefixes share a place and
// a card type, as in real allocations.
std::string MakeRealisticDat(std::size_t prefixes) {
  static const char* provinces[] = {"北京", "广东", "江苏", "内蒙古", "新疆", "四川", "浙江", "山东", "河南", "湖北"};
  std::mt19937 rng(7);
  std::string records;
  std::vector<std::uint32_t> recordAt;
  for (int i = 0; i < 500; ++i) {
    recordAt.push_back(static_cast<std::uint32_t>(8 + records.size()));
    std::string city = std::string(provinces[i % 10]) + "第" + std::to_string(i) + "市";
    records += std::string(provinces[i % 10]) + "|" + city + "|" + std::to_string(100000 + i * 1000) + "|0" +
               std::to_string(100 + i);
    records += '\0';
  }
  std::string out = "2210";
  AppendLe32(out, static_cast<std::uint32_t>(8 + records.size()));
  out += records;
  std::uint32_t prefix = 1300000;
  std::size_t rec = 0;
  std::uint8_t type = 1;
  for (std::size_t k = 0; k < prefixes; ++k, ++prefix) {
    if (k % 37 == 0) {
      rec = rng() % recordAt.size();
      type = static_cast<std::uint8_t>(1 + rng() % 8);
    }
    AppendLe32(out, prefix);
    AppendLe32(out, recordAt[rec]);
    out += static_cast<char>(type);
  }
  return out;
}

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
