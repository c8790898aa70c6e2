#include "core/export/Export.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestPaths.h"
#include "core/results/ResultTableSource.h"
#include "core/export/XlsWriter.h"
#include "core/export/XlsxWriter.h"
#include "core/export/ZipWriter.h"
#include "core/workbook/XlsxReader.h"
#include "core/lookup/DBPkg.h"
#include "core/lookup/LocationTable.h"
#include "core/lookup/ResultTable.h"
#include "core/lookup/Segments.h"
#include "support/ReadExport.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

namespace phoneloc {
namespace {

namespace fs = std::filesystem;
using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

class TableSource : public ExportSource {
 public:
  TableSource(Row captions, Rows rows) : captions_(std::move(captions)), rows_(std::move(rows)) {}
  std::size_t ColumnCount() const override { return captions_.size(); }
  std::string_view Caption(std::size_t col) const override { return captions_[col]; }
  std::size_t RowCount() const override { return rows_.size(); }
  std::string_view Cell(std::size_t row, std::size_t col) const override { return rows_[row][col]; }

  // Captions first, then the rows: what a reader of a one-sheet file sees.
  Rows All() const {
    Rows all{captions_};
    all.insert(all.end(), rows_.begin(), rows_.end());
    return all;
  }

 private:
  Row captions_;
  Rows rows_;
};

// Rows made on demand, for sizes not worth keeping in memory twice. The
// returned text lives until the next call, as the interface allows.
class GeneratedSource : public ExportSource {
 public:
  using Make = std::function<std::string(std::size_t row, std::size_t col)>;
  GeneratedSource(Row captions, std::size_t rows, Make make)
      : captions_(std::move(captions)), rows_(rows), make_(std::move(make)) {}
  std::size_t ColumnCount() const override { return captions_.size(); }
  std::string_view Caption(std::size_t col) const override { return captions_[col]; }
  std::size_t RowCount() const override { return rows_; }
  std::string_view Cell(std::size_t row, std::size_t col) const override {
    if (++calls_ == failAtCall_) throw std::runtime_error("source failed");
    text_ = make_(row, col);
    return text_;
  }
  // Counts Cell calls; the call with this number (from 1) throws.
  void FailAtCall(std::size_t n) { failAtCall_ = n; calls_ = 0; }
  std::size_t Calls() const { return calls_; }

