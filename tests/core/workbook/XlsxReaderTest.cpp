#include "core/workbook/XlsxReader.h"
#include "core/base/InputFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "TestPaths.h"
#include "core/base/AtomicFile.h"
#include "core/export/ZipWriter.h"
#include "core/workbook/CellText.h"
#include "support/Confined.h"
#include "support/TempDir.h"

namespace phoneloc {
namespace {

constexpr char kDamaged[] = "文件已损坏或不是有效的Excel 2007工作簿(.xlsx)";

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
  const char* text;
};

void ExpectValues(const std::string& file, const std::vector<Expected>& cases) {
  std::map<std::string, std::string> values = ValuesByKey(ReadXlsx(Fixture(file)));
  for (const Expected& c : cases) {
    ASSERT_TRUE(values.count(c.key)) << file << ": no row " << c.key;
    EXPECT_EQ(values[c.key], c.text) << file << ": " << c.key;
  }
}

TEST(XlsxReader, CellKindsExcelWrites) {
  ExpectValues("crafted.xlsx", {
                                   {"rich", "北京市"},
                                   {"inline", "139 0000 1111"},
                                   {"inline_rich", "AB"},
                                   {"formula_number", "2"},
                                   {"formula_phone", "13800138000"},
                                   {"formula_text", "ab"},
                                   {"formula_error", "#DIV/0!"},
                                   {"bool_true", "True"},
                                   {"bool_false", "False"},
                                   {"escaped", "行1\r行2_x0041_"},
                                   {"spaces", "  a b  "},
                                   {"date", "2024-05-01"},
                                   {"date_time", "2024-05-01 08:30:15"},
                                   {"time_only", "12:00:00"},
                                   {"text_format", "13800138000"},
                                   {"not_a_date_format", "45413"},
                                   {"leap_day", "1900-02-29"},
                                   {"before_leap_day", "1900-02-28"},
                                   {"after_leap_day", "1900-03-01"},
                                   {"float_sum", "0.3"},
                                   {"exponent_whole", "13800138000"},
                                   {"beyond_15_digits", "1.23456789012346E+17"},
                                   {"negative", "-42"},
                                   {"tiny", "0.0000001"},
                                   {"iso_date", "2024-05-01 08:30:15"},
                                   {"no_ref", "5"},
                               });
}

// Two members of one name in the zip: the part is the last of the exact
// name, the one LibreOffice and openpyxl read; a member whose name differs
// in letter case is no copy of it.
TEST(XlsxReader, OfTwoMembersOfOneNameTheLastIsRead) {
  const Expected cases[] = {
      {"duplicate_member.xlsx", "last"},
      {"duplicate_member_before.xlsx", "first"},
      {"duplicate_member_case.xlsx", "first"},
  };
  for (const Expected& c : cases) {
    EXPECT_EQ(ReadXlsx(Fixture(c.key)).Cell(1, 1), std::string(c.text)) << c.key;
    const std::string bytes = test::ReadFile(Fixture(c.key));
    EXPECT_EQ(ReadXlsxBytesWithExpat(bytes).Cell(1, 1), std::string(c.text)) << c.key;
  }
}

TEST(XlsxReader, UsedRangeEndsAtTheLastCellNotAtTheDimension) {
  // The sheet says A1:Z100; its cells end at row 27, and the empty
  // formatted cell in C1 adds no column.
  SheetData s = ReadXlsx(Fixture("crafted.xlsx"));
  EXPECT_EQ(s.RowCount(), 27u);
  EXPECT_EQ(s.ColumnCount(), 2u);
  EXPECT_EQ(s.Cell(27, 1), "no_ref");
  EXPECT_EQ(s.Cell(1, 3), "");
  EXPECT_EQ(s.Cell(28, 1), "");
  EXPECT_EQ(s.Cell(0, 1), "");
  EXPECT_EQ(s.Cell(1, 4), "");
}

TEST(XlsxReader, FormattedEmptyCellsFarAwayAddNothing) {
  // Empty cells formatted at XFD1 and XFD1048576 under a dimension of the
  // whole sheet: two rows of one column, not 17 billion cells.
  SheetData s = ReadXlsx(Fixture("far_styled_cell.xlsx"));
  EXPECT_EQ(s.RowCount(), 2u);
  EXPECT_EQ(s.ColumnCount(), 1u);
  EXPECT_EQ(s.Cell(1, 1), "手机");
  EXPECT_EQ(s.Cell(2, 1), "13800138000");
  EXPECT_EQ(s.Cell(1048576, 16384), "");
}

TEST(CellText, NumbersAsGeneralShowsThem) {
  // Excel's General in a column wide enough for 15 digits. LibreOffice
  // differs in two places: it writes 1E+15 to 9.99E+15 with all digits, and
  // small numbers always as decimals (0.0000123456789012346).
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<double, const char*>> cases = {
      // Whole numbers below 1e15 with all their digits, phone numbers first.
      {13800138000, "13800138000"},
      {123456789012345, "123456789012345"},
      {-42, "-42"},
      {0, "0"},
      // At most 15 significant digits.
      {0.1 + 0.2, "0.3"},
      {1.5, "1.5"},
      {1.0 / 3, "0.333333333333333"},
      {12345.678901234567, "12345.6789012346"},
      {100000000000000.25, "100000000000000"},
      {0.000123456789012345678, "0.000123456789012346"},
      {1e-5, "0.00001"},
      {1e-7, "0.0000001"},
      {-2.5e-7, "-0.00000025"},
      {1e-9, "0.000000001"},
      // From 1e15 on, digits would have to be made up: scientific.
      {1e15, "1E+15"},
      {-1e15, "-1E+15"},
      {1.5e15, "1.5E+15"},
      {999999999999999.9, "1E+15"},
      {1234567890123456, "1.23456789012346E+15"},
      {12345678901234567890.0, "1.23456789012346E+19"},
      {1e100, "1E+100"},
      {3.14159265358979e300, "3.14159265358979E+300"},
      {1.7976931348623157e308, "1.79769313486232E+308"},
      // Small numbers whose decimals would be longer than that.
      {1.23456789012346e-5, "1.23456789012346E-05"},
      {-1.23456789012346e-5, "-1.23456789012346E-05"},
      {1.5e-12, "1.5E-12"},
      {1e-10, "1E-10"},
      {2.2250738585072014e-308, "2.2250738585072E-308"},
      {5e-324, "4.94065645841247E-324"},
      {nan, "#NUM!"},
      {inf, "#NUM!"},
  };
  for (const auto& [v, text] : cases) {
    char buf[cells::kNumberTextMax];
    EXPECT_EQ(std::string(buf, cells::FormatNumber(v, buf)), text) << v;
  }
}

// A date cell of the strict format shows what its twin, the serial with a
// date or time format, shows: the same rounding to the second, the time
// alone below a day, and a duration as the serial of that many days.
TEST(CellText, StrictDatesShowAsTheirSerialTwins) {
  struct Case {
    const char* iso;
    const char* shown;
    double twin;  // the serial of the same moment
  } cases[] = {
      {"10:59:59.9999999999984025", "11:00:00", 0.45833333333333331},
      {"T10:59:59.9999999999984025", "11:00:00", 0.45833333333333331},
      {"00:00:00", "00:00:00", 0},
      {"2024-05-01T23:59:59.9999", "2024-05-02", 45413.99999999884},
      {"2024-02-29T12:00", "2024-02-29 12:00:00", 45351.5},
      {"PT11H", "11:00:00", 0.45833333333333331},
      {"PT24H0M0.000S", "1900-01-01", 1},
      {"PT1H30M0.6S", "01:30:01", 5400.6 / 86400},
      {"P1DT12H", "1900-01-01 12:00:00", 1.5},
      {"P2W", "1900-01-14", 14},
  };
  for (const Case& c : cases) {
    char buf[cells::kNumberTextMax];
    const std::size_t n = cells::FormatIsoDate(c.iso, buf);
    EXPECT_EQ(std::string(buf, n), c.shown) << c.iso;
    const std::size_t t = cells::FormatSerialDate(c.twin, false, buf);
    EXPECT_EQ(std::string(buf, t), c.shown) << "twin of " << c.iso;
  }
}

TEST(XlsxReader, ColumnWidthsInPoints) {
  struct WidthCase {
    const char* file;
    std::size_t col;
    double points;
  };
  const std::vector<WidthCase> cases = {
      // Excel's own default: 8.43 characters, 64 pixels.
      {"width_default_excel.xlsx", 1, 48},
      {"width_default_excel.xlsx", 200, 48},
      // 10 digits: 75 pixels, rounded up to 80.
      {"width_default_base10.xlsx", 1, 60},
      // 13.71 characters with padding: 96 pixels.
      {"width_default_explicit.xlsx", 3, 72},
      // openpyxl: width 20 is 140 pixels; the rest keep baseColWidth 8.
      {"values.xlsx", 1, 105},
      {"values.xlsx", 2, 48},
      // Excel's width for 20 characters; hidden columns have none.
      {"crafted.xlsx", 1, 48},
      {"crafted.xlsx", 2, 108.75},
      {"crafted.xlsx", 3, 48},
      {"crafted.xlsx", 4, 0},
      {"crafted.xlsx", 5, 0},
      {"crafted.xlsx", 6, 48},
  };
  for (const WidthCase& c : cases)
    EXPECT_DOUBLE_EQ(ReadXlsx(Fixture(c.file)).ColumnWidthPoints(c.col), c.points) << c.file << " col " << c.col;
}

TEST(XlsxReader, OverlongCellTextIsCutAtACharacter) {
  SheetData s = ReadXlsx(Fixture("long_text.xlsx"));
  std::string_view t = s.Cell(1, 1);
  EXPECT_EQ(t.size(), 32767u * 3);
  EXPECT_EQ(t.substr(t.size() - 3), "号");
}

void ExpectError(const std::filesystem::path& file, const std::string& message) {
  try {
    ReadXlsx(file);
    ADD_FAILURE() << file << ": no error";
  } catch (const WorkbookError& e) {
    EXPECT_EQ(e.what(), message) << file << " (" << e.Detail() << ")";
    EXPECT_FALSE(e.Detail().empty()) << file;
  }
}

TEST(XlsxReader, UnreadableFilesGiveAMessageForTheUser) {
  test::TempDir dir;
  test::WriteFile(dir / "empty.xlsx", "");
  const std::vector<std::pair<std::filesystem::path, std::string>> cases = {
      {dir / "missing.xlsx", InputFailureReason(InputFailure::Missing)},
      {dir.path(), InputFailureReason(InputFailure::Folder)},
      {dir / "empty.xlsx", kDamaged},
      {Fixture("not_a_zip.xlsx"), kDamaged},
      {Fixture("no_workbook.xlsx"), kDamaged},
      {Fixture("truncated.xlsx"), kDamaged},
      {Fixture("encrypted.xlsx"), "文件已加密（设置了打开密码），请先在Excel中取消密码后再试"},
      {Fixture("values.xls"), "文件实际是Excel 97-2003工作簿(.xls)格式，与扩展名不符，请另存为.xlsx或改扩展名为.xls后再试"},
  };
  for (const auto& [file, message] : cases) ExpectError(file, message);
}

TEST(XlsxReader, HostileWorkbooksEndInAnError) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"hostile_deep_nesting.xlsx", kDamaged},      {"hostile_doctype.xlsx", kDamaged},
      {"hostile_row_too_far.xlsx", kDamaged},       {"hostile_column_too_far.xlsx", kDamaged},
      {"hostile_bad_shared_index.xlsx", kDamaged},  {"hostile_bad_cell_ref.xlsx", kDamaged},
      {"hostile_broken_xml.xlsx", kDamaged},        {"hostile_size_mismatch.xlsx", kDamaged},
      {"hostile_huge_tag.xlsx", kDamaged},
      {"hostile_huge_declared.xlsx", "文件太大，无法读取"},
  };
  for (const auto& [file, message] : cases) ExpectError(Fixture(file), message);
}

