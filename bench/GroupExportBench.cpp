// Export in groups against the same export without: a batch of 1,000,000
// mobile numbers spread over the 31 provinces, from a result table as a
// run leaves it, written to one .xlsx with a sheet per province. The
// grouped export includes dividing the rows (GroupRows). The target: within
// 1.5 times the ungrouped time. Files go to the system's temporary folder
// and are removed at the end.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/export/Export.h"
#include "core/results/ExportGroups.h"
#include "core/results/ResultTableSource.h"

namespace {

using namespace phoneloc;

constexpr const char* kProvinces[] = {"北京", "天津", "河北", "山西", "内蒙古", "辽宁", "吉林", "黑龙江",
                                      "上海", "江苏", "浙江", "安徽", "福建",   "江西", "山东", "河南",
                                      "湖北", "湖南", "广东", "广西", "海南",   "重庆", "四川", "贵州",
                                      "云南", "西藏", "陕西", "甘肃", "青海",   "宁夏", "新疆"};
constexpr const char* kCards[] = {"中国移动", "中国联通", "中国电信"};

// A location table of 31 * 200 prefixes and a result table of a million
// rows found in it, all location columns on.
struct Batch {
  LocationTable locations;
  ResultTable table;
  Batch() {
    LocationTable::Builder b(locations);
    b.Columns({"NUM", "PROVINCE", "CITY", "AREACODE", "POSTCODE", "RUNCOMP"});
    std::vector<std::string> nums;
    for (std::size_t p = 0; p < std::size(kProvinces); ++p)
      for (int k = 0; k < 200; ++k) {
        const std::string num = std::to_string(1300000 + p * 1000 + static_cast<std::size_t>(k));
        const std::string city = std::string(kProvinces[p]) + "市" + std::to_string(k % 12);
        const std::string area = "0" + std::to_string(300 + p * 10 + static_cast<std::size_t>(k % 10));
        const std::string post = std::to_string(100000 + p * 1000);
        const std::string_view row[] = {num, kProvinces[p], city, area, post, kCards[k % 3]};
        b.Row(row);
      }
    b.Finish();
    table.AddInputField("COL1", "手机", 200);
    table.PhoneField = "COL1";
    table.AddLocationColumns({true, true, true, false});
    table.Open(&locations);
    std::mt19937_64 rng(7);
    const auto rows = static_cast<std::int32_t>(locations.RowCount());
    for (int i = 0; i < 1000000; ++i) {
      // Bigger provinces more often, as in real lists.
      const auto row = static_cast<std::int32_t>((rng() % rows) * (rng() % rows) / rows);
      const std::string number = std::string(locations.Num(row)) + std::to_string(1000 + rng() % 9000);
      table.AppendRow(number, NumberMatch::Row(row, false));
    }
  }
};

const Batch& TheBatch() {
  static const Batch batch;
  return batch;
}

struct Folder {
  Folder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "phoneloc-bench-groups-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) path = tmpl;
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

void BM_XlsxUngrouped(benchmark::State& state) {
  const Batch& batch = TheBatch();
  const ResultTableSource source(batch.table);
  Folder folder;
  for (auto _ : state) ExportTo(source, folder.path / "all.xlsx", ExportFormat::Xlsx);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * source.RowCount()));
}

void BM_XlsxByProvince(benchmark::State& state) {
  const Batch& batch = TheBatch();
  const ResultTableSource source(batch.table);
  Folder folder;
  std::size_t groups = 0;
  for (auto _ : state) {
    const std::vector<ExportGroup> g = GroupRows(batch.table, SplitBy::Province);
    groups = g.size();
    ExportGroupsTo(source, g, folder.path / "groups.xlsx", ExportFormat::Xlsx);
  }
  state.SetLabel(std::to_string(groups) + " sheets");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * source.RowCount()));
}

void BM_GroupRowsOnly(benchmark::State& state) {
  const Batch& batch = TheBatch();
  for (auto _ : state) benchmark::DoNotOptimize(GroupRows(batch.table, SplitBy::Province));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * batch.table.RowCount()));
}

BENCHMARK(BM_XlsxUngrouped)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_XlsxByProvince)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GroupRowsOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