 private:
  Row captions_;
  std::size_t rows_;
  Make make_;
  mutable std::string text_;
  mutable std::size_t calls_ = 0;
  std::size_t failAtCall_ = 0;
};

const char* ReaderName(ExportFormat f) {
  switch (f) {
    case ExportFormat::Xls: return "xls";
    case ExportFormat::Xlsx: return "xlsx";
    case ExportFormat::Csv: return "csv";
    case ExportFormat::Xml: return "xml";
    case ExportFormat::Html: return "html";
    case ExportFormat::Txt: return "txt";
  }
  return "?";
}

using Sheet = test::ExportSheet;

// What tests/core/export/read_export.py finds in the file.
std::vector<Sheet> ReadBack(ExportFormat format, const fs::path& file) {
  return test::ReadExportWithPython(ReaderName(format), file);
}

std::vector<std::string> FolderEntries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The texts every format has to bring back unchanged.
TableSource Sample() {
  return TableSource({"手机号码", "归属地", "备注 <&>\"\n第二行", "Last"},
                     {
                         {"13800138000", "北京", "<&>\"'", ""},
                         {"a,b", "say \"hi\"", "line1\nline2", "cr\r\nlf"},
                         {"  leading and trailing  ", "é ü ß", "𠀀 astral", "tab\there"},
                         {"", "", "乌鲁木齐市 中国移动", "end\\"},
                         {"_x0041_ stays", "_x_", "\x7F", "_X0041_"},
                     });
}

// ---------------------------------------------------------------- names

TEST(ExportNamesTest, ExtensionsNameTheirFormat) {
  struct Case {
    const char* ext;
    std::optional<ExportFormat> want;
  } cases[] = {
      {".xls", ExportFormat::Xls},   {".XLS", ExportFormat::Xls},    {".Xls", ExportFormat::Xls},
      {".txt", ExportFormat::Txt},   {".xml", ExportFormat::Xml},    {".htm", ExportFormat::Html},
      {".HTML", ExportFormat::Html}, {".xlsx", ExportFormat::Xlsx},  {".XlsX", ExportFormat::Xlsx},
      {".csv", ExportFormat::Csv},   {"xls", std::nullopt},          {"", std::nullopt},
      {".", std::nullopt},           {".xl", std::nullopt},          {".xlsm", std::nullopt},
      {".doc", std::nullopt},        {".xls ", std::nullopt},        {".ｘｌｓ", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatForExtension(c.ext), c.want) << "'" << c.ext << "'";
}

TEST(ExportNamesTest, WrittenNameCarriesTheFormatsExtension) {
  struct Case {
    const char* chosen;
    ExportFormat format;
    const char* want;
  } cases[] = {
      {"result.htm", ExportFormat::Html, "result.html"},
      {"result.TXT", ExportFormat::Txt, "result.txt"},
      {"/home/u/结果.XLSX", ExportFormat::Xlsx, "/home/u/结果.xlsx"},
      {"result.xls", ExportFormat::Xls, "result.xls"},
      {"dir.v2/result.Csv", ExportFormat::Csv, "dir.v2/result.csv"},
      {"result.Xml", ExportFormat::Xml, "result.xml"},
      {"result", ExportFormat::Xls, "result.xls"},
  };
  for (const auto& c : cases) EXPECT_EQ(ExportFileName(c.chosen, c.format), fs::path(c.want)) << c.chosen;
}

TEST(ExportNamesTest, ResolvedTargetFollowsTheExtensionOrAddsTheFallback) {
  struct Case {
    const char* chosen;
    ExportFormat fallback;
    const char* file;
    ExportFormat format;
  } cases[] = {
      {"result.HTM", ExportFormat::Xls, "result.html", ExportFormat::Html},
      {"a/b.csv", ExportFormat::Xlsx, "a/b.csv", ExportFormat::Csv},
      {"result", ExportFormat::Xls, "result.xls", ExportFormat::Xls},
      {"result.v2", ExportFormat::Xlsx, "result.v2.xlsx", ExportFormat::Xlsx},
      {"号码.2024.06", ExportFormat::Txt, "号码.2024.06.txt", ExportFormat::Txt},
  };
  for (const auto& c : cases) {
    const ExportTarget t = ResolveExportTarget(c.chosen, c.fallback);
    EXPECT_EQ(t.file, fs::path(c.file)) << c.chosen;
    EXPECT_EQ(t.format, c.format) << c.chosen;
  }
}

// ---------------------------------------------------------------- formats read back

class ReadBackTest : public ::testing::TestWithParam<ExportFormat> {
 protected:
  fs::path File(std::string_view stem) const { return dir_ / (std::string(stem) + std::string(ExportExtension(GetParam()))); }
  test::TempDir dir_;
};

TEST_P(ReadBackTest, EveryTextComesBackUnchanged) {
  const TableSource src = Sample();
  const fs::path file = File("sample");
  ExportTo(src, file, GetParam());
  const std::vector<Sheet> sheets = ReadBack(GetParam(), file);
  ASSERT_EQ(sheets.size(), 1u);
  if (GetParam() == ExportFormat::Xls || GetParam() == ExportFormat::Xlsx) {
    EXPECT_EQ(sheets[0].name, "Sheet1");
  }
  EXPECT_EQ(sheets[0].rows, src.All());
}

TEST_P(ReadBackTest, NoRowsGiveJustTheCaptions) {
  const TableSource src({"手机号码", "城市"}, {});
  const fs::path file = File("empty");
  ExportTo(src, file, GetParam());
  const std::vector<Sheet> sheets = ReadBack(GetParam(), file);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].rows, src.All());
}

TEST_P(ReadBackTest, ExistingFileIsReplaced) {
  const fs::path file = File("again");
  test::WriteFile(file, "old content that is longer than nothing");
  const TableSource src({"号码"}, {{"13800138000"}, {""}, {"13900139000"}});
  ExportTo(src, file, GetParam());
  const std::vector<Sheet> sheets = ReadBack(GetParam(), file);
  ASSERT_EQ(sheets.size(), 1u);
  // A row with nothing in it has no cells in a spreadsheet, and the readers
  // skip it at the end only; here it is in the middle.
  EXPECT_EQ(sheets[0].rows, src.All());
  EXPECT_EQ(FolderEntries(dir_.path()), std::vector<std::string>{file.filename().string()});
}

// The progress counts every pass of the writer over the rows once: it never
// goes back, reaches the total only when the file is complete, and a stop
// asked for midway leaves neither the file nor a temporary one.
TEST_P(ReadBackTest, ProgressRisesToTheTotalAndAStopLeavesNoFile) {
  Rows rows;
  for (int i = 0; i < 300; ++i) rows.push_back({std::to_string(13800000000 + i), "北京"});
  const TableSource src({"手机", "城市"}, rows);
  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  const fs::path file = File("progress");
  ExportTo(src, file, GetParam(), [&](std::uint64_t done, std::uint64_t total) {
    calls.emplace_back(done, total);
    return true;
  });
  ASSERT_GE(calls.size(), 300u);
  const std::uint64_t total = calls.back().second;
  EXPECT_EQ(calls.back().first, total);
  EXPECT_EQ(total % 300, 0u);
  std::uint64_t last = 0, highest = 0;
  for (std::size_t i = 0; i + 1 < calls.size(); ++i) {
    EXPECT_EQ(calls[i].second, total);
    EXPECT_GE(calls[i].first, last) << "call " << i;
    EXPECT_LT(calls[i].first, total) << "call " << i;
    last = calls[i].first;
    highest = std::max(highest, last);
  }
  // The passes counted are the passes made: the last row of the last pass
  // is one short of the total.
  EXPECT_EQ(highest, total - 1);
  EXPECT_EQ(ReadBack(GetParam(), file)[0].rows, src.All());

  const fs::path stopped = File("stopped");
  EXPECT_THROW(ExportTo(src, stopped, GetParam(),
                        [&](std::uint64_t done, std::uint64_t t) { return done < t / 2; }),
               ExportCancelled);
  EXPECT_EQ(FolderEntries(dir_.path()), std::vector<std::string>{file.filename().string()});
}

// Characters XML 1.0 cannot carry at all are left out of .xml and .html
// (.xlsx escapes them the way Excel does); broken UTF-8 becomes U+FFFD in
// every format that re-encodes the text.
TEST_P(ReadBackTest, UnwritableCharactersAreHandledPerFormat) {
  const std::string text = "a\x01" "b\x7F" "c\xFF" "d\x1F";
  const fs::path file = File("controls");
  ExportTo(TableSource({"x"}, {{text}}), file, GetParam());
  std::string want;
  switch (GetParam()) {
    case ExportFormat::Xml:
    case ExportFormat::Html: want = "ab\x7F" "c\xEF\xBF\xBD" "d"; break;
    case ExportFormat::Xlsx:
    case ExportFormat::Xls: want = "a\x01" "b\x7F" "c\xEF\xBF\xBD" "d\x1F"; break;
    default: GTEST_SKIP() << "writes the bytes as they are";
  }
  const std::vector<Sheet> sheets = ReadBack(GetParam(), file);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(sheets[0].rows, (Rows{{"x"}, {want}}));
}

INSTANTIATE_TEST_SUITE_P(Formats, ReadBackTest,
                         ::testing::Values(ExportFormat::Xls, ExportFormat::Xlsx, ExportFormat::Csv, ExportFormat::Xml,
                                           ExportFormat::Html),
                         [](const auto& info) { return std::string(ReaderName(info.param)); });

TEST(CsvExportTest, BytesFollowTheQuotingRules) {
  test::TempDir dir;
  const fs::path file = dir / "q.csv";
  ExportTo(TableSource({"号码", "备注"}, {{"a,b", "say \"hi\""}, {"x\ny", ""}, {" plain ", "c\rd"}}), file,
           ExportFormat::Csv);
  EXPECT_EQ(test::ReadFile(file),
            "\xEF\xBB\xBF"
            "号码,备注\r\n"
            "\"a,b\",\"say \"\"hi\"\"\"\r\n"
            "\"x\ny\",\r\n"
            " plain ,\"c\rd\"\r\n");
}

TEST(CsvExportTest, LoneEmptyFieldIsQuotedSoTheRecordIsNotAnEmptyLine) {
  test::TempDir dir;
  const fs::path file = dir / "one.csv";
  ExportTo(TableSource({"号码"}, {{""}, {"1"}}), file, ExportFormat::Csv);
  EXPECT_EQ(test::ReadFile(file), "\xEF\xBB\xBF号码\r\n\"\"\r\n1\r\n");
}

// A spreadsheet opening the file would run these as formulas.
TEST(CsvExportTest, FormulaLikeFieldsGetAnApostropheAndNumbersStay) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"=1+1", "'=1+1"},
      {"=HYPERLINK(\"http://127.0.0.1/\",\"x\")", "\"'=HYPERLINK(\"\"http://127.0.0.1/\"\",\"\"x\"\")\""},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"+1+2", "'+1+2"},
      {"-1+2", "'-1+2"},
      {"-A1", "'-A1"},
      {"+86 138 0013 8000", "'+86 138 0013 8000"},
      {"\t=1+1", "'\t=1+1"},
      {"\r=1+1", "\"'\r=1+1\""},
      // Plain numbers, and texts a spreadsheet runs no formula for.
      {"-5", "-5"},
      {"+3.5", "+3.5"},
      {"+8613800138000", "+8613800138000"},
      // Numbers as the workbook readers write them, and a sign alone.
      {"-2E+20", "-2E+20"},
      {"-7.85576269531925E-08", "-7.85576269531925E-08"},
      {"+1.5e3", "+1.5e3"},
      {"-", "-"},
      {"+", "+"},
      {"0713", "0713"},
      {"13800138000", "13800138000"},
      {" =1+1", " =1+1"},
      {"a=1", "a=1"},
      {"'=1", "'=1"},
      {"", ""},
  };
  Rows rows;
  std::string want = "\xEF\xBB\xBFx,y\r\n";
  for (const auto& [text, field] : cases) {
    rows.push_back({text, "k"});
    want += field + ",k\r\n";
  }
  test::TempDir dir;
  ExportTo(TableSource({"x", "y"}, rows), dir / "f.csv", ExportFormat::Csv);
  EXPECT_EQ(test::ReadFile(dir / "f.csv"), want);
  // Captions follow the same rule.
  ExportTo(TableSource({"=A1", "-1"}, {}), dir / "c.csv", ExportFormat::Csv);
  EXPECT_EQ(test::ReadFile(dir / "c.csv"), "\xEF\xBB\xBF'=A1,-1\r\n");
}