TEST(XlsxReader, EveryTruncationFails) {
  std::string bytes = test::ReadFile(Fixture("crafted.xlsx"));
  ASSERT_GT(bytes.size(), 1000u);
  for (std::size_t n = 0; n < bytes.size(); n += 13)
    EXPECT_THROW(ReadXlsxBytes(std::string_view(bytes).substr(0, n)), WorkbookError) << n;
  EXPECT_EQ(ReadXlsxBytes(bytes).Cell(2, 2), "北京市");
}

TEST(XlsxReader, DamagedBytesReadOrFailCleanly) {
  // Stored without compression, so the damage reaches the XML parser.
  std::string good = test::ReadFile(Fixture("crafted_stored.xlsx"));
  ASSERT_EQ(ValuesByKey(ReadXlsxBytes(good))["rich"], "北京市");
  // The sheet part, where damage meets the most code.
  std::size_t from = good.find("<worksheet"), to = good.find("</worksheet>");
  ASSERT_LT(from, to);
  ASSERT_NE(to, std::string::npos);
  int errors = 0;
  for (std::size_t i = from; i < to; i += 4) {
    for (char v : {'<', '\xFF'}) {
      std::string bad = good;
      bad[i] = v;
      try {
        SheetData s = ReadXlsxBytes(bad);
        EXPECT_LE(s.RowCount(), 1048576u);
      } catch (const WorkbookError&) {
        ++errors;
      }
    }
  }
  EXPECT_GT(errors, 0);
}

