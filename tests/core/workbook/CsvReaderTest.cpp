#include "core/workbook/CsvReader.h"

#include <gtest/gtest.h>

#include "core/base/Codec.h"
#include "core/workbook/ContentKind.h"
#include "support/TempDir.h"

namespace phoneloc {
namespace {

// The sheet as rows of cells joined by '|', each row as far as its last
// column of the sheet.
std::vector<std::string> Rows(const SheetData& s) {
  std::vector<std::string> out;
  for (std::size_t r = 1; r <= s.RowCount(); ++r) {
    std::string line;
    for (std::size_t c = 1; c <= s.ColumnCount(); ++c) {
      if (c > 1) line += '|';
      line += s.Cell(r, c);
    }
    out.push_back(line);
  }
  return out;
}

std::string Utf16(std::string_view utf8, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp = NextCodePoint(utf8, i);
    auto unit = [&](char16_t u) {
      const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
      out += bigEndian ? hi : lo;
      out += bigEndian ? lo : hi;
    };
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(static_cast<char16_t>(0xD800 + (cp >> 10)));
      unit(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      unit(static_cast<char16_t>(cp));
    }
  }
  return out;
}

const char kTable[] = "姓名,手机,备注\r\n张三,13800138000,老客户\r\n李四,13912345678,\r\n";
const std::vector<std::string> kTableRows = {"姓名|手机|备注", "张三|13800138000|老客户", "李四|13912345678|"};

TEST(CsvReaderTest, EveryEncodingOfTheListsGivesTheSameTable) {
  const std::string utf8 = kTable;
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"UTF-8", utf8},
      {"UTF-8 with BOM", "\xEF\xBB\xBF" + utf8},
      {"GBK", Utf8ToGbk(utf8)},
      {"UTF-16LE with BOM", Utf16(utf8, false)},
      {"UTF-16BE with BOM", Utf16(utf8, true)},
  };
  for (const Case& c : cases) EXPECT_EQ(Rows(ReadCsvBytes(c.bytes)), kTableRows) << c.name;
}

TEST(CsvReaderTest, ShortGbkThatIsValidUtf8ByAccidentIsGbk) {
  // "中" in GBK (D6 D0) is, by accident, U+0590 in UTF-8, yet no Chinese
  // text holds that: GBK is meant.
  EXPECT_EQ(Rows(ReadCsvBytes(Utf8ToGbk("a,b\n13800138000,中\n"))),
            (std::vector<std::string>{"a|b", "13800138000|中"}));
}

TEST(CsvReaderTest, FieldsAndRecordsAsRfc4180AndTheSpreadsheetsReadThem) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> rows;
  } cases[] = {
      {"quoted separator", "手机,地址\n13800138000,\"北京,朝阳\"\n", {"手机|地址", "13800138000|北京,朝阳"}},
      {"quoted line breaks", "手机,备注\n1,\"第一行\r\n第二行\"\n2,x\n", {"手机|备注", "1|第一行\r\n第二行", "2|x"}},
      {"doubled quotes", "a,b\n\"他说\"\"好\"\"\",\"\"\"\"\n", {"a|b", "他说\"好\"|\""}},
      {"empty quoted field", "a,\"\",c\n", {"a||c"}},
      {"quote inside an unquoted field is text", "a,5\"3,c\n", {"a|5\"3|c"}},
      {"text after a closing quote joins the field", "\"ab\"cd,e\n", {"abcd|e"}},
      {"quote never closed takes the rest", "a,\"bc\nd", {"a|bc\nd"}},
      {"no line break at the end", "a,b\n1,2", {"a|b", "1|2"}},
      {"CRLF, LF and a lone CR", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"empty lines inside stay rows, at the end they go", "手机\n1\n\n\n2\n\n\n", {"手机", "1", "", "", "2"}},
      {"blanks are kept", " 手机 , x \n", {" 手机 | x "}},
      {"short rows are filled", "a,b,c\n1\n", {"a|b|c", "1||"}},
      {"tab separated", "姓名\t手机\n王,五\t13800138000\n", {"姓名|手机", "王,五|13800138000"}},
      {"semicolon separated", "姓名;手机\n王;13800138000\n", {"姓名|手机", "王|13800138000"}},
      {"comma wins over tab and semicolon", "a,b;c\td\n", {"a|b;c\td"}},
      {"separator inside quotes of the header does not count", "\"a;b\"\tc\n", {"a;b|c"}},
      {"one column", "手机\n13800138000\n", {"手机", "13800138000"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Rows(ReadCsvText(c.text)), c.rows) << c.name;
}

TEST(CsvReaderTest, WhatIsNoTableIsRefusedInChinese) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"empty", "", "文件是空的"},
      {"only a BOM", "\xEF\xBB\xBF", "文件是空的"},
      {"binary", std::string("PNG\0\0\x01\x02", 7), "不是文本文件"},
      {"UTF-16 without its BOM", std::string("a\0,\0b\0", 6), "不是文本文件"},
  };
  for (const Case& c : cases) {
    try {
      ReadCsvBytes(c.bytes);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const WorkbookError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.name << ": " << e.what();
      EXPECT_FALSE(e.Detail().empty()) << c.name;
    }
  }
}

