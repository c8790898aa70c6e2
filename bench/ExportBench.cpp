// Export of a full batch, 1,000,000 rows of six columns as a lookup gives
// them, to each file format. The files go to the system's temporary folder
// and are removed at the end.
#include <benchmark/benchmark.h>

#include <atomic>
#include <stdlib.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/export/Export.h"

namespace {

using namespace phoneloc;

struct Place {
  const char* province;
  const char* city;
  const char* areaCode;
  const char* postCode;
};

constexpr Place kPlaces[] = {
    {"北京", "北京", "010", "100000"},         {"上海", "上海", "021", "200000"},
    {"天津", "天津", "022", "300000"},         {"重庆", "重庆", "023", "400000"},
    {"广东", "广州", "020", "510000"},         {"广东", "深圳", "0755", "518000"},
    {"广东", "东莞", "0769", "523000"},        {"江苏", "南京", "025", "210000"},
    {"江苏", "常州", "0519", "213000"},        {"江苏", "苏州", "0512", "215000"},
    {"浙江", "杭州", "0571", "310000"},        {"浙江", "温州", "0577", "325000"},
    {"山东", "济南", "0531", "250000"},        {"山东", "青岛", "0532", "266000"},
    {"四川", "成都", "028", "610000"},         {"湖北", "武汉", "027", "430000"},
    {"湖南", "长沙", "0731", "410000"},        {"河南", "郑州", "0371", "450000"},
    {"河北", "石家庄", "0311", "050000"},      {"陕西", "西安", "029", "710000"},
    {"新疆", "乌鲁木齐", "0991", "830000"},    {"内蒙古", "呼和浩特", "0471", "010000"},
    {"黑龙江", "哈尔滨", "0451", "150000"},    {"云南", "昆明", "0871", "650000"},
    {"福建", "厦门", "0592", "361000"},        {"辽宁", "大连", "0411", "116000"},
};
constexpr const char* kCards[] = {"中国移动", "中国联通", "中国电信", "固话号码"};

// Like the result table: the numbers as text, the rest pointing into a
// small table of places.
class BatchSource : public ExportSource {
 public:
  explicit BatchSource(std::size_t rows) {
    std::mt19937_64 rng(7);
    numbers_.reserve(rows * 11);
    place_.reserve(rows);
    card_.reserve(rows);
    for (std::size_t i = 0; i < rows; ++i) {
      numbers_ += std::to_string(13000000000ULL + rng() % 6000000000ULL);
      place_.push_back(static_cast<std::uint8_t>(rng() % std::size(kPlaces)));
      card_.push_back(static_cast<std::uint8_t>(rng() % 3));
    }
  }
  std::size_t ColumnCount() const override { return 6; }
  std::string_view Caption(std::size_t col) const override {
    static constexpr const char* captions[] = {"手机号码", "归属地省份", "归属地城市", "城市区号", "邮政编码", "卡类型"};
    return captions[col];
  }
  std::size_t RowCount() const override { return place_.size(); }
  std::string_view Cell(std::size_t row, std::size_t col) const override {
    const Place& p = kPlaces[place_[row]];
    switch (col) {
      case 0: return std::string_view(numbers_).substr(row * 11, 11);
      case 1: return p.province;
      case 2: return p.city;
      case 3: return p.areaCode;
      case 4: return p.postCode;
      default: return kCards[card_[row]];
    }
  }

 private:
  std::string numbers_;
  std::vector<std::uint8_t> place_, card_;
};

const BatchSource& Batch() {
  static const BatchSource source(1000000);
  return source;
}

struct Folder {
  Folder() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "phoneloc-bench-export-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) path = tmpl;
  }
  ~Folder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

void BM_Export(benchmark::State& state) {
  const auto format = static_cast<ExportFormat>(state.range(0));
  const BatchSource& source = Batch();
  Folder folder;
  const std::filesystem::path file = folder.path / ("batch" + std::string(ExportExtension(format)));
  for (auto _ : state) ExportTo(source, file, format);
  state.SetLabel(std::string(ExportExtension(format)) + ", " +
                 std::to_string(std::filesystem::file_size(file) / 1000000) + " MB");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * source.RowCount()));
}