// ---------------------------------------------------------------- the scanner

// What a reading gives, in one text: the cells and widths, or the error.
std::string Outcome(SheetData (*read)(std::string_view), std::string_view bytes) {
  try {
    const SheetData s = read(bytes);
    std::string o = std::to_string(s.RowCount()) + "x" + std::to_string(s.ColumnCount()) + "\n";
    for (std::size_t r = 1; r <= s.RowCount(); ++r) {
      for (std::size_t c = 1; c <= s.ColumnCount(); ++c) o.append(s.Cell(r, c)).push_back('\x1f');
      o += '\n';
    }
    for (std::size_t c = 1; c <= s.ColumnCount() + 1; ++c) o += std::to_string(s.ColumnWidthPoints(c)) + " ";
    return o;
  } catch (const WorkbookError& e) {
    return std::string("error: ") + e.what() + " / " + e.Detail();
  }
}

void ExpectSameReading(std::string_view bytes, const std::string& what) {
  EXPECT_EQ(Outcome(ReadXlsxBytes, bytes), Outcome(ReadXlsxBytesWithExpat, bytes)) << what;
}

// A workbook around the given sheet and shared strings, its parts deflated.
std::string Workbook(const std::string& sheet, const std::string& shared) {
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  test::TempDir dir;
  {
    AtomicFile f(dir / "w.xlsx");
    exporting::ZipWriter zip(f, false);
    zip.Add("_rels/.rels",
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"" +
                rel +
                "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                "</Relationships>");
    zip.Add("xl/workbook.xml", "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel +
                                   "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    zip.Add("xl/_rels/workbook.xml.rels",
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"" +
                rel +
                "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                "<Relationship Id=\"rId2\" Type=\"" +
                rel +
                "/sharedStrings\" Target=\"sharedStrings.xml\"/>"
                "</Relationships>");
    zip.Add("xl/sharedStrings.xml", shared);
    zip.Add("xl/worksheets/sheet1.xml", sheet);
    zip.Finish();
    f.Commit();
  }
  return test::ReadFile(dir / "w.xlsx");
}

// The markup the scanner takes itself and the markup it leaves to expat,
// valid or not: both ways of reading must give the same cells or the same
// error, and the valid cases their texts.
TEST(XlsxScanner, AgreesWithExpatOnEveryKindOfMarkup) {
  const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  const std::string sst =
      "<sst " + ns +
      "><si><t>共享</t></si><si><r><t>ri</t></r><r><rPr/><t xml:space=\"preserve\">ch </t></r></si></sst>";
  auto sheet = [&](const std::string& cells) {
    return "<worksheet " + ns + "><sheetData><row r=\"1\">" + cells + "</row></sheetData></worksheet>";
  };
  const std::string inl = "<c r=\"A1\" t=\"inlineStr\"><is><t>";
  const std::string end = "</t></is></c>";
  struct Case {
    std::string sheet;
    const char* a1;  // the text of A1, or null where only the agreement counts
  };
  const std::vector<Case> cases = {
      {sheet("<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"), "共享"},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n" +
           sheet("<c r='A1' t = 'inlineStr' ><is><t>q</t></is></c >"),
       "q"},
      {sheet(inl + "a&amp;b&#x4E2D;&#20013;&lt;&gt;&quot;&apos;&#13;" + end), "a&b中中<>\"'\r"},
      {"<x:worksheet xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:sheetData><x:row r=\"1\">"
       "<x:c r=\"A1\" t=\"inlineStr\"><x:is><x:t>p</x:t></x:is></x:c></x:row></x:sheetData></x:worksheet>",
       "p"},
      {"<worksheet " + ns +
           " xmlns:y=\"urn:other\"><sheetData><row r=\"1\"><y:c r=\"A1\"><v>1</v></y:c><c r=\"B1\"><v>2</v></c>"
           "</row></sheetData></worksheet>",
       ""},
      {sheet("<c r=\"A1\" t=\"inlineStr\" z=\"a>b\" xml:space=\"preserve\"><is><t> x\ty\n</t></is></c>"), " x\ty\n"},
      {sheet("<c r=\"A1\"/><c r=\"B1\"><v>7</v></c>"), ""},
      {sheet("<!-- note --><c r=\"A1\"><v>1</v></c>"), "1"},
      {sheet(inl + "<![CDATA[x<y]]>" + end), "x<y"},
      {sheet(inl + "a\r\nb" + end), "a\nb"},
      {sheet("<c r=\"A1\" t=\"inlineStr\" z=\"a\tb\"><is><t>v</t></is></c>"), "v"},
      {sheet("<c r=\"A1\" xmlns:k=\"urn:k\"><v>5</v></c>"), "5"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><worksheet " + ns +
           "><sheetData><row r=\"1\"><c r=\"A1\" "
           "t=\"inlineStr\"><is><t>\xE9</t></is></c></row></sheetData></worksheet>",
       "é"},
      {"\xEF\xBB\xBF" + sheet("<c r=\"A1\"><v>3</v></c>"), "3"},
      {sheet(inl + "&#x10FFFF;" + end), "\xF4\x8F\xBF\xBF"},
      {sheet("<c r=\"A1\"><v>1</v></d>"), nullptr},
      {sheet("<p:c r=\"A1\"><v>1</v></p:c>"), nullptr},
      {sheet("<c r=\"A1\" r=\"B1\"><v>1</v></c>"), nullptr},
      {sheet("<c r=\"A1\"><v>1</v></c>") + "<again/>", nullptr},
      {sheet("<c r=\"A1\"><v>1</v></c>") + "x", nullptr},
      {sheet(inl + "a]]>b" + end), nullptr},
      {sheet(inl + "a\xFF" + end), nullptr},
      {sheet(inl + "a\xED\xA0\x80" + end), nullptr},
      {sheet(inl + "a\xEF\xBF\xBE" + end), nullptr},
      {sheet(inl + "a\x01" + end), nullptr},
      {sheet(inl + "&#0;" + end), nullptr},
      {sheet(inl + "&#xD800;" + end), nullptr},
      {sheet(inl + "&nbsp;" + end), nullptr},
      {sheet(inl + "&amp" + end), nullptr},
      {sheet("<c r=\"A1\"t=\"s\"><v>0</v></c>"), nullptr},
      {sheet("<c r=\"A1\" t=\"s><v>0</v></c>"), nullptr},
      {sheet("<c r=\"A1\" t=s><v>0</v></c>"), nullptr},
      {sheet("<c r=\"A<1\"><v>0</v></c>"), nullptr},
      {"", nullptr},
      {"<?xml version=\"1.0\"?>", nullptr},
      {"<?xml version=\"1.1\"?>" + sheet("<c r=\"A1\"><v>1</v></c>"), nullptr},
      {" <?xml version=\"1.0\"?>" + sheet("<c r=\"A1\"><v>1</v></c>"), nullptr},
      {"<?xml encoding=\"UTF-8\"?>" + sheet("<c r=\"A1\"><v>1</v></c>"), nullptr},
      {sheet("<?pi x?><c r=\"A1\"><v>1</v></c>"), nullptr},
      {"<worksheet " + ns + " xmlns:p=\"\"><sheetData/></worksheet>", nullptr},
      {"<worksheet " + ns + " " + ns + "><sheetData/></worksheet>", nullptr},
      {sheet("<\xC3\xA9/><c r=\"A1\"><v>1</v></c>"), nullptr},
      {sheet("<1a/><c r=\"A1\"><v>1</v></c>"), nullptr},
      {sheet("<c r=\"A1\"><v>1</v></c"), nullptr},
      {sheet(std::string(300 * 3, ' ').replace(0, 0, "") +
             [] {
               std::string d;
               for (int i = 0; i < 300; ++i) d += "<d>";
               for (int i = 0; i < 300; ++i) d += "</d>";
               return d;
             }()),
       nullptr},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string bytes = Workbook(cases[i].sheet, sst);
    ExpectSameReading(bytes, "case " + std::to_string(i));
    if (cases[i].a1) {
      EXPECT_EQ(ReadXlsxBytes(bytes).Cell(1, 1), cases[i].a1) << "case " << i;
    }
  }
  // The shared strings go through the scanner too.
  const std::string one = sheet("<c r=\"A1\" t=\"s\"><v>1</v></c>");
  EXPECT_EQ(ReadXlsxBytes(Workbook(one, sst)).Cell(1, 1), "rich ");
  for (const std::string& bad : {"<sst " + ns + "><si><t>a</t></si>", "<sst " + ns + "><si><t>&bad;</t></si></sst>",
                                 "<sst " + ns + "><!--c--><si><t>a</t></si><si><t>b</t></si></sst>"})
    ExpectSameReading(Workbook(one, bad), bad);
}

