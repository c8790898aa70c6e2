// Export in groups: sheet and file names, the groups read back with
// Python's own readers (openpyxl, xlrd, csv, ElementTree, html.parser), and
// the refusals and failures that must leave nothing behind.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "TestPaths.h"
#include "core/export/Export.h"
#include "core/lookup/BatchRun.h"
#include "core/results/ExportGroups.h"
#include "core/results/ResultTableSource.h"
#include "support/FakeHost.h"
#include "support/ReadExport.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

namespace phoneloc {
namespace {

namespace fs = std::filesystem;
using Row = std::vector<std::string>;

using Sheet = test::ExportSheet;

// What tests/core/export/read_export.py finds in the file.
std::vector<Sheet> ReadBack(const char* reader, const fs::path& file) {
  return test::ReadExportWithPython(reader, file);
}

std::set<std::string> FolderEntries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

TEST(GroupNamesTest, SheetNamesFollowExcelsRules) {
  const std::string longName(40, 'x');
  const std::vector<std::string> groups = {
      "广东", "", "a[b]:c*d?e/f\\g", longName, longName, "'引号'", "History", "abc", "ABC", "广东", "未知"};
  const std::vector<std::string> names = WorkbookSheetNames(groups);
  const std::vector<std::string> expected = {"广东",
                                             "未知",
                                             "a_b__c_d_e_f_g",
                                             std::string(31, 'x'),
                                             std::string(27, 'x') + " (2)",
                                             "引号",
                                             "History_",
                                             "abc",
                                             "ABC (2)",
                                             "广东 (2)",
                                             "未知 (2)"};
  EXPECT_EQ(names, expected);
}

TEST(GroupNamesTest, FileNamesStandBesideTheChosenOne) {
  const std::vector<std::string> groups = {"广东", "", "a/b:c", "Abc", "abc"};
  const auto files = GroupFileNames(fs::path("/out/名单.csv"), groups);
  const std::vector<fs::path> expected = {"/out/名单-广东.csv", "/out/名单-未知.csv", "/out/名单-a_b_c.csv",
                                          "/out/名单-Abc.csv", "/out/名单-abc (2).csv"};
  EXPECT_EQ(files, expected);
}

// A batch over numbers of three provinces, a fixed-line number, a number
// known only by its segment and two not found.
class GroupExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    core_ = test::OpenSampleCore(dir_.path(), host_.reporter);
    ASSERT_TRUE(core_);
    core_->AppParams().SetValue("GETRUNCOMP", 1);
    host_.memo =
        "13800138000\r\n18907551234\r\n13912345678\r\n13307551234\r\nabc\r\n\r\n13800138001\r\n"
        "0755-88888888\r\n19912345678\r\n13800138002\r\n";
    ASSERT_EQ(RunBatch(*core_, table_, host_, ""), BatchOutcome::Done);
    ASSERT_EQ(table_.RowCount(), 10u);
    out_ = dir_ / "out";
    fs::create_directory(out_);
  }

  test::TempDir dir_;
  test::FakeHost host_;
  std::unique_ptr<AppCore> core_;
  ResultTable table_;
  fs::path out_;
};

// Province groups: 北京 3, 广东 3 (with the fixed-line number), 未知 3 (not
// found, an empty line, and the segment's row, which has no place), 江苏 1;
// the largest first, equal sizes in the order their first rows come.
const std::vector<std::pair<std::string, std::size_t>> kProvinceGroups = {
    {"北京", 3}, {"广东", 3}, {"未知", 3}, {"江苏", 1}};