TEST(HtmlExportTest, EveryCellIsMarkedAsTextForSpreadsheets) {
  test::TempDir dir;
  ExportTo(TableSource({"号码", "区号"}, {{"13800138000", "0713"}, {"=1+1", ""}}), dir / "p.html", ExportFormat::Html);
  const std::string page = test::ReadFile(dir / "p.html");
  // Excel reads the style sheet, LibreOffice the attribute.
  EXPECT_NE(page.find("td { mso-number-format:\"\\@\"; }"), std::string::npos);
  EXPECT_NE(page.find("th { mso-number-format:\"\\@\"; }"), std::string::npos);
  const std::string td = "<td sdnum=\"2052;0;@\">", th = "<th sdnum=\"2052;0;@\">";
  EXPECT_NE(page.find("<tr>" + th + "号码</th>" + th + "区号</th></tr>"), std::string::npos) << page;
  EXPECT_NE(page.find("<tr>" + td + "13800138000</td>" + td + "0713</td></tr>"), std::string::npos) << page;
  EXPECT_NE(page.find("<tr>" + td + "=1+1</td>" + td + "</td></tr>"), std::string::npos) << page;
  EXPECT_EQ(page.find("<td>"), std::string::npos);
  EXPECT_EQ(page.find("<th>"), std::string::npos);
}

