#include "core/workbook/CsvReader.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "core/base/Codec.h"
#include "core/base/Os.h"
#include "core/workbook/CellText.h"

namespace phoneloc {
namespace {

// The lists the program reads are limited to this size too; a table of a
// million numbers with a few columns takes some 50 MB.
constexpr std::uint64_t kMaxCsvBytes = 1ull << 30;

constexpr char kEmpty[] = "文件是空的，没有可处理的号码。";
constexpr char kBinary[] = "这不是文本文件（含有二进制数据），无法作为CSV文件读取。";

// The first record, up to its line break outside quotes; only so much of a
// file is looked at, a header is never longer.
std::string_view FirstRecord(std::string_view text) {
  text = text.substr(0, 65536);
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') quoted = !quoted;
    else if (!quoted && (c == '\n' || c == '\r')) return text.substr(0, i);
  }
  return text;
}

std::size_t CountOutsideQuotes(std::string_view record, char sep) {
  std::size_t n = 0;
  bool quoted = false;
  for (char c : record) {
    if (c == '"') quoted = !quoted;
    else if (!quoted && c == sep) ++n;
  }
  return n;
}

bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }

}  // namespace

char CsvSeparator(std::string_view utf8) {
  const std::string_view first = FirstRecord(utf8);
  for (char sep : {',', '\t', ';'})
    if (CountOutsideQuotes(first, sep) > 0) return sep;
  return ',';
}

bool LooksLikeCsvTable(std::string_view utf8) {
  const std::string_view first = FirstRecord(utf8);
  if (first == "手机") return true;
  for (char sep : {',', '\t', ';'})
    if (CountOutsideQuotes(first, sep) > 0) return true;
  return false;
}

SheetData ReadCsvText(std::string_view text) {
  const char sep = CsvSeparator(text);
  SheetBuilder sheet;
  // Room for the cells at once: a table of a million rows would otherwise
  // be copied as its cells grow, some twenty times. Every record is taken
  // to have the columns of the first; a cell takes at least two bytes.
  const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
  const std::size_t columns = CountOutsideQuotes(FirstRecord(text), sep) + 1;
  sheet.Reserve(std::min(lines * columns, text.size() / 2 + 1));
  std::string unquoted;  // a quoted field's text, its doubled quotes undone
  std::uint32_t row = 1, col = 1;
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end) {
    if (*p == '"') {
      // A quoted field runs to the quote that is not doubled. Text between
      // that quote and the next separator belongs to the field, as the
      // spreadsheets read it; a quote never closed takes the rest.
      unquoted.clear();
      ++p;
      for (;;) {
        const char* q = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
        if (!q) {
          unquoted.append(p, end);
          p = end;
          break;
        }
        unquoted.append(p, q);
        p = q + 1;
        if (p < end && *p == '"') {
          unquoted += '"';
          ++p;
          continue;
        }
        break;
      }
      const char* tail = p;
      while (p < end && *p != sep && !IsLineBreak(*p)) ++p;
      unquoted.append(tail, p);
      sheet.Set(row, col, unquoted);
    } else {
      const char* start = p;
      while (p < end && *p != sep && !IsLineBreak(*p)) ++p;
      if (p > start) sheet.Set(row, col, std::string_view(start, static_cast<std::size_t>(p - start)));
    }
    if (p == end) break;
    if (*p == sep) {
      ++p;
      ++col;
      continue;
    }
    // CRLF, LF and a lone CR (old Mac files) each end a record.
    if (*p == '\r' && p + 1 < end && p[1] == '\n') ++p;
    ++p;
    ++row;
    col = 1;
  }
  return sheet.Finish({}, cells::BaseColumnWidthPoints(8));
}

SheetData ReadCsvBytes(std::string_view bytes) {
  std::string text;
  try {
    text = DecodeText(bytes);
  } catch (const std::bad_alloc&) {
    throw WorkbookError("内存不足，无法读取文件", "out of memory");
  }
  if (text.empty()) throw WorkbookError(kEmpty, "the file is empty");
  // No text in the encodings tables come in holds a NUL: a file with one is
  // a program, a picture or a document of another kind (or UTF-16 without
  // its BOM).
  if (const std::size_t nul = text.find('\0'); nul != std::string::npos)
    throw WorkbookError(kBinary, "not a text file: a NUL character at offset " + std::to_string(nul));
  return ReadCsvText(text);
}

SheetData ReadCsv(const std::filesystem::path& file) {
  return ReadCsvBytes(cells::ReadWorkbookBytes(file, kMaxCsvBytes));
}

}  // namespace phoneloc