TEST_F(GroupExportTest, GroupsAreLargestFirstAndAddUpToTheWhole) {
  const auto groups = GroupRows(table_, SplitBy::Province);
  std::vector<std::pair<std::string, std::size_t>> sizes;
  std::size_t total = 0;
  for (const ExportGroup& g : groups) {
    sizes.emplace_back(g.name, g.rows.size());
    total += g.rows.size();
  }
  EXPECT_EQ(sizes, kProvinceGroups);
  EXPECT_EQ(total, table_.RowCount());
  EXPECT_EQ(groups[0].rows, (std::vector<std::uint32_t>{0, 6, 9}));
  // Card types: a fixed-line number's is 固话号码, the segment's row has its own.
  std::map<std::string, std::size_t> cards;
  for (const ExportGroup& g : GroupRows(table_, SplitBy::CardType)) cards[g.name] = g.rows.size();
  EXPECT_EQ(cards,
            (std::map<std::string, std::size_t>{{"中国移动", 4}, {"中国电信", 3}, {"固话号码", 1}, {"未知", 2}}));
  // The rows in a given order are numbered by their position in it.
  const std::vector<std::uint32_t> shown = {7, 2, 0};
  const auto ordered = GroupRows(table_, SplitBy::City, shown);
  ASSERT_EQ(ordered.size(), 3u);
  EXPECT_EQ(ordered[0].name, "深圳");
  EXPECT_EQ(ordered[0].rows, (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(ordered[2].rows, (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(SplitByName("card-type"), SplitBy::CardType);
  EXPECT_FALSE(SplitByName("carrier").has_value());
}

TEST_F(GroupExportTest, WorkbooksGetASheetPerGroup) {
  const ResultTableSource source(table_);
  const auto groups = GroupRows(table_, SplitBy::Province);
  for (const auto& [format, reader] : {std::pair{ExportFormat::Xlsx, "xlsx"}, std::pair{ExportFormat::Xls, "xls"}}) {
    SCOPED_TRACE(reader);
    const fs::path file = ExportFileName(out_ / "名单", format);
    EXPECT_EQ(ExportGroupsTo(source, groups, file, format), std::vector<fs::path>{file});
    const std::vector<Sheet> sheets = ReadBack(reader, file);
    ASSERT_EQ(sheets.size(), kProvinceGroups.size());
    std::size_t total = 0;
    for (std::size_t s = 0; s < sheets.size(); ++s) {
      SCOPED_TRACE(sheets[s].name);
      EXPECT_EQ(sheets[s].name, kProvinceGroups[s].first);
      ASSERT_EQ(sheets[s].rows.size(), kProvinceGroups[s].second + 1);
      EXPECT_EQ(sheets[s].rows[0], (Row{"手机", "归属地省份", "归属地城市", "卡类型"}));
      for (std::size_t r = 1; r < sheets[s].rows.size(); ++r) {
        const std::string& province = sheets[s].rows[r][1];
        EXPECT_EQ(province.empty() ? std::string("未知") : province, sheets[s].name);
      }
      total += sheets[s].rows.size() - 1;
    }
    EXPECT_EQ(total, table_.RowCount());
    EXPECT_EQ(sheets[0].rows[1][0], "13800138000");
    EXPECT_EQ(sheets[0].rows[3][0], "13800138002");
  }
  EXPECT_EQ(FolderEntries(out_), (std::set<std::string>{"名单.xls", "名单.xlsx"}));
}

TEST_F(GroupExportTest, OtherFormatsGetAFilePerGroup) {
  const ResultTableSource source(table_);
  const auto groups = GroupRows(table_, SplitBy::Province);
  for (const auto& [format, reader] : {std::pair{ExportFormat::Csv, "csv"}, std::pair{ExportFormat::Xml, "xml"},
                                       std::pair{ExportFormat::Html, "html"}, std::pair{ExportFormat::Txt, ""}}) {
    SCOPED_TRACE(ExportExtension(format));
    const fs::path folder = out_ / std::string(ExportExtension(format)).substr(1);
    fs::create_directory(folder);
    const fs::path chosen = ExportFileName(folder / "名单", format);
    const auto files = ExportGroupsTo(source, groups, chosen, format);
    ASSERT_EQ(files.size(), kProvinceGroups.size());
    std::set<std::string> expectedNames;
    std::size_t total = 0;
    for (std::size_t g = 0; g < files.size(); ++g) {
      const std::string name = "名单-" + kProvinceGroups[g].first + std::string(ExportExtension(format));
      EXPECT_EQ(files[g], folder / name);
      expectedNames.insert(name);
      std::size_t rows = 0;
      if (*reader) {
        const std::vector<Sheet> sheets = ReadBack(reader, files[g]);
        ASSERT_EQ(sheets.size(), 1u);
        rows = sheets[0].rows.size() - 1;
        EXPECT_EQ(sheets[0].rows[0][0], "手机");
      } else {
        const std::string text = test::ReadFile(files[g]);
        for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++rows;
        --rows;  // the captions
      }
      EXPECT_EQ(rows, kProvinceGroups[g].second);
      total += rows;
    }
    EXPECT_EQ(total, table_.RowCount());
    // Nothing else: no file under the chosen name, no temporary file.
    EXPECT_EQ(FolderEntries(folder), expectedNames);
  }
}

// Fails at the given Cell call (from 1): a disk that fills, a source that breaks.
class FailingSource : public ExportSource {
 public:
  FailingSource(const ExportSource& inner, std::size_t failAt) : inner_(inner), failAt_(failAt) {}
  std::size_t ColumnCount() const override { return inner_.ColumnCount(); }
  std::string_view Caption(std::size_t c) const override { return inner_.Caption(c); }
  std::size_t RowCount() const override { return inner_.RowCount(); }
  std::string_view Cell(std::size_t r, std::size_t c) const override {
    if (++calls_ == failAt_) throw std::runtime_error("source failed");
    return inner_.Cell(r, c);
  }

 private:
  const ExportSource& inner_;
  std::size_t failAt_;
  mutable std::size_t calls_ = 0;
};

TEST_F(GroupExportTest, AFailureOrACancelLeavesNoFileBehind) {
  const ResultTableSource source(table_);
  const auto groups = GroupRows(table_, SplitBy::Province);
  // An earlier export of the same name stays as it was.
  test::WriteFile(out_ / "名单-北京.csv", "before");
  const std::set<std::string> before = FolderEntries(out_);
  for (ExportFormat format : {ExportFormat::Csv, ExportFormat::Txt, ExportFormat::Xlsx, ExportFormat::Xls}) {
    SCOPED_TRACE(ExportExtension(format));
    // Late: the first groups are written by then.
    const FailingSource failing(source, 30);
    EXPECT_THROW(ExportGroupsTo(failing, groups, ExportFileName(out_ / "名单", format), format), std::runtime_error);
    EXPECT_EQ(FolderEntries(out_), before);
    std::uint64_t seen = 0;
    const ExportProgress stopLate = [&](std::uint64_t done, std::uint64_t) { return ++seen < 8 || done == 0; };
    EXPECT_THROW(ExportGroupsTo(source, groups, ExportFileName(out_ / "名单", format), format, stopLate),
                 ExportCancelled);
    EXPECT_EQ(FolderEntries(out_), before);
  }
  EXPECT_EQ(test::ReadFile(out_ / "名单-北京.csv"), "before");
}

TEST_F(GroupExportTest, RefusesBeforeWritingAnything) {
  const ResultTableSource source(table_);
  // More groups than allowed: 1001 groups of one row each.
  std::vector<ExportGroup> many(kMaxExportGroups + 1);
  for (std::size_t g = 0; g < many.size(); ++g) many[g] = {"组" + std::to_string(g), {0}};
  try {
    ExportGroupsTo(source, many, out_ / "多.xlsx", ExportFormat::Xlsx);
    FAIL() << "1001 groups were written";
  } catch (const ExportRefused& e) {
    EXPECT_NE(std::string(e.what()).find("1001"), std::string::npos) << e.what();
  }
  // Exactly the limit is fine.
  many.pop_back();
  EXPECT_EQ(ExportGroupsTo(source, many, out_ / "多.xlsx", ExportFormat::Xlsx).size(), 1u);
  fs::remove(out_ / "多.xlsx");

  const auto groups = GroupRows(table_, SplitBy::Province);
  // A folder where the third group's file would go.
  fs::create_directory(out_ / "名单-未知.csv");
  EXPECT_THROW(ExportGroupsTo(source, groups, out_ / "名单.csv", ExportFormat::Csv), ExportRefused);
  EXPECT_EQ(FolderEntries(out_), std::set<std::string>{"名单-未知.csv"});
  // A folder that is not there, a name too long for the file system.
  EXPECT_THROW(ExportGroupsTo(source, groups, out_ / "nowhere" / "名单.xlsx", ExportFormat::Xlsx), ExportRefused);
  EXPECT_THROW(ExportGroupsTo(source, groups, out_ / (std::string(250, 'n') + ".csv"), ExportFormat::Csv),
               ExportRefused);
  EXPECT_EQ(FolderEntries(out_), std::set<std::string>{"名单-未知.csv"});
}

// A group longer than a sheet goes on in a sheet of its own name.
// Numbers enough to go past a sheet of .xls.
class ManyNumbers : public ExportSource {
 public:
  std::size_t ColumnCount() const override { return 1; }
  std::string_view Caption(std::size_t) const override { return "手机"; }
  std::size_t RowCount() const override { return 70000; }
  std::string_view Cell(std::size_t r, std::size_t) const override {
    text_ = std::to_string(13800000000ull + r);
    return text_;
  }

 private:
  mutable std::string text_;
};

std::vector<std::string> NamesOf(const std::vector<Sheet>& sheets) {
  std::vector<std::string> names;
  for (const Sheet& s : sheets) names.push_back(s.name);
  return names;
}

TEST(GroupExportOverflowTest, AGroupLongerThanASheetGoesOn) {
  test::TempDir dir;
  const ManyNumbers source;
  std::vector<ExportGroup> groups(2);
  groups[0].name = "广东";
  groups[1].name = "广东 (2)";  // the name a continuation would take
  for (std::uint32_t r = 0; r < 70000; ++r) groups[r < 69990 ? 0 : 1].rows.push_back(r);
  ExportGroupsTo(source, groups, dir / "big.xls", ExportFormat::Xls);
  const std::vector<Sheet> sheets = ReadBack("xls", dir / "big.xls");
  ASSERT_EQ(sheets.size(), 3u);
  EXPECT_EQ(sheets[0].name, "广东");
  EXPECT_EQ(sheets[0].rows.size(), 65536u);
  // The continuation comes next; "广东 (2)" is the other group's.
  EXPECT_EQ(sheets[1].name, "广东 (3)");
  EXPECT_EQ(sheets[1].rows.size(), 69990u - 65535u + 1);
  EXPECT_EQ(sheets[1].rows.back()[0], std::to_string(13800000000ull + 69989));
  EXPECT_EQ(sheets[2].name, "广东 (2)");
  EXPECT_EQ(sheets[2].rows.size(), 11u);
  // What the window tells of the export is what it wrote.
  EXPECT_EQ(GroupSheetNames(groups, ExportFormat::Xls), NamesOf(sheets));
  EXPECT_EQ(GroupSheetNames(groups, ExportFormat::Xlsx), (std::vector<std::string>{"广东", "广东 (2)"}));
  EXPECT_TRUE(GroupSheetNames(groups, ExportFormat::Csv).empty());
}

TEST(GroupExportOverflowTest, AnExportTooLongForASheetIsToldByItsSheets) {
  test::TempDir dir;
  const ManyNumbers source;
  ExportTo(source, dir / "big.xls", ExportFormat::Xls);
  EXPECT_EQ(ExportSheetNames(source.RowCount(), ExportFormat::Xls), NamesOf(ReadBack("xls", dir / "big.xls")));
  EXPECT_EQ(ExportSheetNames(source.RowCount(), ExportFormat::Xls), (std::vector<std::string>{"Sheet1", "Sheet2"}));
  EXPECT_EQ(ExportSheetNames(source.RowCount(), ExportFormat::Xlsx), std::vector<std::string>{"Sheet1"});
  EXPECT_EQ(ExportSheetNames(0, ExportFormat::Xls), std::vector<std::string>{"Sheet1"});
  EXPECT_TRUE(ExportSheetNames(source.RowCount(), ExportFormat::Txt).empty());
}

}  // namespace
}  // namespace phoneloc