// LibreOffice opens the .csv and .html exports as a user's spreadsheet
// would and saves them as .xlsx; openpyxl then tells what each cell became.
// Runs where LibreOffice is installed.
TEST(SpreadsheetOpensExportTest, TextStaysTextAndNoFormulaIsLive) {
  if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  const Row texts = {"0713",        "050000",
                     "13800138000", "123456789012345678",
                     "=1+1",        "=HYPERLINK(\"http://127.0.0.1/\",\"x\")",
                     "@SUM(A1)",    "+1+2",
                     "-1+2",        "北京",
                     "-2E+20",      "-"};
  Rows rows{texts};
  const TableSource src({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}, rows);
  test::TempDir dir;
  ExportTo(src, dir / "t.csv", ExportFormat::Csv);
  ExportTo(src, dir / "t.html", ExportFormat::Html);
  const std::string profile = "-env:UserInstallation=file://" + (dir / "profile").string();
  // Each file to its own folder; 44,34,76: comma-separated, double quotes, UTF-8.
  for (const auto& [file, filter] : {std::pair<std::string, std::string>{"csv", "Text - txt - csv (StarCalc):44,34,76"},
                                     {"html", "HTML (StarCalc)"}}) {
    const std::string cmd = "cd '" + dir.path().string() + "' && soffice " + profile + " --headless --infilter='" +
                            filter + "' --convert-to xlsx --outdir " + file + " t." + file + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }
  // Row 2 of the sheet: per cell the type openpyxl reports and the value.
  auto cells = [&](const std::string& folder) {
    const std::string cmd = "/usr/bin/python3 -c 'import openpyxl,sys\n"
                            "ws = openpyxl.load_workbook(sys.argv[1]).active\n"
                            "for c in ws[2]: print(c.data_type + \"\\t\" + str(c.value))' '" +
                            (dir / folder / "t.xlsx").string() + "'";
    FILE* p = ::popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    for (std::size_t n; p && (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    if (p) ::pclose(p);
    std::vector<std::pair<std::string, std::string>> found;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      const std::size_t tab = line.find('\t');
      found.emplace_back(line.substr(0, tab), tab == std::string::npos ? "" : line.substr(tab + 1));
    }
    return found;
  };
  using Cell = std::pair<std::string, std::string>;
  const auto html = cells("html");
  ASSERT_EQ(html.size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(html[i], (Cell{"s", texts[i]})) << "html";
  // A CSV has no cell types: only the formulas are kept from running.
  const auto csv = cells("csv");
  ASSERT_EQ(csv.size(), texts.size());
  // A number in E notation stays a number, a sign alone a text.
  const std::map<std::string, Cell> plain = {{"-2E+20", {"n", "-2e+20"}}, {"-", {"s", "-"}}};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_NE(csv[i].first, "f") << "a live formula from " << texts[i];
    if (const auto it = plain.find(texts[i]); it != plain.end()) {
      EXPECT_EQ(csv[i], it->second) << "csv";
    } else if (std::string_view("=@+-").find(texts[i][0]) != std::string_view::npos) {
      EXPECT_EQ(csv[i], (Cell{"s", "'" + texts[i]})) << "csv";
    }
  }
}

// ---------------------------------------------------------------- text layout

TEST(TxtExportTest, CellsArePaddedToTheWidestTextInPositionsPlusTwo) {
  // Widths: 11 (the number), 8 (four Chinese characters), 3.
  const TableSource src({"号码", "城市", "X"}, {
                                                 {"13800138000", "北京", ""},
                                                 {"1", "乌鲁木齐", "abc"},
                                             });
  test::TempDir dir;
  const fs::path file = dir / "t.txt";
  ExportTo(src, file, ExportFormat::Txt);
  EXPECT_EQ(test::ReadFile(file),
            "号码         城市      X    \r\n"
            "13800138000  北京           \r\n"
            "1            乌鲁木齐  abc  \r\n");
}

// The text writer measures the columns before it writes: two passes.
TEST(TxtExportTest, ProgressCountsBothPasses) {
  const TableSource src({"手机"}, {{"1"}, {"22"}, {"333"}});
  test::TempDir dir;
  std::uint64_t highest = 0, total = 0;
  ExportTo(src, dir / "t.txt", ExportFormat::Txt, [&](std::uint64_t done, std::uint64_t all) {
    if (done < all) highest = std::max(highest, done);
    total = all;
    return true;
  });
  EXPECT_EQ(total, 6u);
  EXPECT_EQ(highest, 5u);
}

TEST(TxtExportTest, ControlCharactersBecomeBlanksSoRowsStayOnOneLine) {
  const TableSource src({"a", "b"}, {{"x\ty", "1\r\n2"}, {"", "é"}});
  test::TempDir dir;
  const fs::path file = dir / "c.txt";
  ExportTo(src, file, ExportFormat::Txt);
  EXPECT_EQ(test::ReadFile(file),
            "a    b     \r\n"
            "x y  1  2  \r\n"
            "     é    \r\n");
}

// ---------------------------------------------------------------- sheets

// A sheet wider than the format allows is refused in the user's words,
// naming the format that takes it, and no file is left.
TEST(XlsExportTest, TooManyColumnsAreRefusedInChinese) {
  test::TempDir dir;
  const struct {
    ExportFormat format;
    std::size_t columns;
    const char* says;
  } cases[] = {
      {ExportFormat::Xls, 257, "工作表最多256列，请导出为EXCEL 2007文件(.xlsx)"},
      {ExportFormat::Xlsx, 16385, "工作表最多16,384列"},
  };
  for (const auto& c : cases) {
    const GeneratedSource wide(Row(c.columns, "列"), 1, [](std::size_t, std::size_t) { return std::string("x"); });
    const std::filesystem::path file = dir / ExportFileName("wide", c.format).string();
    try {
      ExportTo(wide, file, c.format);
      ADD_FAILURE() << c.says << ": written";
    } catch (const ExportRefused& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(file)) << c.says;
  }
}

TEST(XlsExportTest, RowsPastOneSheetContinueOnTheNextWithCaptions) {
  // Distinct long texts make a shared string table of several MB, so it
  // spans many CONTINUE records, and a file whose FAT needs more than the
  // 109 sectors the compound file header can list.
  const std::size_t rows = 70000;
  const Row captions{"手机号码", "名称", "说明", "卡类型"};
  auto make = [](std::size_t r, std::size_t c) -> std::string {
    const std::string n = std::to_string(r);
    switch (c) {
      case 0: return std::to_string(13800000000ULL + r);
      case 1: return "号码" + n;
      case 2: return "row " + n + " " + std::string(60, static_cast<char>('a' + r % 26));
      default: return r % 7 == 0 ? "" : "中国移动";
    }
  };
  const GeneratedSource src(captions, rows, make);
  test::TempDir dir;
  const fs::path file = dir / "big.xls";
  ExportTo(src, file, ExportFormat::Xls);
  EXPECT_GT(fs::file_size(file), 109u * 128 * 512);

  const std::vector<Sheet> sheets = ReadBack(ExportFormat::Xls, file);
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0].name, "Sheet1");
  EXPECT_EQ(sheets[1].name, "Sheet2");
  ASSERT_EQ(sheets[0].rows.size(), 65536u);
  ASSERT_EQ(sheets[1].rows.size(), rows - 65535 + 1);
  std::size_t r = 0, wrong = 0;
  for (const Sheet& s : sheets) {
    EXPECT_EQ(s.rows[0], captions);
    for (std::size_t i = 1; i < s.rows.size(); ++i, ++r) {
      const Row want{make(r, 0), make(r, 1), make(r, 2), make(r, 3)};
      if (s.rows[i] != want && ++wrong <= 3) ADD_FAILURE() << "row " << r;
    }
  }
  EXPECT_EQ(r, rows);
  EXPECT_EQ(wrong, 0u);
}

