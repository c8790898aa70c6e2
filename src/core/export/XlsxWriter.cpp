#include "core/export/XlsxWriter.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/Os.h"
#include "core/export/ExportCommon.h"

namespace phoneloc {

namespace {
struct WorkbookFree {
  void operator()(lxw_workbook* wb) const { lxw_workbook_free(wb); }
};

[[noreturn]] void Fail(const std::filesystem::path& file, const char* what, lxw_error e) {
  throw std::runtime_error("Cannot write " + file.string() + ": " + what + " (" + lxw_strerror(e) + ")");
}

// The zip format needs its 64-bit extension past 4 GiB of one member; a
// sheet's XML takes roughly the text plus 60 bytes a cell. Without need it
// stays off, for older readers.
bool NeedsZip64(std::uint64_t cellBytes, std::size_t rows, std::size_t cols) {
  return cellBytes + std::uint64_t{60} * rows * cols > (std::uint64_t{3} << 30);
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Excel reads "_xHHHH_" in a text as the character HHHH; the library writes
// control characters that way, but leaves such text that is already in a
// cell alone, so its "_" goes as "_x005F_". Malformed UTF-8 becomes U+FFFD,
// and U+FFFE and U+FFFF, which XML cannot carry at all, are left out.
void PrepareText(std::string_view v, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < v.size();) {
    const auto c = static_cast<unsigned char>(v[i]);
    if (c == '_' && v.size() - i >= 7 && v[i + 1] == 'x' && IsHex(v[i + 2]) && IsHex(v[i + 3]) && IsHex(v[i + 4]) &&
        IsHex(v[i + 5]) && v[i + 6] == '_') {
      out += "_x005F_";
      ++i;
    } else if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
    } else {
      const std::size_t start = i;
      const char32_t cp = exporting::NextCodePoint(v, i);
      if (cp == 0xFFFE || cp == 0xFFFF) continue;
      if (cp == 0xFFFD) exporting::AppendUtf8(out, cp);  // the sequence may be malformed
      else out.append(v.substr(start, i - start));
    }
  }
}

}  // namespace

namespace {

// One sheet: the rows first to last of a source.
struct SheetPart {
  std::string name;
  const ExportSource* source;
  std::size_t first, last;
};

void WriteParts(const std::vector<SheetPart>& parts, const std::filesystem::path& file) {
  // Widths and sizes once per source, over all its rows: the sheets a long
  // result continues on look like the first.
  std::vector<std::pair<const ExportSource*, std::vector<std::size_t>>> widthsOf;
  std::uint64_t cellBytes = 0;
  std::size_t cells = 0, maxRows = 0;
  for (const SheetPart& p : parts) {
    const std::size_t cols = p.source->ColumnCount();
    if (cols > LXW_COL_MAX)
      throw std::runtime_error("An .xlsx sheet holds at most " + std::to_string(LXW_COL_MAX) + " columns");
    maxRows = std::max(maxRows, p.source->RowCount());
    cells = std::max(cells, cols);
    bool known = false;
    for (const auto& [source, widths] : widthsOf) known |= source == p.source;
    if (!known) widthsOf.emplace_back(p.source, exporting::ColumnPositions(*p.source, &cellBytes));
  }

  AtomicFile f(file);
  // The library writes the file by its name and keeps its scratch files in
  // the target folder too: the system's temporary folder may be a small
  // RAM disk, too small for a million rows.
  f.CloseFd();
  std::filesystem::path folder = f.TempPath().parent_path();
  if (folder.empty()) folder = ".";
  std::string tmpdir = folder.string();
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = tmpdir.data();
  options.use_zip64 = NeedsZip64(cellBytes, maxRows, cells) ? LXW_TRUE : LXW_FALSE;
  std::unique_ptr<lxw_workbook, WorkbookFree> wb(workbook_new_opt(f.TempPath().c_str(), &options));
  if (!wb) throw std::runtime_error("Cannot write " + file.string() + ": out of memory");
  lxw_format* bold = workbook_add_format(wb.get());
  if (!bold) throw std::runtime_error("Cannot write " + file.string() + ": out of memory");
  format_set_bold(bold);

  std::string text;
  auto put = [&](lxw_worksheet* ws, lxw_row_t row, std::size_t col, std::string_view v, lxw_format* fmt) {
    if (v.empty()) return;
    PrepareText(exporting::CutUtf16Units(v, exporting::kSheetCellMaxUnits), text);
    if (text.empty()) return;
    const lxw_error e = worksheet_write_string(ws, row, static_cast<lxw_col_t>(col), text.c_str(), fmt);
    if (e != LXW_NO_ERROR) Fail(file, "cell", e);
  };

  for (const SheetPart& p : parts) {
    const ExportSource& source = *p.source;
    const std::size_t cols = source.ColumnCount();
    const std::vector<std::size_t>* widths = nullptr;
    for (const auto& [s, w] : widthsOf)
      if (s == p.source) widths = &w;
    lxw_worksheet* ws = workbook_add_worksheet(wb.get(), p.name.c_str());
    if (!ws) throw std::runtime_error("Cannot write " + file.string() + ": cannot add " + p.name);
    for (std::size_t c = 0; c < cols; ++c)
      worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                           exporting::SheetColumnChars((*widths)[c]), nullptr);
    for (std::size_t c = 0; c < cols; ++c) put(ws, 0, c, source.Caption(c), bold);
    for (std::size_t r = p.first; r < p.last; ++r) {
      const auto row = static_cast<lxw_row_t>(r - p.first + 1);
      for (std::size_t c = 0; c < cols; ++c) put(ws, row, c, source.Cell(r, c), nullptr);
    }
  }
  const lxw_error e = workbook_close(wb.release());
  if (e != LXW_NO_ERROR) Fail(file, "closing the workbook", e);
  os::SyncFile(f.TempPath());
  f.Commit();
}

}  // namespace

void WriteXlsx(const ExportSource& source, const std::filesystem::path& file,
               std::size_t dataRowsPerSheet) {
  if (dataRowsPerSheet == 0 || dataRowsPerSheet > kXlsxDataRowsPerSheet)
    throw std::invalid_argument("rows per sheet out of range");
  const std::size_t rows = source.RowCount();
  std::vector<SheetPart> parts;
  const std::size_t sheets = exporting::SheetCount(rows, dataRowsPerSheet);
  for (std::size_t s = 0; s < sheets; ++s)
    parts.push_back({exporting::SheetName(s), &source, s * dataRowsPerSheet,
                     std::min(rows, s * dataRowsPerSheet + dataRowsPerSheet)});
  WriteParts(parts, file);
}

void WriteXlsxSheets(std::span<const ExportSheet> sheets, const std::filesystem::path& file) {
  std::vector<SheetPart> parts;
  for (const ExportSheet& s : sheets) {
    if (!s.source || s.name.empty() || s.source->RowCount() > kXlsxDataRowsPerSheet)
      throw std::invalid_argument("a sheet without rows, without a name or with more rows than a sheet holds");
    parts.push_back({s.name, s.source, 0, s.source->RowCount()});
  }
  if (parts.empty()) throw std::invalid_argument("a workbook needs a sheet");
  WriteParts(parts, file);
}

}  // namespace phoneloc
