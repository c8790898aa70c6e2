// Undo, redo and a new lookup over a result of a million rows, and the
// memory a step holds: a step keeps what it changed, never a copy of the
// table.
//   build/bench/bench_history
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/lookup/LookupNumber.h"
#include "core/results/Dedup.h"
#include "core/results/Relookup.h"
#include "core/results/ResultHistory.h"

namespace {

constexpr int kPrefixes = 400000;
constexpr int kRows = 1000000;

const char* const kProvinces[] = {"北京", "天津", "河北", "山西", "内蒙古", "辽宁", "吉林", "黑龙江", "上海",
                                  "江苏", "浙江", "安徽", "福建", "江西",   "山东", "河南", "湖北",   "湖南",
                                  "广东", "广西", "海南", "重庆", "四川",   "贵州", "云南", "西藏",   "陕西",
                                  "甘肃", "青海", "宁夏", "新疆", "香港",   "澳门", "台湾"};
const char* const kCarriers[] = {"中国移动", "中国联通", "中国电信"};

// 400,000 prefixes from 1300000 on. The newer data lists them from the last
// to the first and places every third prefix in the next province.
std::shared_ptr<const phoneloc::LocationTable> Locations(bool newer) {
  auto table = std::make_shared<phoneloc::LocationTable>();
  phoneloc::LocationTable::Builder b(*table);
  b.Columns({"NUM", "PROVINCE", "CITY", "AREACODE", "POSTCODE", "RUNCOMP"});
  for (int k = 0; k < kPrefixes; ++k) {
    const int i = newer ? kPrefixes - 1 - k : k;
    const int p = (i % 34 + (newer && i % 3 == 0 ? 1 : 0)) % 34, c = (i / 34) % 12;
    const std::string num = std::to_string(1300000 + i);
    const std::string city = std::string(kProvinces[p]) + "市" + std::to_string(c);
    const std::string area = "0" + std::to_string(100 + p * 12 + c);
    const std::string post = std::to_string(100000 + p * 1000 + c * 10);
    const std::string_view row[] = {num, kProvinces[p], city, area, post, kCarriers[i % 3]};
    b.Row(row);
  }
  b.Finish();
  return table;
}

const std::shared_ptr<const phoneloc::LocationTable>& Older() {
  static const auto t = Locations(false);
  return t;
}
const std::shared_ptr<const phoneloc::LocationTable>& Newer() {
  static const auto t = Locations(true);
  return t;
}

// A million numbers with every optional column and the number check, each
// tenth number a repeat of an earlier one, looked up in the older data.
phoneloc::ResultTable Batch() {
  phoneloc::ResultTable t;
  t.AddInputField("COL1", "手机", 200);
  t.PhoneField = "COL1";
  t.AddLocationColumns(phoneloc::LookupSwitches{true, true, true, true});
  t.Open(Older());
  std::mt19937_64 rng(5);
  std::vector<std::string> numbers;
  numbers.reserve(kRows);
  for (int i = 0; i < kRows; ++i) {
    if (i % 10 == 9) numbers.push_back(numbers[rng() % numbers.size()]);
    else numbers.push_back(std::to_string(13000000000ull + rng() % (kPrefixes * 10000ull)));
    t.AppendRow(numbers.back(), phoneloc::LookupNumber(*Older(), numbers.back()));
  }
  return t;
}

// Every n-th row, for a deletion of that share.
std::vector<bool> EveryNth(std::size_t rows, std::size_t n) {
  std::vector<bool> remove(rows, false);
  for (std::size_t r = 0; r < rows; r += n) remove[r] = true;
  return remove;
}

void Counters(benchmark::State& state, const phoneloc::ResultHistory& h, std::size_t rows) {
  state.counters["step_MiB"] = static_cast<double>(h.Bytes()) / (1024.0 * 1024.0);
  state.counters["rows"] = static_cast<double>(rows);
}

// The undo of a de-duplication (about 95,000 rows removed).
void BM_UndoDedup(benchmark::State& state) {
  phoneloc::ResultTable t = Batch();
  phoneloc::ResultHistory h;
  h.Clear();
  const std::size_t removed = phoneloc::RemoveDuplicateRows(t, 0, &h);
  state.counters["removed"] = static_cast<double>(removed);
  Counters(state, h, t.RowCount());
  for (auto _ : state) {
    h.Undo(t);
    state.PauseTiming();
    h.Redo(t);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_UndoDedup)->Unit(benchmark::kMillisecond);

// Deleting a share of the rows (1 in n), its undo and its redo.
void BM_DeleteRows(benchmark::State& state) {
  phoneloc::ResultTable t = Batch();
  phoneloc::ResultHistory h;
  h.Clear();
  const std::vector<bool> remove = EveryNth(t.RowCount(), static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    h.AddRemoval(t.RemoveRows(remove));
    state.PauseTiming();
    h.Undo(t);
    state.ResumeTiming();
  }
  h.AddRemoval(t.RemoveRows(remove));
  Counters(state, h, t.RowCount());
}
BENCHMARK(BM_DeleteRows)->Arg(1000)->Arg(10)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_UndoDelete(benchmark::State& state) {
  phoneloc::ResultTable t = Batch();
  phoneloc::ResultHistory h;
  h.Clear();
  h.AddRemoval(t.RemoveRows(EveryNth(t.RowCount(), static_cast<std::size_t>(state.range(0)))));
  Counters(state, h, t.RowCount());
  for (auto _ : state) {
    h.Undo(t);
    state.PauseTiming();
    h.Redo(t);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_UndoDelete)->Arg(1000)->Arg(10)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_RedoDelete(benchmark::State& state) {
  phoneloc::ResultTable t = Batch();
  phoneloc::ResultHistory h;
  h.Clear();
  h.AddRemoval(t.RemoveRows(EveryNth(t.RowCount(), static_cast<std::size_t>(state.range(0)))));
  for (auto _ : state) {
    state.PauseTiming();
    h.Undo(t);
    state.ResumeTiming();
    h.Redo(t);
  }
}
BENCHMARK(BM_RedoDelete)->Arg(10)->Unit(benchmark::kMillisecond);

// "用新号码库重新查询" over the million rows: every number looked up again
// and every row compared.
void BM_Relookup(benchmark::State& state) {
  phoneloc::ResultTable t = Batch();
  phoneloc::ResultHistory h;
  h.Clear();
  std::size_t changed = 0;
  for (auto _ : state) {
    changed = phoneloc::RelookupRows(t, Newer(), h);
    state.PauseTiming();
    h.Undo(t);
    state.ResumeTiming();
  }
  phoneloc::RelookupRows(t, Newer(), h);
  state.counters["changed"] = static_cast<double>(changed);
  Counters(state, h, t.RowCount());
}
BENCHMARK(BM_Relookup)->Unit(benchmark::kMillisecond);

void BM_UndoRelookup(benchmark::State& state) {
  phoneloc::ResultTable t = Batch();
  phoneloc::ResultHistory h;
  h.Clear();
  phoneloc::RelookupRows(t, Newer(), h);
  Counters(state, h, t.RowCount());
  for (auto _ : state) {
    h.Undo(t);
    state.PauseTiming();
    h.Redo(t);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_UndoRelookup)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
