#include "core/export/CsvWriter.h"

#include "core/base/Text.h"
#include "core/export/ExportCommon.h"

namespace phoneloc {

namespace {
// "-5", "+3.5" and "-2E+20" (as the workbook readers write large and tiny
// numbers) are numbers, and stay as they are.
bool IsPlainNumber(std::string_view s) {
  std::size_t i = 0;
  bool digit = false;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) digit = true;
  if (i < s.size() && s[i] == '.')
    for (++i; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) digit = true;
  if (!digit) return false;
  if (i < s.size() && (s[i] == 'E' || s[i] == 'e')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t exponent = i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
    if (i == exponent) return false;
  }
  return i == s.size();
}

bool LooksLikeFormula(std::string_view v) {
  if (v.empty()) return false;
  switch (v[0]) {
    case '=':
    case '@':
    case '\t':
    case '\r':
      return true;
    case '+':
    case '-':
      // A sign alone is a text; a sign before a number, a number.
      return v.size() > 1 && !IsPlainNumber(v.substr(1));
    default:
      return false;
  }
}

void PutField(std::string& out, std::string_view v) {
  // A spreadsheet opening the file would run it as a formula; the
  // apostrophe makes it a text there, shown with the apostrophe.
  std::string inert;
  if (LooksLikeFormula(v)) {
    inert.reserve(v.size() + 1);
    inert.push_back('\'');
    inert.append(v);
    v = inert;
  }
  AppendCsvField(out, v);
}
}  // namespace

void WriteCsv(const ExportSource& source, const std::filesystem::path& file, TextFileEncoding encoding) {
  const std::size_t cols = source.ColumnCount(), rows = source.RowCount();
  AtomicFile f(file);
  exporting::OutBuffer out(f);
  const bool gbk = encoding == TextFileEncoding::Gbk;
  exporting::LineEncoder encoder(gbk, !gbk);
  encoder.Start(out);
  std::string buf;
  for (std::size_t r = 0; r <= rows; ++r) {
    buf.clear();
    for (std::size_t c = 0; c < cols; ++c) {
      if (c > 0) buf.push_back(',');
      const std::string_view v = r == 0 ? source.Caption(c) : source.Cell(r - 1, c);
      // A lone empty field would make an empty line, which readers skip.
      if (cols == 1 && v.empty()) buf.append("\"\"");
      else PutField(buf, v);
    }
    buf.append("\r\n");
    encoder.Put(out, buf);
  }
  out.Flush();
  f.Commit();
}

}  // namespace phoneloc
