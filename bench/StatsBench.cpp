// The statistics page and the grid's filter over a million result rows:
// counting the table, keeping the rows of one province, and keeping the
// rows that contain a typed text in any column.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <random>
#include <string>

#include "core/results/RowFilter.h"
#include "core/results/Statistics.h"
#include "core/lookup/LocationTable.h"
#include "core/lookup/ResultTable.h"

namespace {

using phoneloc::LocField;

// A location table of realistic size: 34 provinces with 12 cities each,
// three carriers, 400,000 prefixes.
const phoneloc::LocationTable& Locations() {
  static phoneloc::LocationTable table = [] {
    sqlite3* db = nullptr;
    sqlite3_open(":memory:", &db);
    sqlite3_exec(db,
                 "create table T_L_MOBILEDB(NUM text, PROVINCE text, CITY text, AREACODE text, "
                 "POSTCODE text, RUNCOMP text)",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "insert into T_L_MOBILEDB values(?,?,?,?,?,?)", -1, &st, nullptr);
    static const char* provinces[] = {"北京", "天津", "河北", "山西", "内蒙古", "辽宁", "吉林", "黑龙江", "上海",
                                      "江苏", "浙江", "安徽", "福建", "江西", "山东", "河南", "湖北", "湖南",
                                      "广东", "广西", "海南", "重庆", "四川", "贵州", "云南", "西藏", "陕西",
                                      "甘肃", "青海", "宁夏", "新疆", "香港", "澳门", "台湾"};
    static const char* carriers[] = {"中国移动", "中国联通", "中国电信"};
    for (int i = 0; i < 400000; ++i) {
      const int p = i % 34, c = (i / 34) % 12;
      const std::string num = std::to_string(1300000 + i);
      const std::string city = std::string(provinces[p]) + "市" + std::to_string(c);
      const std::string area = "0" + std::to_string(100 + p * 12 + c);
      const std::string post = std::to_string(100000 + p * 1000 + c * 10);
      const char* values[] = {num.c_str(), provinces[p], city.c_str(), area.c_str(), post.c_str(), carriers[i % 3]};
      for (int k = 0; k < 6; ++k) sqlite3_bind_text(st, k + 1, values[k], -1, SQLITE_TRANSIENT);
      sqlite3_step(st);
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    phoneloc::LocationTable t;
    t.Assign(phoneloc::ResultSet::Run(db, "select * from T_L_MOBILEDB"));
    sqlite3_close(db);
    return t;
  }();
  return table;
}

// A million rows of a batch with every optional column: a tenth not found,
// a tenth fixed-line numbers.
const phoneloc::ResultTable& Rows() {
  static phoneloc::ResultTable table = [] {
    phoneloc::ResultTable t;
    t.AddInputField("COL1", "手机", 200);
    t.AddLocationColumns(phoneloc::LookupSwitches{true, true, true});
    t.Open(&Locations());
    std::mt19937 rng(11);
    for (int i = 0; i < 1000000; ++i) {
      const auto loc = static_cast<std::int32_t>(rng() % 400000);
      const std::string number = std::to_string(13000000000ull + static_cast<unsigned long long>(loc) * 10000 + rng() % 10000);
      if (i % 10 == 0) t.AppendRow(number, phoneloc::NumberMatch{});
      else t.AppendRow(number, phoneloc::NumberMatch::Row(loc, i % 10 == 1));
    }
    return t;
  }();
  return table;
}

void BM_CountTable(benchmark::State& state) {
  const phoneloc::ResultTable& t = Rows();
  for (auto _ : state) benchmark::DoNotOptimize(phoneloc::CountTable(t));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(t.RowCount()));
}
BENCHMARK(BM_CountTable)->Unit(benchmark::kMillisecond);

void BM_FilterProvince(benchmark::State& state) {
  const phoneloc::ResultTable& t = Rows();
  phoneloc::RowFilter f;
  f.SetLocation(LocField::Province, "广东");
  std::size_t kept = 0;
  for (auto _ : state) kept = phoneloc::FilterRows(t, f).size();
  state.counters["kept"] = static_cast<double>(kept);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(t.RowCount()));
}
BENCHMARK(BM_FilterProvince)->Unit(benchmark::kMillisecond);

// Texts found in the number column, in a location column, and nowhere.
void BM_FilterText(benchmark::State& state) {
  static const char* texts[] = {"1388", "广东市3", "zz"};
  const char* text = texts[state.range(0)];
  const phoneloc::ResultTable& t = Rows();
  phoneloc::RowFilter f;
  f.SetText(text);
  std::size_t kept = 0;
  for (auto _ : state) kept = phoneloc::FilterRows(t, f).size();
  state.SetLabel(text);
  state.counters["kept"] = static_cast<double>(kept);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(t.RowCount()));
}
BENCHMARK(BM_FilterText)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The grid's case: a sorted order given, a province and a text together.
void BM_FilterSortedOrder(benchmark::State& state) {
  const phoneloc::ResultTable& t = Rows();
  std::vector<std::uint32_t> order(t.RowCount());
  std::mt19937 rng(5);
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::shuffle(order.begin(), order.end(), rng);
  phoneloc::RowFilter f;
  f.SetLocation(LocField::RunComp, "中国移动");
  f.SetText("138");
  std::size_t kept = 0;
  for (auto _ : state) kept = phoneloc::FilterRows(t, f, order).size();
  state.counters["kept"] = static_cast<double>(kept);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(t.RowCount()));
}
BENCHMARK(BM_FilterSortedOrder)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