TEST(CsvReaderTest, FilesAreReadOrSayWhyNot) {
  test::TempDir dir;
  test::WriteFile(dir.path() / "list.csv", "\xEF\xBB\xBF" + std::string(kTable));
  EXPECT_EQ(Rows(ReadCsv(dir.path() / "list.csv")), kTableRows);
  try {
    ReadCsv(dir.path() / "missing.csv");
    ADD_FAILURE() << "a missing file was read";
  } catch (const WorkbookError& e) {
    EXPECT_NE(std::string(e.what()).find("文件不存在"), std::string::npos) << e.what();
  }
}

TEST(CsvReaderTest, LongCellsAreCutLikeAWorkbooksAndManyRowsKept) {
  std::string text = "手机,备注\n";
  text += "1,\"" + std::string(SheetData::kMaxCellBytes + 10, 'x') + "\"\n";
  for (int i = 0; i < 100000; ++i) text += std::to_string(13800000000LL + i) + ",\n";
  const SheetData s = ReadCsvText(text);
  EXPECT_EQ(s.Cell(2, 2).size(), SheetData::kMaxCellBytes);
  EXPECT_EQ(s.RowCount(), 100002u);
  EXPECT_EQ(s.ColumnCount(), 2u);
  EXPECT_EQ(s.Cell(100002, 1), "13800099999");
}

TEST(CsvReaderTest, TextIsATableWhenItsFirstRecordHasColumns) {
  struct Case {
    const char* text;
    bool table;
  } cases[] = {
      {"手机\n13800138000\n", true},         {"姓名,手机\n王,1\n", true}, {"a\tb\n", true},           {"a;b\n", true},
      {"13800138000\n13912345678\n", false}, {"\"a,b\"\n", false},        {"手机号码\n138\n", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(LooksLikeCsvTable(c.text), c.table) << c.text;
}

TEST(ContentKindTest, WorkbooksAreToldByTheirFirstBytes) {
  using namespace std::string_view_literals;
  struct Case {
    std::string_view head;
    ContentKind kind;
  } cases[] = {
      {"PK\x03\x04\x14\x00\x06\x00"sv, ContentKind::Xlsx},
      {"PK\x05\x06\x00\x00"sv, ContentKind::Xlsx},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv, ContentKind::Xls},
      {"\x09\x00\x04\x00\x02\x00\x10\x00"sv, ContentKind::Xls},
      {"\x09\x04\x06\x00\x00\x00\x10\x00"sv, ContentKind::Xls},
      {"\t手机\n"sv, ContentKind::Text},
      {"手机,姓名\n"sv, ContentKind::Text},
      {"PK"sv, ContentKind::Text},
      {""sv, ContentKind::Text},
  };
  for (const Case& c : cases) EXPECT_EQ(KindOfContent(c.head), c.kind) << c.head;
}

}  // namespace
}  // namespace phoneloc