// Another program's attributes on a cell or row (foo:t, or even x:t in
// SpreadsheetML's own namespace) are not the cell's type, place or style:
// only the attributes without a prefix are. Declared on the root, the
// namespace is the scanner's to read; declared on the cell, expat's.
TEST(XlsxReader, AttributesWithAPrefixAreNotTheCells) {
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string sst = "<sst xmlns=\"" + main + "\"><si><t>共享</t></si><si><t>second</t></si></sst>";
  auto sheet = [&](const std::string& rows) {
    return "<worksheet xmlns=\"" + main + "\" xmlns:foo=\"urn:foo\" xmlns:x=\"" + main + "\"><sheetData>" + rows +
           "</sheetData></worksheet>";
  };
  struct Case {
    std::string rows;
    const char* a1;
  } cases[] = {
      {"<row r=\"1\"><c r=\"A1\" foo:t=\"s\"><v>1</v></c></row>", "1"},
      {"<row r=\"1\"><c r=\"A1\" t=\"s\" foo:t=\"n\"><v>0</v></c></row>", "共享"},
      {"<row r=\"1\"><c r=\"A1\" x:t=\"s\"><v>1</v></c></row>", "1"},
      {"<row r=\"1\"><c r=\"A1\" foo:t=\"str\"><v>007</v></c></row>", "7"},
      {"<row r=\"1\"><c foo:r=\"C3\" t=\"s\"><v>0</v></c></row>", "共享"},
      {"<row foo:r=\"3\"><c t=\"s\"><v>0</v></c></row>", "共享"},
      {"<row r=\"1\"><c r=\"A1\" xmlns:bar=\"urn:bar\" bar:t=\"s\"><v>1</v></c></row>", "1"},
      {"<row r=\"1\"><c r=\"A1\" xmlns:bar=\"urn:bar\" t=\"s\" bar:t=\"n\"><v>1</v></c></row>", "second"},
  };
  for (const Case& c : cases) {
    const std::string bytes = Workbook(sheet(c.rows), sst);
    for (auto read : {ReadXlsxBytes, ReadXlsxBytesWithExpat}) {
      const SheetData s = read(bytes);
      EXPECT_EQ(s.Cell(1, 1), std::string(c.a1)) << c.rows << (read == ReadXlsxBytes ? " (scanner)" : " (expat)");
      EXPECT_EQ(s.RowCount(), 1u) << c.rows;
    }
  }
}

