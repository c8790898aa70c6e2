#pragma once
// What the export writers share. Only the writers in this folder use it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/AtomicFile.h"
#include "core/base/Codec.h"
#include "core/export/ExportSource.h"

namespace phoneloc::exporting {

// Hands the output to the file in large pieces: a million rows then cost
// one buffer instead of a second copy of the whole file in memory.
class OutBuffer {
 public:
  explicit OutBuffer(AtomicFile& file) : file_(file) { buf_.reserve(kChunk + kChunk / 4); }
  void Put(std::string_view s) {
    buf_.append(s);
    MaybeFlush();
  }
  void Put(char c) {
    buf_.push_back(c);
    MaybeFlush();
  }
  void Blanks(std::size_t n) {
    buf_.append(n, ' ');
    MaybeFlush();
  }
  // For writers that append piece by piece; they call MaybeFlush after.
  std::string& Text() { return buf_; }
  void MaybeFlush() {
    if (buf_.size() >= kChunk) Flush();
  }
  void Flush();
  // Bytes put so far, flushed or not.
  std::uint64_t Offset() const { return flushed_ + buf_.size(); }

 private:
  static constexpr std::size_t kChunk = std::size_t{1} << 20;
  AtomicFile& file_;
  std::string buf_;
  std::uint64_t flushed_ = 0;
};

// The lines of a text export as its encoding wants them (see
// TextFileEncoding; standard is the format's own, with or without a BOM).
class LineEncoder {
 public:
  LineEncoder(bool gbk, bool bom) : gbk_(gbk), bom_(bom), gb18030_(gbk ? "GB18030" : "UTF-8", "UTF-8") {}
  // The BOM, if any; before the first line.
  void Start(OutBuffer& out) {
    if (bom_) out.Put("\xEF\xBB\xBF");
  }
  // One line or more in UTF-8.
  void Put(OutBuffer& out, std::string_view utf8) {
    // Every character has a code in GB18030, so nothing is replaced.
    if (gbk_ && !IsAscii(utf8)) gb18030_.Append(out.Text(), utf8, "?");
    else out.Text().append(utf8);
    out.MaybeFlush();
  }

 private:
  bool gbk_, bom_;
  TextConverter gb18030_;
};

// The writers decode and encode with the codec of the base folder.
using phoneloc::AppendUtf8;
using phoneloc::NextCodePoint;

// XML 1.0 has no way to carry most C0 controls, U+FFFE and U+FFFF, not even
// as references.
inline bool XmlAllows(char32_t cp) {
  if (cp < 0x20) return cp == 0x09 || cp == 0x0A || cp == 0x0D;
  return cp != 0xFFFE && cp != 0xFFFF;
}

// Escaped for XML or HTML text, or for a double-quoted attribute value when
// attribute is set. A parser turns a raw CR into LF, and in attributes also
// TAB and LF into blanks, so those go as character references to come back
// unchanged. Characters XmlAllows refuses are left out.
void AppendXmlEscaped(std::string& out, std::string_view text, bool attribute);

// The longest head of the text that takes at most maxUnits UTF-16 units,
// the measure of the spreadsheets' 32,767-character cell limit.
std::string_view CutUtf16Units(std::string_view text, std::size_t maxUnits);
inline constexpr std::size_t kSheetCellMaxUnits = 32767;

// The widest text of each column in positions (see Positions), captions
// included; with the bytes of all cell texts added to *cellBytes if given.
std::vector<std::size_t> ColumnPositions(const ExportSource& source, std::uint64_t* cellBytes = nullptr);

// A spreadsheet column width, in characters, that shows a text of the given
// positions: a little room on top, but one very long cell must not make a
// column wider than the screen.
double SheetColumnChars(std::size_t positions);

// Two names are one sheet's to Excel (and one file's to a file system that
// ignores letter case) when their keys are equal: every letter compared
// without its case, σ, ς and Σ alike, ａ and Ａ, ß and SS.
std::string CaselessKey(std::string_view name);

// How a workbook writes a cell of a kind other than text: its value, and
// the format a date needs to show as it did. Dates go in Excel's 1900
// system whatever the workbook they came from used.
enum class ValueFormat { General, Date, DateTime, Time };
struct CellValue {
  double value = 0;
  ValueFormat format = ValueFormat::General;
};
// False when the cell is text, or its text is not what the readers show
// for a number or a date (see CellKind); it is then written as text.
bool TypedValue(CellKind kind, std::string_view text, CellValue& out);

// A sheet of a workbook being written: rows [first, last) of a source.
struct SheetPart {
  std::string name;
  const ExportSource* source;
  std::size_t first, last;
};
// The data rows of one source on as many sheets as dataRowsPerSheet needs
// (Sheet1, Sheet2, ...); an empty result still has one sheet with the
// captions. maxRows is the format's limit per sheet; beyond it, or at 0,
// std::invalid_argument.
std::vector<SheetPart> SheetsOf(const ExportSource& source, std::size_t dataRowsPerSheet, std::size_t maxRows);
// Named sheets of whole sources; a sheet without source or name, one over
// maxRows, two names with one CaselessKey, or no sheet at all is
// std::invalid_argument.
std::vector<SheetPart> SheetsOf(std::span<const ExportSheet> sheets, std::size_t maxRows);

}  // namespace phoneloc::exporting