BENCHMARK(BM_Export)
    ->ArgName("format")
    ->Arg(static_cast<int>(ExportFormat::Txt))
    ->Arg(static_cast<int>(ExportFormat::Csv))
    ->Arg(static_cast<int>(ExportFormat::Xml))
    ->Arg(static_cast<int>(ExportFormat::Html))
    ->Arg(static_cast<int>(ExportFormat::Xls))
    ->Arg(static_cast<int>(ExportFormat::Xlsx))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same with the progress the window follows: what counting the rows and
// asking whether to go on costs.
void BM_ExportWithProgress(benchmark::State& state) {
  const auto format = static_cast<ExportFormat>(state.range(0));
  const BatchSource& source = Batch();
  Folder folder;
  const std::filesystem::path file = folder.path / ("batch" + std::string(ExportExtension(format)));
  std::atomic<std::uint64_t> done{0}, total{0};
  std::atomic<bool> cancel{false};
  for (auto _ : state)
    ExportTo(source, file, format, [&](std::uint64_t d, std::uint64_t t) {
      done = d;
      total = t;
      return !cancel.load();
    });
  state.SetLabel(std::string(ExportExtension(format)) + " with progress");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * source.RowCount()));
}

BENCHMARK(BM_ExportWithProgress)
    ->ArgName("format")
    ->Arg(static_cast<int>(ExportFormat::Csv))
    ->Arg(static_cast<int>(ExportFormat::Xlsx))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A workbook's batch: the same rows with an amount and a date copied from
// the workbook, which the workbook writers write as a number and a date.
class TypedBatchSource : public ExportSource {
 public:
  explicit TypedBatchSource(const BatchSource& batch) : batch_(batch) {
    std::mt19937_64 rng(11);
    for (std::size_t i = 0; i < kValues; ++i) {
      amounts_.push_back(std::to_string(rng() % 100000) + "." + std::to_string(rng() % 100));
      dates_.push_back("2024-" + std::string(1, static_cast<char>('1' + i % 9)) + "0-1" +
                       std::string(1, static_cast<char>('0' + i % 10)));
    }
  }
  std::size_t ColumnCount() const override { return batch_.ColumnCount() + 2; }
  std::string_view Caption(std::size_t col) const override {
    return col < batch_.ColumnCount() ? batch_.Caption(col) : col == batch_.ColumnCount() ? "金额" : "日期";
  }
  std::size_t RowCount() const override { return batch_.RowCount(); }
  std::string_view Cell(std::size_t row, std::size_t col) const override {
    if (col < batch_.ColumnCount()) return batch_.Cell(row, col);
    return col == batch_.ColumnCount() ? amounts_[row % kValues] : dates_[row % kValues];
  }
  bool HasTypedCells() const override { return true; }
  CellKind Kind(std::size_t, std::size_t col) const override {
    return col < batch_.ColumnCount()    ? CellKind::Text
           : col == batch_.ColumnCount() ? CellKind::Number
                                         : CellKind::Date;
  }

 private:
  static constexpr std::size_t kValues = 9973;
  const BatchSource& batch_;
  std::vector<std::string> amounts_, dates_;
};

void BM_ExportTyped(benchmark::State& state) {
  const auto format = static_cast<ExportFormat>(state.range(0));
  const TypedBatchSource source(Batch());
  Folder folder;
  const std::filesystem::path file = folder.path / ("typed" + std::string(ExportExtension(format)));
  for (auto _ : state) ExportTo(source, file, format);
  state.SetLabel(std::string(ExportExtension(format)) + " with a number and a date column");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * source.RowCount()));
}

BENCHMARK(BM_ExportTyped)
    ->ArgName("format")
    ->Arg(static_cast<int>(ExportFormat::Xls))
    ->Arg(static_cast<int>(ExportFormat::Xlsx))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The text export in GBK, as the window writes it unless told otherwise.
void BM_ExportGbk(benchmark::State& state) {
  const BatchSource& source = Batch();
  Folder folder;
  const std::filesystem::path file = folder.path / "batch.txt";
  for (auto _ : state) ExportTo(source, file, ExportFormat::Txt, ExportOptions{TextFileEncoding::Gbk});
  state.SetLabel(".txt in GBK");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * source.RowCount()));
}

BENCHMARK(BM_ExportGbk)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