// The strict date cells on their way through both readers.
TEST(XlsxReader, StrictDateCellsShowAsDatesAndTimes) {
  const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
  const std::string sst = "<sst xmlns=\"" + main + "\"><si><t>x</t></si></sst>";
  const std::string bytes = Workbook("<worksheet xmlns=\"" + main +
                                         "\"><sheetData><row r=\"1\">"
                                         "<c r=\"A1\" t=\"d\"><v>10:59:59.9999999999984025</v></c>"
                                         "<c r=\"B1\" t=\"d\"><v>PT24H0M0.000S</v></c>"
                                         "</row></sheetData></worksheet>",
                                     sst);
  for (auto read : {ReadXlsxBytes, ReadXlsxBytesWithExpat}) {
    const SheetData s = read(bytes);
    EXPECT_EQ(s.Cell(1, 1), "11:00:00");
    EXPECT_EQ(s.Cell(1, 2), "1900-01-01");
  }
}

// Every workbook among the fixtures and the fuzzers' seeds, and damage at
// every fourth byte of a sheet stored uncompressed.
TEST(XlsxScanner, AgreesWithExpatOnFixturesAndDamage) {
  std::size_t files = 0;
  for (const auto& dir : {std::filesystem::path(PHONELOC_FIXTURES_DIR) / "workbooks",
                          std::filesystem::path(PHONELOC_FIXTURES_DIR) / ".." / ".." / "fuzz" / "corpus" / "xlsx"}) {
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      if (e.path().extension() != ".xlsx") continue;
      ExpectSameReading(test::ReadFile(e.path()), e.path().string());
      ++files;
    }
  }
  EXPECT_GT(files, 20u);
  const std::string good = test::ReadFile(Fixture("crafted_stored.xlsx"));
  const std::size_t from = good.find("<worksheet"), to = good.find("</worksheet>");
  ASSERT_LT(from, to);
  ASSERT_NE(to, std::string::npos);
  for (std::size_t i = from; i < to; i += 4)
    for (char v : {'<', '\xFF', '&', '\r', '/'}) {
      std::string bad = good;
      bad[i] = v;
      ExpectSameReading(bad, "byte " + std::to_string(i) + " made " + std::to_string(static_cast<unsigned char>(v)));
    }
}

