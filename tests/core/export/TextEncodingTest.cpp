// The .txt and .csv exports in the encodings the export dialog offers, and
// the number column with its middle hidden.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/Codec.h"
#include "core/export/Export.h"
#include "core/export/NumberMask.h"
#include "support/TempDir.h"

namespace phoneloc {
namespace {

namespace fs = std::filesystem;
using Row = std::vector<std::string>;

class Rows : public ExportSource {
 public:
  Rows(Row captions, std::vector<Row> rows) : captions_(std::move(captions)), rows_(std::move(rows)) {}
  std::size_t ColumnCount() const override { return captions_.size(); }
  std::string_view Caption(std::size_t col) const override { return captions_[col]; }
  std::size_t RowCount() const override { return rows_.size(); }
  std::string_view Cell(std::size_t row, std::size_t col) const override { return rows_[row][col]; }

 private:
  Row captions_;
  std::vector<Row> rows_;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t b = 0, e; b < text.size(); b = e + 2) {
    e = text.find("\r\n", b);
    if (e == std::string::npos) e = text.size();
    lines.push_back(text.substr(b, e - b));
  }
  return lines;
}

// Where the second and third columns begin in each line, in bytes of the
// line as stored: the columns line up in an editor that shows GBK.
std::vector<std::size_t> ColumnStarts(const std::string& line) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 2; i < line.size(); ++i)
    if (line[i - 1] == ' ' && line[i - 2] == ' ' && line[i] != ' ') starts.push_back(i);
  return starts;
}

const Rows kPlaces({"号码", "城市", "备注"}, {
                                                 {"13800138000", "北京", "ok"},
                                                 {"1", "乌鲁木齐", "é"},
                                                 {"0519-88888888", "常州", "x"},
                                             });

TEST(TxtEncodingTest, GbkColumnsLineUpByGbkBytes) {
  test::TempDir dir;
  ExportTo(kPlaces, dir / "t.txt", ExportFormat::Txt, ExportOptions{TextFileEncoding::Gbk});
  const std::string bytes = test::ReadFile(dir / "t.txt");
  EXPECT_FALSE(IsValidUtf8(bytes)) << "not GBK: " << bytes;
  const std::vector<std::string> lines = Lines(bytes);
  ASSERT_EQ(lines.size(), 4u);
  for (const std::string& line : lines) EXPECT_EQ(ColumnStarts(line), (std::vector<std::size_t>{15, 25})) << line;
  // Decoded, it is the UTF-8 export to the byte.
  ExportTo(kPlaces, dir / "u.txt", ExportFormat::Txt);
  EXPECT_EQ(GbkToUtf8(bytes), test::ReadFile(dir / "u.txt"));
}

TEST(TxtEncodingTest, CharactersGbkLacksGoInGb18030) {
  test::TempDir dir;
  const Rows src({"名"}, {{"\xF0\xA0\x80\x80"}, {"\xE2\x82\xAC"}});  // U+20000, the euro sign
  ExportTo(src, dir / "t.txt", ExportFormat::Txt, ExportOptions{TextFileEncoding::Gbk});
  const std::string bytes = test::ReadFile(dir / "t.txt");
  EXPECT_EQ(bytes.find('?'), std::string::npos);
  ExportTo(src, dir / "u.txt", ExportFormat::Txt);
  EXPECT_EQ(GbkToUtf8(bytes), test::ReadFile(dir / "u.txt"));
}

// The BOM comes first, the rest is the UTF-8 export; Standard is what
// every export wrote before it had a choice.
TEST(TxtEncodingTest, EncodingsOfTextAndCsv) {
  test::TempDir dir;
  struct Case {
    ExportFormat format;
    TextFileEncoding encoding;
    const char* head;  // before the UTF-8 text ("" for GBK, checked above)
  };
  const std::string bom = "\xEF\xBB\xBF";
  for (const Case& c : {Case{ExportFormat::Txt, TextFileEncoding::Standard, ""},
                        Case{ExportFormat::Txt, TextFileEncoding::Utf8Bom, "\xEF\xBB\xBF"},
                        Case{ExportFormat::Csv, TextFileEncoding::Standard, "\xEF\xBB\xBF"},
                        Case{ExportFormat::Csv, TextFileEncoding::Utf8Bom, "\xEF\xBB\xBF"},
                        Case{ExportFormat::Csv, TextFileEncoding::Gbk, ""}}) {
    const fs::path file = dir / "out";
    ExportTo(kPlaces, file, c.format, ExportOptions{c.encoding});
    std::string bytes = test::ReadFile(file);
    SCOPED_TRACE(bytes);
    ASSERT_TRUE(bytes.starts_with(c.head));
    bytes.erase(0, std::string_view(c.head).size());
    if (c.encoding == TextFileEncoding::Gbk) {
      EXPECT_FALSE(IsValidUtf8(bytes));
      bytes = GbkToUtf8(bytes);
    }
    EXPECT_NE(bytes.find("乌鲁木齐"), std::string::npos);
    EXPECT_FALSE(bytes.starts_with(bom));
  }
}

TEST(NumberMaskTest, HidesFourDigitsOfTheNumberAsWritten) {
  struct Case {
    const char* in;
    const char* out;
  };
  for (const Case& c : {
           Case{"13800138000", "138****8000"}, Case{"138 0013 8000", "138 **** 8000"},
           Case{"+86 138-0013-8000", "+86 138-****-8000"}, Case{"8613800138000", "86138****8000"},
           Case{"17951 13800138000", "17951 138****8000"}, Case{"１３８００１３８０００", "１３８****８０００"},
           Case{"0519-88888888", "0519-****8888"},  // twelve digits: the middle four
           Case{"010-12345678", "010-****5678"},    // eleven, but not a mobile number
           Case{"95588", "****8"}, Case{"110", "***"}, Case{"", ""}, Case{"无号码", "无号码"},
           Case{"1380013800", "138****800"},  // ten digits: the middle four, one more kept at the end
       })
    EXPECT_EQ(MaskNumber(c.in), c.out) << c.in;
}

TEST(NumberMaskTest, OnlyTheNumberColumnChanges) {
  test::TempDir dir;
  const Rows src({"姓名", "手机", "备注"}, {{"王", "13800138000", "13900139000"}});
  ExportTo(MaskedSource(src, 1), dir / "t.csv", ExportFormat::Csv);
  EXPECT_EQ(test::ReadFile(dir / "t.csv"), "\xEF\xBB\xBF姓名,手机,备注\r\n王,138****8000,13900139000\r\n");
  // No number column: nothing hidden.
  ExportTo(MaskedSource(src, 3), dir / "u.csv", ExportFormat::Csv);
  EXPECT_EQ(test::ReadFile(dir / "u.csv"), "\xEF\xBB\xBF姓名,手机,备注\r\n王,13800138000,13900139000\r\n");
}

}  // namespace
}  // namespace phoneloc
