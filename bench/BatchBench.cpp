// A list of 1,000,000 numbers through the command line's batch, in process:
// reading and decoding the file, the lookups, the result table and writing
// it out.
#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <sstream>

#include "BatchOverFile.h"
#include "core/results/Dedup.h"
#include "core/lookup/ResultTable.h"

namespace {

std::string MakeList(std::size_t n) {
  std::mt19937 rng(7);
  static const char* segs[] = {"138", "139", "130", "150", "186", "177", "189", "135"};
  std::string text;
  char buf[32];
  for (std::size_t i = 0; i < n; ++i) {
    unsigned sub = rng() % 100000000;
    switch (i % 10) {
      case 0: std::snprintf(buf, sizeof buf, "%s-%04u-%04u\r\n", segs[i % 8], sub / 10000, sub % 10000); break;
      case 1: std::snprintf(buf, sizeof buf, "+86 %s%08u\r\n", segs[i % 8], sub); break;
      case 2: std::snprintf(buf, sizeof buf, "0755-%08u\r\n", sub); break;
      default: std::snprintf(buf, sizeof buf, "%s%08u\r\n", segs[i % 8], sub); break;
    }
    text += buf;
  }
  return text;
}

void BM_BatchTextFile(benchmark::State& state) {
  BatchOverFile(state, "/tmp/phoneloc-bench-list.txt", MakeList(static_cast<std::size_t>(state.range(0))));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BatchTextFile)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace



namespace {

// De-duplicating a million rows of which about a tenth repeat an earlier one.
// A table of the numbers made afresh for each run, untimed; the removal timed.
void TimeDedup(benchmark::State& state, const std::vector<std::string>& numbers, phoneloc::DedupBy by) {
  for (auto _ : state) {
    state.PauseTiming();
    phoneloc::ResultTable table;
    table.AddInputField("COL1", "手机", 200);
    table.Open(nullptr);
    for (const auto& s : numbers) table.AppendRow(s, phoneloc::NumberMatch{});
    state.ResumeTiming();
    benchmark::DoNotOptimize(phoneloc::RemoveDuplicateRows(table, 0, nullptr, by));
  }
}

void BM_RemoveDuplicateRows(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::mt19937 rng(3);
  std::vector<std::string> numbers;
  numbers.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    numbers.push_back(std::to_string(13000000000ull + rng() % (n * 9 / 10 * 10) / 10 * 10 + i % 10));
  TimeDedup(state, numbers, phoneloc::DedupBy::Text);
}
BENCHMARK(BM_RemoveDuplicateRows)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same by the cleaned number, a third of the rows written with blanks
// or "+86", so that the cleaning does its work on them.
void BM_RemoveDuplicateNumbers(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  std::mt19937 rng(3);
  std::vector<std::string> numbers;
  numbers.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    std::string s = std::to_string(13000000000ull + rng() % (n * 9 / 10 * 10) / 10 * 10 + i % 10);
    if (i % 3 == 1) s = s.substr(0, 3) + " " + s.substr(3, 4) + " " + s.substr(7);
    if (i % 3 == 2) s = "+86" + s;
    numbers.push_back(std::move(s));
  }
  TimeDedup(state, numbers, phoneloc::DedupBy::Number);
}
BENCHMARK(BM_RemoveDuplicateNumbers)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