// A sheet of several MiB is inflated on a second thread while it is
// scanned; a damaged member must fail there as it fails with expat.
TEST(XlsxScanner, BigSheetReadsAsWithExpatWholeOrDamaged) {
  const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  std::string sheet = "<worksheet " + ns + "><sheetData>";
  for (int r = 1; r <= 40000; ++r) {
    const std::string row = std::to_string(r);
    sheet += "<row r=\"" + row + "\"><c r=\"A" + row + "\"><v>" + std::to_string(13000000000LL + r * 7919LL) +
             "</v></c><c r=\"B" + row + "\" t=\"s\"><v>" + std::to_string(r % 2) + "</v></c><c r=\"C" + row +
             "\" t=\"inlineStr\"><is><t>客户&amp;" + row + "</t></is></c></row>";
  }
  sheet += "</sheetData></worksheet>";
  ASSERT_GT(sheet.size(), 4u << 20);
  const std::string good = Workbook(sheet, "<sst " + ns + "><si><t>甲</t></si><si><t>乙</t></si></sst>");
  const SheetData s = ReadXlsxBytes(good);
  ASSERT_EQ(s.RowCount(), 40000u);
  EXPECT_EQ(s.Cell(40000, 3), "客户&40000");
  EXPECT_EQ(s.Cell(39999, 2), "乙");
  EXPECT_EQ(s.Cell(40000, 2), "甲");
  ExpectSameReading(good, "whole");
  // Damage in the deflated sheet, early, in the middle and near its end.
  const std::size_t at = good.find("xl/worksheets/sheet1.xml");
  ASSERT_NE(at, std::string::npos);
  for (std::size_t offset : {std::size_t{200}, std::size_t{20000}, std::size_t{60000}}) {
    std::string bad = good;
    ASSERT_LT(at + offset, bad.size());
    bad[at + offset] = static_cast<char>(bad[at + offset] ^ 0x55);
    ExpectSameReading(bad, "damage at " + std::to_string(offset));
    EXPECT_THROW(ReadXlsxBytes(bad), WorkbookError) << offset;
  }
  // Intact data under a wrong checksum or size, in the local header (30
  // bytes before the name, checksum at 14, size at 22) and the central one
  // (46 bytes before, at 16 and 24).
  const std::size_t central = good.find("xl/worksheets/sheet1.xml", at + 1);
  ASSERT_NE(central, std::string::npos);
  for (const auto& [what, local, dir] : {std::tuple{"checksum", 14, 16}, std::tuple{"size", 22, 24}}) {
    std::string bad = good;
    bad[at - 30 + local] = static_cast<char>(bad[at - 30 + local] ^ 1);
    bad[central - 46 + dir] = static_cast<char>(bad[central - 46 + dir] ^ 1);
    ExpectSameReading(bad, what);
    EXPECT_THROW(ReadXlsxBytes(bad), WorkbookError) << what;
  }
}

