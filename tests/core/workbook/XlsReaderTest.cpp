#include "core/workbook/XlsReader.h"
#include "core/base/InputFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "TestPaths.h"
#include "support/Confined.h"
#include "support/TempDir.h"

namespace phoneloc {
namespace {

void ExpectError(const std::filesystem::path& file, const std::string& message) {
  try {
    ReadXls(file);
    ADD_FAILURE() << file << ": no error";
  } catch (const WorkbookError& e) {
    EXPECT_EQ(e.what(), message) << file << " (" << e.Detail() << ")";
    EXPECT_FALSE(e.Detail().empty()) << file;
  }
}

constexpr char kDamaged[] = "文件已损坏或不是有效的Excel 97-2003工作簿(.xls)";
constexpr char kEncrypted[] = "文件已加密（设置了打开密码），请先在Excel中取消密码后再试";
constexpr char kTooOld[] = "文件是Excel 2.x-4.0的旧格式工作簿，无法读取，请在Excel中另存为Excel 97-2003工作簿(.xls)后再试";

std::filesystem::path Fixture(const std::string& name) {
  return std::filesystem::path(PHONELOC_FIXTURES_DIR) / "workbooks" / name;
}

// The fixtures name each case in column A and hold its value in column B.
std::map<std::string, std::string> ValuesByKey(const SheetData& s) {
  std::map<std::string, std::string> m;
  for (std::size_t r = 1; r <= s.RowCount(); ++r) m[std::string(s.Cell(r, 1))] = std::string(s.Cell(r, 2));
  return m;
}

struct Expected {
  const char* key;
  std::string text;
};

void ExpectValues(const std::string& file, const std::vector<Expected>& cases) {
  std::map<std::string, std::string> values = ValuesByKey(ReadXls(Fixture(file)));
  for (const Expected& c : cases) {
    ASSERT_TRUE(values.count(c.key)) << file << ": no row " << c.key;
    EXPECT_EQ(values[c.key], c.text) << file << ": " << c.key;
  }
}

std::string LongText() {
  std::string s;
  for (int i = 0; i < 40; ++i) s += "号码";
  for (int i = 0; i < 12; ++i) s += "abcdefghij";
  return s + "尾";
}

TEST(XlsReader, RecordsExcelWrites) {
  ExpectValues("crafted.xls", {
                                  {"phone_number", "13800138000"},
                                  {"phone_text", "13800138000"},
                                  {"rk_negative", "-42"},
                                  {"rk_hundredths", "1.5"},
                                  {"rk_float", "2.5"},
                                  {"rich", "北京市"},
                                  {"phonetic", "带拼音"},
                                  // Split over CONTINUE records, wide and narrow by turns.
                                  {"long", LongText()},
                                  {"label", "标签"},
                                  {"formula_number", "2"},
                                  {"formula_text", "ab"},
                                  {"formula_bool", "True"},
                                  {"formula_error", "#DIV/0!"},
                                  {"formula_empty", ""},
                                  {"bool_false", "False"},
                                  {"error_na", "#N/A"},
                                  {"date", "2024-05-01"},
                                  {"date_time", "2024-05-01 08:30:15"},
                                  {"time_only", "12:00:00"},
                                  {"text_format", "13800138000"},
                                  {"sum", "0.3"},
                                  {"mulrk", "7"},
                              });
}

TEST(XlsReader, UsedRangeAndMultipleCellRecords) {
  SheetData s = ReadXls(Fixture("crafted.xls"));
  // 23 cases under a key row; the formatted blank cells of MULBLANK up to
  // column F add no column.
  EXPECT_EQ(s.RowCount(), 24u);
  EXPECT_EQ(s.ColumnCount(), 4u);
  EXPECT_EQ(s.Cell(23, 1), "mulrk");
  EXPECT_EQ(s.Cell(23, 3), "8");
  EXPECT_EQ(s.Cell(23, 4), "9");
  EXPECT_EQ(s.Cell(24, 6), "");
  // The chart embedded in the sheet has a cell A1 of its own, not ours.
  EXPECT_EQ(s.Cell(1, 1), "key");
}

TEST(XlsReader, Excel95TextInTheWorkbooksCodePage) {
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"biff5_cp950.xls", "手機號碼"}, {"biff5_cp932.xls", "携帯電話"},  {"biff5_cp949.xls", "휴대전화"},
      {"biff5_cp1251.xls", "Телефон"}, {"biff5_cp1253.xls", "Τηλέφωνο"}, {"biff5_cp1252.xls", "Café €"},
      {"biff5_cp1258.xls", "Format"},  {"biff5_cp1255.xls", "שלום"},
  };
  for (const auto& [file, text] : cases) {
    SheetData s = ReadXls(Fixture(file));
    EXPECT_EQ(s.Cell(1, 1), text) << file;
    EXPECT_TRUE(s.Skipped().empty()) << file;
  }
}