struct SplitCase {
  ExportFormat format;
  std::function<void(const ExportSource&, const fs::path&, std::size_t)> write;
};

class SheetSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SheetSplitTest, EverySheetStartsWithTheCaptions) {
  const Row captions{"号码", "城市"};
  const TableSource src(captions, {{"1", "北京"}, {"2", "上海"}, {"3", ""}, {"4", "广州"}, {"5", "深圳"}});
  test::TempDir dir;
  const fs::path file = dir / (std::string("split") + std::string(ExportExtension(GetParam().format)));
  GetParam().write(src, file, 2);
  const std::vector<Sheet> sheets = ReadBack(GetParam().format, file);
  const std::vector<Sheet> want{
      {"Sheet1", {captions, {"1", "北京"}, {"2", "上海"}}},
      {"Sheet2", {captions, {"3", ""}, {"4", "广州"}}},
      {"Sheet3", {captions, {"5", "深圳"}}},
  };
  EXPECT_EQ(sheets, want);
}

INSTANTIATE_TEST_SUITE_P(Formats, SheetSplitTest,
                         ::testing::Values(SplitCase{ExportFormat::Xls, [](auto& s, auto& f, auto n) { WriteXls(s, f, n); }},
                                           SplitCase{ExportFormat::Xlsx,
                                                     [](auto& s, auto& f, auto n) { WriteXlsx(s, f, n); }}),
                         [](const auto& info) { return std::string(ReaderName(info.param.format)); });