// A table of shared strings of over 1 MiB is read on a second thread while
// the sheet waits for its texts: the same cells, the same errors.
TEST(XlsxScanner, BigSharedStringsReadBesideTheSheet) {
  const std::string ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  constexpr int kStrings = 60000;
  auto table = [&](const std::string& extra) {
    std::string sst = "<sst " + ns + ">";
    for (int i = 0; i < kStrings; ++i) {
      if (i == 7) sst += "<si><t></t></si>";  // empty
      else if (i == 8) sst += "<si><r><t>富</t></r><r><t xml:space=\"preserve\"> 文本</t></r><rPh><t>x</t></rPh></si>";
      else sst += "<si><t>客户" + std::to_string(i) + "</t></si>";
      if (i == kStrings / 2) sst += extra;
    }
    return sst + "</sst>";
  };
  const std::string big = table("");
  ASSERT_GT(big.size(), 1u << 20);
  auto sheet = [&](const std::string& lastRows) {
    std::string x = "<worksheet " + ns + "><sheetData>";
    for (int r = 1; r <= 3000; ++r) {
      const std::string row = std::to_string(r);
      x += "<row r=\"" + row + "\"><c r=\"A" + row + "\"><v>" + row + "</v></c><c r=\"B" + row + "\" t=\"s\"><v>" +
           std::to_string((r * 7919) % kStrings) + "</v></c></row>";
    }
    return x + lastRows + "</sheetData></worksheet>";
  };
  struct Case {
    std::string what, sheet, sst;
  };
  const std::vector<Case> cases = {
      {"in order", sheet("<row r=\"3001\"><c r=\"C3001\" t=\"s\"><v>8</v></c></row>"), big},
      // The last row holds only the empty string: the sheet ends before it.
      {"empty last", sheet("<row r=\"3001\"><c r=\"C3001\" t=\"s\"><v>7</v></c></row>"), big},
      // Out of order, and a cell emptied by a later one with the empty string.
      {"out of order", sheet("<row r=\"5\"><c r=\"B5\" t=\"s\"><v>7</v></c><c r=\"D5\" t=\"s\"><v>8</v></c></row>"),
       big},
      {"index past the end", sheet("<row r=\"3001\"><c r=\"A3001\" t=\"s\"><v>60000</v></c></row>"), big},
      {"no number", sheet("<row r=\"3001\"><c r=\"A3001\" t=\"s\"><v>x</v></c></row>"), big},
      // What the scanner leaves to expat, in either part.
      {"comment in the strings", sheet(""), table("<!-- c -->")},
      {"comment in the sheet", sheet("<!-- c -->"), big},
      {"broken strings", sheet(""), table("<si><t>a</si>")},
      {"broken strings and sheet", sheet("<row"), table("<si><t>a</si>")},
  };
  for (const Case& c : cases) ExpectSameReading(Workbook(c.sheet, c.sst), c.what);

  const SheetData s = ReadXlsxBytes(Workbook(cases[0].sheet, big));
  EXPECT_EQ(s.RowCount(), 3001u);
  EXPECT_EQ(s.ColumnCount(), 3u);
  EXPECT_EQ(s.Cell(1, 2), "客户7919");
  EXPECT_EQ(s.Cell(3001, 3), "富 文本");
  const SheetData e = ReadXlsxBytes(Workbook(cases[1].sheet, big));
  EXPECT_EQ(e.RowCount(), 3000u);
  EXPECT_EQ(e.ColumnCount(), 2u);
  const SheetData o = ReadXlsxBytes(Workbook(cases[2].sheet, big));
  EXPECT_EQ(o.Cell(5, 2), "");
  EXPECT_EQ(o.Cell(5, 4), "富 文本");
  EXPECT_EQ(o.ColumnCount(), 4u);
  EXPECT_THROW(ReadXlsxBytes(Workbook(cases[3].sheet, big)), WorkbookError);

  // From a file, the table is read through a second descriptor.
  test::TempDir dir;
  test::WriteFile(dir / "big.xlsx", Workbook(cases[0].sheet, big));
  EXPECT_EQ(
      Outcome(ReadXlsxBytes, test::ReadFile(dir / "big.xlsx")),
      Outcome([](std::string_view p) { return ReadXlsx(std::filesystem::path(p)); }, (dir / "big.xlsx").string()));
}

