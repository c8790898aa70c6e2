// One table of sheet shapes and one of cell values, run over both workbook
// readers: a shape the two formats share is one row with a file of each.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "TestPaths.h"
#include "core/workbook/XlsReader.h"
#include "core/workbook/XlsxReader.h"
#include "support/Confined.h"
#include "support/TempDir.h"

namespace phoneloc {
namespace {

enum class Format { Xls, Xlsx };

const char* FormatName(Format f) { return f == Format::Xls ? "xls" : "xlsx"; }

std::filesystem::path Fixture(const std::string& name) {
  return std::filesystem::path(PHONELOC_FIXTURES_DIR) / "workbooks" / name;
}

SheetData Read(Format f, const std::filesystem::path& file) {
  return f == Format::Xls ? ReadXls(file) : ReadXlsx(file);
}

struct Shape {
  const char* name;
  // The fixture of each format; nullptr where the shape is one format's own.
  const char* xls;
  const char* xlsx;
  std::size_t rows, cols;
  std::vector<std::tuple<std::size_t, std::size_t, const char*>> cells;
};

const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> shapes = {
      // Range B2:E5 (in the .xlsx on the second, active sheet): "手机" twice
      // around a blank column, numbers stored as numbers and as text, one
      // missing.
      {"Headers",
       "headers.xls",
       "headers.xlsx",
       5,
       5,
       {{1, 1, ""},
        {2, 2, "姓名"},
        {2, 3, "手机"},
        {2, 4, ""},
        {2, 5, "手机"},
        {3, 3, "13800138000"},
        {3, 5, "13900139000"},
        {4, 3, ""},
        {4, 5, "13700137000"},
        {5, 3, "13600136000"}}},
      {"HeaderOnly", "header_only.xls", "header_only.xlsx", 1, 2, {{1, 1, "手机"}, {1, 2, "姓名"}}},
      {"NoHeader",
       "no_header.xls",
       "no_header.xlsx",
       2,
       2,
       {{1, 1, "13800138000"}, {2, 1, "13900139000"}, {2, 2, "李四"}}},
      // Excel 5/95, text in the Chinese code page.
      {"Biff5", "biff5.xls", nullptr, 2, 1, {{1, 1, "手机"}, {2, 1, "13800138000"}}},
      // The same with an empty text cell.
      {"Biff5EmptyText",
       "biff5_empty_text.xls",
       nullptr,
       2,
       2,
       {{1, 1, "手机"}, {1, 2, ""}, {2, 1, "13800138000"}, {2, 2, "张三"}}},
      // Formatted blank cells at the far end of the sheet (BLANK, MULBLANK)
      // and a DIMENSION record claiming all of it add nothing.
      {"FarBlank", "far_blank.xls", nullptr, 2, 1, {{1, 1, "手机"}, {2, 1, "13800138000"}, {65536, 256, ""}}},
      {"HiddenActive", nullptr, "hidden_active.xlsx", 1, 1, {{1, 1, "shown"}}},
      {"Date1904", nullptr, "date1904.xlsx", 1, 2, {{1, 1, "1904-01-01"}, {1, 2, "2024-05-01"}}},
      // Excel 2013 and later add an x15:workbookPr of their own namespace
      // after the real one; it must not switch the 1904 system off again.
      {"Date1904X15", nullptr, "date1904_x15.xlsx", 1, 2, {{1, 1, "1904-01-01"}, {1, 2, "2024-05-01"}}},
      {"Unordered",
       nullptr,
       "unordered.xlsx",
       3,
       3,
       {{1, 1, "again"}, {2, 1, "1"}, {2, 3, "2"}, {3, 2, "third"}, {3, 1, ""}}},
      {"Prefixed", nullptr, "prefixed.xlsx", 1, 1, {{1, 1, "prefixed"}}},
  };
  return shapes;
}

struct ShapeParam {
  Format format;
  const Shape* shape;
  const char* file;
};

std::vector<ShapeParam> ShapeParams() {
  std::vector<ShapeParam> params;
  for (const Shape& s : Shapes()) {
    if (s.xls) params.push_back({Format::Xls, &s, s.xls});
    if (s.xlsx) params.push_back({Format::Xlsx, &s, s.xlsx});
  }
  return params;
}

class SheetShapeTest : public ::testing::TestWithParam<ShapeParam> {};

TEST_P(SheetShapeTest, RangeAndCells) {
  const ShapeParam& p = GetParam();
  SheetData s = Read(p.format, Fixture(p.file));
  EXPECT_EQ(s.RowCount(), p.shape->rows);
  EXPECT_EQ(s.ColumnCount(), p.shape->cols);
  for (const auto& [r, col, text] : p.shape->cells) EXPECT_EQ(s.Cell(r, col), text) << r << "," << col;
  EXPECT_TRUE(s.Skipped().empty());
}

INSTANTIATE_TEST_SUITE_P(BothReaders, SheetShapeTest, ::testing::ValuesIn(ShapeParams()),
                         [](const ::testing::TestParamInfo<ShapeParam>& info) {
                           return std::string(info.param.shape->name) + "_" + FormatName(info.param.format);
                         });

// What both readers do alike.
class WorkbookReaderTest : public ::testing::TestWithParam<Format> {};

// values.xls and values.xlsx name each case in column A and hold the value,
// written by the same spreadsheet program, in column B: both readers must
// show it as the spreadsheet's General format does.
TEST_P(WorkbookReaderTest, ReadAsTheSpreadsheetShowsThem) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"phone_number", "13800138000"},
      {"phone_text", "13800138000"},
      {"negative", "-42"},
      {"big_whole", "123456789012345"},
      {"sum", "0.3"},
      {"half", "1.5"},
      {"tiny", "0.0000001"},
      {"true", "True"},
      {"false", "False"},
      {"date", "2024-05-01"},
      {"datetime", "2024-05-01 08:30:15"},
      {"chinese", "北京市"},
      {"empty", ""},
      {"after_empty", "x"},
  };
  SheetData s = Read(GetParam(), Fixture(std::string("values.") + FormatName(GetParam())));
  std::map<std::string, std::string> values;
  for (std::size_t r = 1; r <= s.RowCount(); ++r) values[std::string(s.Cell(r, 1))] = std::string(s.Cell(r, 2));
  for (const auto& [key, text] : cases) {
    ASSERT_TRUE(values.count(key)) << "no row " << key;
    EXPECT_EQ(values[key], text) << key;
  }
}

TEST_P(WorkbookReaderTest, FileWithoutReadPermission) {
  const std::string name = std::string("locked.") + FormatName(GetParam());
  test::TempDir dir;
  test::OpenToEveryone(dir.path());
  std::filesystem::copy_file(Fixture(std::string("values.") + FormatName(GetParam())), dir / name);
  ::chmod((dir / name).c_str(), 0);
  // Root reads every file: the read runs as a user that is not root.
  std::string what = test::RunConfined(test::Confinement::Unprivileged(), [&]() -> std::string {
    try {
      Read(GetParam(), dir / name);
    } catch (const WorkbookError& e) {
      return e.what();
    }
    return "read";
  });
  EXPECT_EQ(what, "没有读取该文件的权限。");
}

INSTANTIATE_TEST_SUITE_P(BothReaders, WorkbookReaderTest, ::testing::Values(Format::Xls, Format::Xlsx),
                         [](const ::testing::TestParamInfo<Format>& info) { return FormatName(info.param); });

}  // namespace
}  // namespace phoneloc