// Excel takes two sheet names for one whatever the case of any letter, not
// only of A to Z: the second group gets a name of its own.
TEST(SheetNamesTest, UniqueWhateverTheCaseOfEveryLetter) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"σ", "Σ"}, {"ς", "Σ"}, {"ａ", "Ａ"}, {"Ä", "ä"}, {"Москва", "МОСКВА"}, {"ά", "Ά"},
  };
  for (const auto& [first, second] : cases) {
    const std::vector<std::string> groups = {first, second};
    EXPECT_EQ(WorkbookSheetNames(groups), (std::vector<std::string>{first, second + " (2)"})) << first << second;
  }
}

// A writer handed two such names refuses them rather than write a workbook
// Excel would not open.
TEST(SheetNamesTest, WritersRefuseTwoNamesThatDifferOnlyInCase) {
  const TableSource src({"号码"}, {{"1"}});
  const std::vector<ExportSheet> sheets = {{"σ", &src}, {"Σ", &src}};
  test::TempDir dir;
  EXPECT_THROW(WriteXlsxSheets(sheets, dir / "s.xlsx"), std::invalid_argument);
  EXPECT_THROW(WriteXlsSheets(sheets, dir / "s.xls"), std::invalid_argument);
  EXPECT_FALSE(fs::exists(dir / "s.xlsx"));
  EXPECT_FALSE(fs::exists(dir / "s.xls"));
}

class SpreadsheetTest : public ::testing::TestWithParam<ExportFormat> {
 protected:
  fs::path File(std::string_view stem) const { return dir_ / (std::string(stem) + std::string(ExportExtension(GetParam()))); }
  test::TempDir dir_;
};

TEST_P(SpreadsheetTest, TextsAreCutAtTheCellLimitOf32767Characters) {
  const std::string astral = "𠀀";  // two UTF-16 units
  const TableSource src({"x"}, {
                                   {std::string(40000, 'a')},
                                   {std::string(32766, 'b') + astral},
                                   {std::string(32765, 'c') + astral},
                                   {std::string(20000, 'd') + "中" + std::string(20000, 'e')},
                               });
  const fs::path file = File("long");
  ExportTo(src, file, GetParam());
  const std::vector<Sheet> sheets = ReadBack(GetParam(), file);
  ASSERT_EQ(sheets.size(), 1u);
  const Rows want{{"x"},
                  {std::string(32767, 'a')},
                  {std::string(32766, 'b')},
                  {std::string(32765, 'c') + astral},
                  {std::string(20000, 'd') + "中" + std::string(12766, 'e')}};
  EXPECT_TRUE(sheets[0].rows == want);
}

// Many long distinct texts of characters outside the BMP: in .xls their
// UTF-16 pairs meet the ends of the shared string table's records at every
// possible place.
TEST_P(SpreadsheetTest, SurrogatePairsSurviveLongSharedStrings) {
  Rows rows;
  for (int i = 0; i < 600; ++i) {
    std::string t = std::to_string(i) + " ";
    for (int k = 0; k < 40 + i % 7; ++k) t += (k + i) % 3 ? "𠀀" : "中";
    rows.push_back({t, "a" + std::to_string(i)});
  }
  const TableSource src({"x", "y"}, rows);
  const fs::path file = File("astral");
  ExportTo(src, file, GetParam());
  const std::vector<Sheet> sheets = ReadBack(GetParam(), file);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_TRUE(sheets[0].rows == src.All());
}

INSTANTIATE_TEST_SUITE_P(Formats, SpreadsheetTest, ::testing::Values(ExportFormat::Xls, ExportFormat::Xlsx),
                         [](const auto& info) { return std::string(ReaderName(info.param)); });

// ---------------------------------------------------------------- .xlsx at length

