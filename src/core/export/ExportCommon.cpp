#include "core/base/Codec.h"
#include "core/export/ExportCommon.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <unordered_set>

#include "core/base/Text.h"

namespace phoneloc::exporting {

namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian).
long long DaysFromCivil(int y, int m, int d) {
  using namespace std::chrono;
  return sys_days(year(y) / month(static_cast<unsigned>(m)) / day(static_cast<unsigned>(d))).time_since_epoch().count();
}

// Fixed-width digits at the front of s, moving past them.
bool Digits(std::string_view& s, std::size_t n, int& v) {
  if (s.size() < n) return false;
  v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    v = v * 10 + (s[i] - '0');
  }
  s.remove_prefix(n);
  return true;
}

bool Separator(std::string_view& s, char c) {
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

// "hh:mm:ss" as a fraction of a day.
bool TimeOfDay(std::string_view s, double& out) {
  int h, m, sec;
  if (!Digits(s, 2, h) || !Separator(s, ':') || !Digits(s, 2, m) || !Separator(s, ':') || !Digits(s, 2, sec) ||
      !s.empty() || h > 23 || m > 59 || sec > 59)
    return false;
  out = (h * 3600 + m * 60 + sec) / 86400.0;
  return true;
}

// "yyyy-mm-dd" as an Excel serial: Excel counts 1900-02-29, a day that never
// was, so every date before it is one less than the days since 1899-12-30.
bool DateSerial(std::string_view s, double& out) {
  int y, m, d;
  if (!Digits(s, 4, y) || !Separator(s, '-') || !Digits(s, 2, m) || !Separator(s, '-') || !Digits(s, 2, d) ||
      !s.empty() || y < 1900 || m < 1 || m > 12 || d < 1 || d > 31)
    return false;
  if (y == 1900 && m == 2 && d == 29) {
    out = 60;
    return true;
  }
  long long serial = DaysFromCivil(y, m, d) - DaysFromCivil(1899, 12, 30);
  if (serial < 61) --serial;
  out = static_cast<double>(serial);
  return serial >= 1;
}

}  // namespace

bool TypedValue(CellKind kind, std::string_view text, CellValue& out) {
  if (kind == CellKind::Number) {
    out.format = ValueFormat::General;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out.value);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out.value);
  }
  if (kind != CellKind::Date) return false;
  if (text.size() == 8) {
    out.format = ValueFormat::Time;
    return TimeOfDay(text, out.value);
  }
  if (text.size() == 10) {
    out.format = ValueFormat::Date;
    return DateSerial(text, out.value);
  }
  double time = 0;
  if (text.size() != 19 || text[10] != ' ' || !DateSerial(text.substr(0, 10), out.value) ||
      !TimeOfDay(text.substr(11), time))
    return false;
  out.value += time;
  out.format = ValueFormat::DateTime;
  return true;
}

void OutBuffer::Flush() {
  if (buf_.empty()) return;
  file_.Write(buf_);
  flushed_ += buf_.size();
  buf_.clear();
}

namespace {
// Plain ASCII needs neither escaping nor checking, and it is most of the
// data, so it is copied in runs.
template <class Special>
void Transform(std::string& out, std::string_view text, Special special) {
  std::size_t run = 0, i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x80 && c != '&' && c != '<' && c != '>' && c != '"') {
      ++i;
      continue;
    }
    out.append(text.substr(run, i - run));
    const char32_t cp = NextCodePoint(text, i);
    special(cp);
    run = i;
  }
  out.append(text.substr(run));
}
}  // namespace

void AppendXmlEscaped(std::string& out, std::string_view text, bool attribute) {
  Transform(out, text, [&](char32_t cp) {
    switch (cp) {
      case '&': out += "&amp;"; return;
      case '<': out += "&lt;"; return;
      case '>': out += "&gt;"; return;
      case '"': out += "&quot;"; return;
      case '\r': out += "&#13;"; return;
      case '\t':
        if (attribute) out += "&#9;";
        else out.push_back('\t');
        return;
      case '\n':
        if (attribute) out += "&#10;";
        else out.push_back('\n');
        return;
      default:
        if (XmlAllows(cp)) AppendUtf8(out, cp);
    }
  });
}

std::string_view CutUtf16Units(std::string_view text, std::size_t maxUnits) {
  // Every UTF-16 unit takes at least one UTF-8 byte.
  if (text.size() <= maxUnits) return text;
  std::size_t units = 0, i = 0;
  while (i < text.size()) {
    std::size_t next = i;
    const std::size_t need = NextCodePoint(text, next) >= 0x10000 ? 2 : 1;
    if (units + need > maxUnits) break;
    units += need;
    i = next;
  }
  return text.substr(0, i);
}

std::vector<std::size_t> ColumnPositions(const ExportSource& source, std::uint64_t* cellBytes) {
  const std::size_t cols = source.ColumnCount(), rows = source.RowCount();
  std::vector<std::size_t> widths(cols);
  for (std::size_t c = 0; c < cols; ++c) widths[c] = Positions(source.Caption(c));
  std::uint64_t bytes = 0;
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < cols; ++c) {
      const std::string_view v = source.Cell(r, c);
      bytes += v.size();
      // Positions are at most twice the bytes; most cells are narrower than
      // the column and need no count.
      if (v.size() * 2 > widths[c]) widths[c] = std::max(widths[c], Positions(v));
    }
  if (cellBytes) *cellBytes += bytes;
  return widths;
}

double SheetColumnChars(std::size_t positions) {
  return static_cast<double>(std::clamp<std::size_t>(positions + 2, 4, 60));
}

std::string CaselessKey(std::string_view name) {
  bool ascii = true;
  for (char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  std::string key;
  if (ascii) {
    key.assign(name);
    for (char& c : key)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return key;
  }
  // Capitals first: letters whose capitals meet but whose folded forms do
  // not (the dotless ı and i) are one letter to a comparison by capitals.
  icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())))
      .toUpper(icu::Locale::getRoot())
      .foldCase()
      .toUTF8String(key);
  return key;
}

std::vector<SheetPart> SheetsOf(const ExportSource& source, std::size_t dataRowsPerSheet, std::size_t maxRows) {
  if (dataRowsPerSheet == 0 || dataRowsPerSheet > maxRows) throw std::invalid_argument("rows per sheet out of range");
  const std::size_t rows = source.RowCount();
  const std::size_t sheets = rows == 0 ? 1 : (rows + dataRowsPerSheet - 1) / dataRowsPerSheet;
  std::vector<SheetPart> parts;
  for (std::size_t s = 0; s < sheets; ++s)
    parts.push_back({"Sheet" + std::to_string(s + 1), &source, s * dataRowsPerSheet,
                     std::min(rows, s * dataRowsPerSheet + dataRowsPerSheet)});
  return parts;
}

std::vector<SheetPart> SheetsOf(std::span<const ExportSheet> sheets, std::size_t maxRows) {
  std::vector<SheetPart> parts;
  std::unordered_set<std::string> keys;
  for (const ExportSheet& s : sheets) {
    if (!s.source || s.name.empty() || s.source->RowCount() > maxRows)
      throw std::invalid_argument("a sheet without rows, without a name or with more rows than a sheet holds");
    // Excel finds a workbook with two sheets of one name damaged.
    if (!keys.insert(CaselessKey(s.name)).second) throw std::invalid_argument("two sheets of one name");
    parts.push_back({s.name, s.source, 0, s.source->RowCount()});
  }
  if (parts.empty()) throw std::invalid_argument("a workbook needs a sheet");
  return parts;
}

}  // namespace phoneloc::exporting
