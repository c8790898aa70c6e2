// A CSV table of 1,000,000 rows (name, number, a quoted note with a comma
// and a doubled quote in every tenth row, in GBK as many are saved): the
// reader alone from the bytes, and the command line's whole batch over the
// file, against the same numbers as a plain list (bench_batch).
#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <sstream>

#include "BatchOverFile.h"
#include "core/base/Codec.h"
#include "core/workbook/CsvReader.h"

namespace {

std::string MakeTable(std::size_t n) {
  std::mt19937 rng(7);
  static const char* segs[] = {"138", "139", "130", "150", "186", "177", "189", "135"};
  std::string text = "序号,姓名,手机,备注\r\n";
  char buf[96];
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned sub = rng() % 100000000;
    const char* note = i % 10 == 0 ? "\"北京,朝阳 \"\"VIP\"\"\"" : "老客户";
    std::snprintf(buf, sizeof buf, "%zu,张三%zu,%s%08u,%s\r\n", i + 1, i % 1000, segs[i % 8], sub, note);
    text += buf;
  }
  return text;
}

const std::string& Table(bool gbk) {
  static const std::string utf8 = MakeTable(1000000);
  static const std::string inGbk = phoneloc::Utf8ToGbk(utf8);
  return gbk ? inGbk : utf8;
}

void BM_ReadCsvBytes(benchmark::State& state) {
  const std::string& bytes = Table(state.range(0) != 0);
  for (auto _ : state) {
    phoneloc::SheetData sheet = phoneloc::ReadCsvBytes(bytes);
    benchmark::DoNotOptimize(sheet.RowCount());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_ReadCsvBytes)->ArgName("gbk")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The fields alone, from text already decoded.
void BM_ReadCsvText(benchmark::State& state) {
  const std::string& text = Table(false);
  for (auto _ : state) {
    phoneloc::SheetData sheet = phoneloc::ReadCsvText(text);
    benchmark::DoNotOptimize(sheet.RowCount());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_ReadCsvText)->Unit(benchmark::kMillisecond);

void BM_BatchCsvFile(benchmark::State& state) {
  BatchOverFile(state, "/tmp/phoneloc-bench-table.csv", Table(true));
  state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_BatchCsvFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