// A sheet of several MiB is deflated in pieces on several threads, and the
// texts that repeat go to the shared string table while unique ones stay
// in their cells. openpyxl, LibreOffice and our own reader must all find
// every text of every row, in order.
TEST(XlsxWriterTest, LongSheetReadsBackInEveryReader) {
  const std::string places[] = {"北京", "上海", "广东 深圳", " 前后有空格 ", "a&b<c>", "_x0041_ 字面", "tab\there"};
  Rows rows;
  for (std::size_t i = 0; i < 60000; ++i) {
    rows.push_back({std::to_string(13000000000ULL + (i * 7919) % 900000000), places[i % 7],
                    i % 5 == 0 ? "" : "中国移动", i % 1000 == 3 ? "cr\rline\x01" : "客户" + std::to_string(i)});
  }
  const TableSource src({"手机号码", "归属地", "卡类型", "备注"}, rows);
  test::TempDir dir;
  const fs::path file = dir / "long.xlsx";
  WriteXlsx(src, file);

  const std::vector<Sheet> sheets = ReadBack(ExportFormat::Xlsx, file);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_TRUE(sheets[0].rows == src.All());

  const SheetData ours = ReadXlsx(file);
  ASSERT_EQ(ours.RowCount(), rows.size() + 1);
  std::size_t wrong = 0;
  for (std::size_t r = 0; r < rows.size(); ++r)
    for (std::size_t c = 0; c < 4; ++c)
      if (rows[r][c].find('\r') == std::string::npos && ours.Cell(r + 2, c + 1) != rows[r][c]) ++wrong;
  EXPECT_EQ(wrong, 0u);

  if (std::system("command -v soffice >/dev/null 2>&1") != 0) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  // TAB-separated, no quotes: the texts compared hold no TAB or line break.
  const std::string cmd = "cd '" + dir.path().string() + "' && soffice -env:UserInstallation=file://" +
                          (dir / "profile").string() +
                          " --headless --convert-to 'csv:Text - txt - csv (StarCalc):9,,76' --outdir lo long.xlsx "
                          ">/dev/null 2>&1";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  std::istringstream lines(test::ReadFile(dir / "lo" / "long.csv"));
  std::string line;
  std::size_t r = 0;
  wrong = 0;
  std::getline(lines, line);
  EXPECT_EQ(line, "手机号码\t归属地\t卡类型\t备注");
  for (; r < rows.size() && std::getline(lines, line); ++r) {
    if (r % 7 == 6 || r % 1000 == 3) continue;
    const std::string want = rows[r][0] + "\t" + rows[r][1] + "\t" + rows[r][2] + "\t" + rows[r][3];
    if (line != want && wrong++ < 3) ADD_FAILURE() << "row " << r << ": " << line;
  }
  EXPECT_EQ(r, rows.size());
  EXPECT_EQ(wrong, 0u);
}

// The 64-bit extension of the zip format, which only a workbook of several
// GiB needs, written on request for a small one: Python's zipfile must read
// both kinds of member and check their CRC-32.
TEST(XlsxWriterTest, ZipWithThe64BitExtensionReadsBack) {
  test::TempDir dir;
  const fs::path file = dir / "z.zip";
  std::string big;
  for (int i = 0; big.size() < 3 * exporting::ParallelDeflater::kPiece; ++i)
    big += "<row r=\"" + std::to_string(i) + "\"><c>" + std::to_string(i * 2654435761u) + "</c></row>";
  for (bool zip64 : {true, false}) {
    {
      AtomicFile f(file);
      exporting::ZipWriter zip(f, zip64);
      zip.Add("small.txt", "hello, 你好");
      zip.Begin("big.xml");
      exporting::ParallelDeflater deflater(zip, 1, 2);
      for (std::size_t at = 0; at < big.size(); at += 1000) {
        deflater.Buffer().append(big, at, 1000);
        deflater.MaybeSubmit();
      }
      const auto [crc, size] = deflater.Finish();
      zip.End(crc, size);
      zip.Finish();
      f.Commit();
    }
    // Each member against its text, CRC-32 checked by the reader as it reads.
    const std::string cmd =
        "/usr/bin/python3 -c 'import zipfile,sys\n"
        "z = zipfile.ZipFile(sys.argv[1])\n"
        "assert z.testzip() is None\n"
        "assert z.read(\"small.txt\") == \"hello, 你好\".encode()\n"
        "assert z.read(\"big.xml\") == open(sys.argv[2], \"rb\").read()\n"
        "assert [i.filename for i in z.infolist()] == [\"small.txt\", \"big.xml\"]' '" +
        file.string() + "' '" + (dir / "big.txt").string() + "'";
    test::WriteFile(dir / "big.txt", big);
    EXPECT_EQ(std::system(cmd.c_str()), 0) << (zip64 ? "with" : "without") << " the 64-bit extension";
  }
}

// ---------------------------------------------------------------- failures