TEST(XlsReader, DamagedRecordCostsOnlyItself) {
  SheetData s = ReadXls(Fixture("faulty_records.xls"));
  std::map<std::string, std::string> values = ValuesByKey(s);
  const std::vector<Expected> cases = {
      // The format is lost: the number shows as General.
      {"bad_format", "45413"},
      {"format_after_bad", "2024-05-01"},
      {"label_without_flags", ""},
      {"empty_label_without_flags", ""},
      {"string_short_continue", ""},
      {"formula4_number", "2"},
      {"formula4_text", "ab"},
      // The string table keeps the strings before the damaged one.
      {"sst_ok", "ok"},
      {"sst_cut", ""},
      {"sst_lost", ""},
      {"last", "42"},
  };
  for (const Expected& c : cases) {
    ASSERT_TRUE(values.count(c.key)) << c.key;
    EXPECT_EQ(values[c.key], c.text) << c.key;
  }
  // One line for the log per record skipped, naming the record: the FORMAT,
  // the string table, the LABEL, the STRING and the two cells of lost strings.
  std::vector<std::string> types;
  for (const std::string& line : s.Skipped()) types.push_back(line.substr(0, line.find(" at ")));
  EXPECT_EQ(types, (std::vector<std::string>{"record 0x041E", "record 0x00FC", "record 0x0204", "record 0x0207",
                                             "record 0x00FD", "record 0x00FD"}));
}

TEST(XlsReader, WorkbooksOfExcel4AndEarlierAreNamed) {
  // Excel 2.x to 4.0 wrote their records straight into the file: BOF of
  // BIFF2, BIFF3, BIFF4 and the Excel 4.0 workbook, then a cell and EOF.
  const std::string tail("\x03\x02\x0E\x00\x00\x00\x00\x00\x0F\x00\x00\x00\x00\x00\x00\x00\xF0\x3F"
                         "\x0A\x00\x00\x00",
                         4 + 14 + 4);
  const std::vector<std::string> cases = {
      std::string("\x09\x00\x04\x00\x02\x00\x10\x00", 8) + tail,
      std::string("\x09\x02\x06\x00\x00\x00\x10\x00\x00\x00", 10) + tail,
      std::string("\x09\x04\x06\x00\x00\x00\x10\x00\x00\x00", 10) + tail,
      std::string("\x09\x04\x06\x00\x00\x00\x00\x01\x00\x00", 10) + tail,
  };
  test::TempDir dir;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    test::WriteFile(dir / "old.xls", cases[i]);
    ExpectError(dir / "old.xls", kTooOld);
  }
}

TEST(XlsReader, ColumnWidthsInPoints) {
  struct WidthCase {
    const char* file;
    std::size_t col;
    double points;
  };
  const std::vector<WidthCase> cases = {
      // 20 characters (5120/256): 140 pixels; the default of 8 digits: 64.
      {"values.xls", 1, 105},
      {"values.xls", 2, 48},
      {"crafted.xls", 1, 48},
      {"crafted.xls", 2, 108.75},
      {"crafted.xls", 4, 0},
      {"crafted.xls", 300, 48},
  };
  for (const WidthCase& c : cases)
    EXPECT_DOUBLE_EQ(ReadXls(Fixture(c.file)).ColumnWidthPoints(c.col), c.points) << c.file << " col " << c.col;
}


TEST(XlsReader, UnreadableFilesGiveAMessageForTheUser) {
  test::TempDir dir;
  test::WriteFile(dir / "empty.xls", "");
  const std::vector<std::pair<std::filesystem::path, std::string>> cases = {
      {dir / "missing.xls", InputFailureReason(InputFailure::Missing)},
      {dir.path(), InputFailureReason(InputFailure::Folder)},
      {dir / "empty.xls", kDamaged},
      {Fixture("not_a_zip.xlsx"), kDamaged},
      {Fixture("values.xlsx"), "文件实际是Excel 2007工作簿(.xlsx)格式，与扩展名不符，请改扩展名为.xlsx后再试"},
      {Fixture("truncated.xls"), kDamaged},
      {Fixture("chain_loop.xls"), kDamaged},
      {Fixture("chain_out_of_range.xls"), kDamaged},
      {Fixture("mini_chain_loop.xls"), kDamaged},
      {Fixture("encrypted.xlsx"), kEncrypted},
  };
  for (const auto& [file, message] : cases) ExpectError(file, message);
}

TEST(XlsReader, EveryTruncationReadsOrFailsCleanly) {
  std::string bytes = test::ReadFile(Fixture("crafted.xls"));
  for (std::size_t n = 0; n < bytes.size(); n += 7) {
    try {
      ReadXlsBytes(std::string_view(bytes).substr(0, n));
    } catch (const WorkbookError&) {
    }
  }
  // The header alone cannot be a workbook.
  EXPECT_THROW(ReadXlsBytes(std::string_view(bytes).substr(0, 512)), WorkbookError);
}

TEST(XlsReader, DamagedBytesReadOrFailCleanly) {
  // Every byte of a workbook set to a few values: the result is a sheet or
  // a WorkbookError, never a crash, a hang or a read outside the file.
  std::string good = test::ReadFile(Fixture("crafted.xls"));
  int errors = 0;
  for (std::size_t i = 0; i < good.size(); ++i) {
    for (char v : {'\0', '\x01', '\x7F', '\xFF'}) {
      if (good[i] == v) continue;
      std::string bad = good;
      bad[i] = v;
      try {
        ReadXlsBytes(bad);
      } catch (const WorkbookError&) {
        ++errors;
      }
    }
  }
  EXPECT_GT(errors, 0);
}

}  // namespace
}  // namespace phoneloc