TEST(SheetBuilder, SharedCellsGetTheirTextsAfterwards) {
  SheetBuilder table;
  const std::vector<SheetBuilder::TextRef> entries = {table.Keep("零"), table.Keep(""), table.Keep("二")};
  {
    SheetBuilder b;
    b.Set(1, 1, "own");
    b.SetShared(1, 2, 2);
    b.SetShared(2, 1, 0);
    b.SetShared(3, 3, 1);  // empty: the sheet ends at row 2
    std::uint32_t bad = 99;
    ASSERT_TRUE(b.ResolveShared(table, entries, bad));
    SheetData s = b.Finish({}, 48);
    EXPECT_EQ(s.RowCount(), 2u);
    EXPECT_EQ(s.ColumnCount(), 2u);
    EXPECT_EQ(s.Cell(1, 1), "own");
    EXPECT_EQ(s.Cell(1, 2), "二");
    EXPECT_EQ(s.Cell(2, 1), "零");
    EXPECT_EQ(bad, 99u);
  }
  {
    SheetBuilder b;
    b.SetShared(2, 2, 0);
    b.SetShared(2, 3, 1);
    b.Set(4, 1, "x");
    b.SetShared(4, 2, 2);
    b.SetShared(1, 1, 2);  // out of order from here
    b.SetShared(4, 1, 1);  // empties A4
    std::uint32_t bad = 0;
    ASSERT_TRUE(b.ResolveShared(table, entries, bad));
    SheetData s = b.Finish({}, 48);
    EXPECT_EQ(s.RowCount(), 4u);
    EXPECT_EQ(s.Cell(1, 1), "二");
    EXPECT_EQ(s.Cell(2, 2), "零");
    EXPECT_EQ(s.Cell(4, 1), "");
    EXPECT_EQ(s.Cell(4, 2), "二");
  }
  {
    SheetBuilder b;
    b.SetShared(1, 1, 1);
    b.SetShared(2, 1, 3);
    b.SetShared(3, 1, 4);
    std::uint32_t bad = 0;
    EXPECT_FALSE(b.ResolveShared(table, entries, bad));
    EXPECT_EQ(bad, 3u);
  }
}

TEST(SheetData, BuiltRowByRow) {
  SheetData s;
  s.Reset(2, 3);
  for (const char* t : {"a", "", "c", "", "e", ""}) s.AppendCell(t);
  EXPECT_EQ(s.RowCount(), 2u);
  EXPECT_EQ(s.ColumnCount(), 3u);
  const std::vector<std::tuple<std::size_t, std::size_t, const char*>> cells = {
      {1, 1, "a"}, {1, 2, ""}, {1, 3, "c"}, {2, 1, ""}, {2, 2, "e"}, {2, 3, ""}, {3, 1, ""}, {1, 4, ""}};
  for (const auto& [r, c, text] : cells) EXPECT_EQ(s.Cell(r, c), text) << r << "," << c;
  EXPECT_DOUBLE_EQ(s.ColumnWidthPoints(2), 48);
}

TEST(SheetBuilder, CellsInAnyOrderLaterOneWins) {
  SheetBuilder b;
  SheetBuilder::TextRef shared = b.Keep("shared");
  b.Set(2, 5, "late column");
  b.Set(2, 1, shared);
  b.Set(1, 1, "first");
  b.Set(1, 1, "second");
  b.Set(4, 2, shared);
  b.Set(4, 2, std::string_view());  // emptied again: the row adds nothing
  b.Set(9, 9, std::string_view());  // formatted, empty
  SheetData s = b.Finish({30}, 60);
  EXPECT_EQ(s.RowCount(), 2u);
  EXPECT_EQ(s.ColumnCount(), 5u);
  EXPECT_EQ(s.Cell(1, 1), "second");
  EXPECT_EQ(s.Cell(2, 1), "shared");
  EXPECT_EQ(s.Cell(2, 5), "late column");
  EXPECT_EQ(s.Cell(2, 3), "");
  EXPECT_EQ(s.Cell(4, 2), "");
  EXPECT_DOUBLE_EQ(s.ColumnWidthPoints(1), 30);
  EXPECT_DOUBLE_EQ(s.ColumnWidthPoints(2), 60);
}

TEST(SheetBuilder, SparseRowsFindTheirCells) {
  // Gaps in a row fall back from direct indexing to a search.
  SheetBuilder b;
  for (std::uint32_t c = 3; c <= 300; c += 3) b.Set(7, c, std::to_string(c));
  SheetData s = b.Finish({}, 48);
  EXPECT_EQ(s.RowCount(), 7u);
  EXPECT_EQ(s.ColumnCount(), 300u);
  for (std::size_t c = 1; c <= 300; ++c) EXPECT_EQ(s.Cell(7, c), c % 3 ? "" : std::to_string(c)) << c;
  EXPECT_EQ(s.Cell(6, 3), "");
}

}  // namespace
}  // namespace phoneloc