class ExportFailureTest : public ::testing::TestWithParam<ExportFormat> {
 protected:
  fs::path File() const { return dir_ / (std::string("out") + std::string(ExportExtension(GetParam()))); }
  test::TempDir dir_;
};

// Enough rows that several MB reach the temporary file before the failure.
GeneratedSource LargeSource() {
  return GeneratedSource({"号码", "城市", "说明"}, 60000, [](std::size_t r, std::size_t c) {
    return c == 0 ? std::to_string(13800000000ULL + r) : c == 1 ? std::string("北京") : "row " + std::to_string(r);
  });
}

TEST_P(ExportFailureTest, FailureLateInTheRowsLeavesTheOldFileAndNoTemporaryFile) {
  GeneratedSource src = LargeSource();
  // A first run counts how often the writer asks for a cell; the second
  // fails shortly before the end, when most of the file is written.
  const fs::path probe = dir_ / "probe";
  fs::create_directory(probe);
  ExportTo(src, probe / File().filename(), GetParam());
  const std::size_t calls = src.Calls();
  ASSERT_GT(calls, 100u);
  fs::remove_all(probe);

  test::WriteFile(File(), "old content");
  src.FailAtCall(calls - 10);
  EXPECT_THROW(ExportTo(src, File(), GetParam()), std::exception);
  EXPECT_EQ(test::ReadFile(File()), "old content");
  EXPECT_EQ(FolderEntries(dir_.path()), std::vector<std::string>{File().filename().string()});
}

TEST_P(ExportFailureTest, MissingFolderIsReportedAndNothingIsCreated) {
  const fs::path file = dir_ / "missing" / File().filename();
  try {
    ExportTo(Sample(), file, GetParam());
    ADD_FAILURE() << "no exception";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()), "");
  }
  EXPECT_TRUE(FolderEntries(dir_.path()).empty());
}

TEST_P(ExportFailureTest, TargetThatIsAFolderStaysAndNoTemporaryFileRemains) {
  fs::create_directory(File());
  test::WriteFile(File() / "inside", "x");
  EXPECT_THROW(ExportTo(Sample(), File(), GetParam()), std::exception);
  EXPECT_TRUE(fs::is_directory(File()));
  EXPECT_EQ(FolderEntries(dir_.path()), std::vector<std::string>{File().filename().string()});
  EXPECT_EQ(FolderEntries(File()), std::vector<std::string>{"inside"});
}

INSTANTIATE_TEST_SUITE_P(Formats, ExportFailureTest,
                         ::testing::Values(ExportFormat::Xls, ExportFormat::Txt, ExportFormat::Xml, ExportFormat::Html,
                                           ExportFormat::Xlsx, ExportFormat::Csv),
                         [](const auto& info) { return std::string(ReaderName(info.param)); });

// ---------------------------------------------------------------- result table

TEST(ResultTableSourceTest, ExportsEveryFieldInTableOrder) {
  test::TempDir dir;
  test::MakeTestDatabase(dir / "Data.mdb", test::SampleRows());
  LocationTable locations;
  {
    DBConnection c;
    c.Open(dir / "Data.mdb");
    locations.Assign(ResultSet::Run(c.Handle(), "select * from T_L_MOBILEDB"));
  }
  ResultTable table;
  table.AddInputField("NAME", "姓名", 80);
  table.AddInputField("PHONE", "", 120);
  table.AddLocationColumns(LookupSwitches{true, true, true});
  table.Open(&locations);
  const std::string_view first[] = {"张三", "13800138000"};
  table.AppendRow(first, NumberMatch::Row(locations.FindNum("1380013"), false));
  const std::string_view second[] = {"李四", "0519-88888888"};
  table.AppendRow(second, NumberMatch::Row(locations.FindAreaCode("0519"), true));
  const std::string_view third[] = {"王五", "12345"};
  table.AppendRow(third, NumberMatch{});
  // A mobile number whose prefix the table lacks: its segment's card type.
  const std::string_view fourth[] = {"赵六", "19212345678"};
  table.AppendRow(fourth, NumberMatch::Segment(FindSegment("19212345678")));

  const Rows want{
      {"姓名", "", "归属地省份", "归属地城市", "城市区号", "邮政编码", "卡类型"},
      {"张三", "13800138000", "北京", "北京", "010", "100000", "中国移动"},
      {"李四", "0519-88888888", "江苏", "常州", "0519", "213000", "固话号码"},
      {"王五", "12345", "", "", "", "", ""},
      {"赵六", "19212345678", "", "", "", "", "中国广电"},
  };
  for (ExportFormat format : {ExportFormat::Csv, ExportFormat::Xlsx}) {
    const fs::path file = dir / ("result" + std::string(ExportExtension(format)));
    ExportTo(ResultTableSource(table), file, format);
    const std::vector<Sheet> sheets = ReadBack(format, file);
    ASSERT_EQ(sheets.size(), 1u);
    EXPECT_EQ(sheets[0].rows, want) << ReaderName(format);
  }
}

}  // namespace
}  // namespace phoneloc
