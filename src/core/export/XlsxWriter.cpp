#include "core/export/XlsxWriter.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/base/Text.h"
#include "core/base/TextPool.h"
#include "core/export/Export.h"
#include "core/export/ExportCommon.h"
#include "core/export/XlsxTheme.h"
#include "core/export/ZipWriter.h"

namespace phoneloc {

namespace {

using exporting::ParallelDeflater;
using exporting::ZipWriter;

constexpr std::size_t kMaxCols = 16384;
constexpr char kXmlDecl[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr char kMainNs[] = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr char kRelNs[] = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr char kPkgRelNs[] = "http://schemas.openxmlformats.org/package/2006/relationships";

// The zip format needs its 64-bit extension past 4 GiB of one member; a
// sheet's XML takes roughly the text plus 60 bytes a cell. Without need it
// stays off, for older readers.
bool NeedsZip64(std::uint64_t cellBytes, std::size_t rows, std::size_t cols) {
  return cellBytes + std::uint64_t{60} * rows * cols > (std::uint64_t{3} << 30);
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

void AppendHex4(std::string& out, unsigned v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "_x";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(v >> shift) & 0xF]);
  out.push_back('_');
}

// A cell's text as the <t> element carries it. Excel reads "_xHHHH_" as the
// character HHHH: control characters (but TAB and LF) go that way, and such
// a text already in a cell has its "_" written as "_x005F_". Malformed UTF-8
// becomes U+FFFD; U+FFFE and U+FFFF, which XML cannot carry at all, are left
// out. Markup characters become entities.
void AppendCellText(std::string& out, std::string_view v) {
  std::size_t run = 0, i = 0;
  auto flush = [&] { out.append(v.data() + run, i - run); };
  while (i < v.size()) {
    const auto c = static_cast<unsigned char>(v[i]);
    if (c >= 0x20 && c < 0x80 && c != '&' && c != '<' && c != '>' && c != '_') {
      ++i;
      continue;
    }
    flush();
    if (c == '_') {
      if (v.size() - i >= 7 && v[i + 1] == 'x' && IsHex(v[i + 2]) && IsHex(v[i + 3]) && IsHex(v[i + 4]) &&
          IsHex(v[i + 5]) && v[i + 6] == '_')
        out += "_x005F";
      out.push_back('_');
      ++i;
    } else if (c == '&') {
      out += "&amp;", ++i;
    } else if (c == '<') {
      out += "&lt;", ++i;
    } else if (c == '>') {
      out += "&gt;", ++i;
    } else if (c < 0x20) {
      if (c == '\t' || c == '\n') out.push_back(static_cast<char>(c));
      else AppendHex4(out, c);
      ++i;
    } else {
      const std::size_t start = i;
      const char32_t cp = exporting::NextCodePoint(v, i);
      if (cp == 0xFFFD) exporting::AppendUtf8(out, cp);  // the sequence may be malformed
      else if (cp != 0xFFFE && cp != 0xFFFF) out.append(v.data() + start, i - start);
    }
    run = i;
  }
  flush();
}

// Whether the text holds "_xHHHH_" of its own, which AppendCellText escapes.
bool HasExcelEscape(std::string_view v) {
  for (std::size_t i = v.find('_'); i != std::string_view::npos && v.size() - i >= 7; i = v.find('_', i + 1))
    if (v[i + 1] == 'x' && IsHex(v[i + 2]) && IsHex(v[i + 3]) && IsHex(v[i + 4]) && IsHex(v[i + 5]) && v[i + 6] == '_')
      return true;
  return false;
}

// <t>text</t>, with xml:space="preserve" when the text begins or ends with
// white space that a reader would otherwise be free to drop.
void AppendT(std::string& out, std::string_view v) {
  const std::size_t tag = out.size();
  out += "<t>";
  const std::size_t start = out.size();
  AppendCellText(out, v);
  if (out.size() > start) {
    auto space = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\n'; };
    if (space(out[start]) || space(out.back())) out.insert(tag + 2, " xml:space=\"preserve\"");
  }
  out += "</t>";
}

void AppendUInt(std::string& out, std::uint64_t v) {
  char buf[24];
  char* p = buf + sizeof buf;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  out.append(p, static_cast<std::size_t>(buf + sizeof buf - p));
}

std::string ColumnName(std::size_t col) {
  std::string s;
  for (std::size_t n = col + 1; n > 0; n = (n - 1) / 26) s.push_back(static_cast<char>('A' + (n - 1) % 26));
  std::reverse(s.begin(), s.end());
  return s;
}

// Excel's stored width for a width in characters of the default font
// (Calibri 11: 7 pixels a digit, 5 of padding), as Excel itself and
// libxlsxwriter write it.
double StoredWidth(double chars) {
  const int pixels = static_cast<int>(chars * 7 + 0.5) + 5;
  return static_cast<int>(pixels / 7.0 * 256.0) / 256.0;
}

// Texts that repeat (the location columns: a few hundred places among a
// million rows) go to the shared string table once and are referenced by
// number; that makes the sheet less than half as long to write and to
// deflate. A column whose texts mostly do not repeat (the numbers) stops
// using the table after a sample, and the table has a ceiling, so a result
// of unique texts costs no more memory than before.
class SharedStrings {
 public:
  static constexpr std::uint32_t kNone = TextPool::kNone;
  explicit SharedStrings(std::size_t cols) : columns_(cols) {}

  // The index of the text, or kNone when column col keeps its texts inline.
  std::uint32_t Find(std::size_t col, std::string_view text) {
    Column& c = columns_[col];
    if (c.inlined) return kNone;
    ++c.cells;
    bool added = false;
    const std::uint32_t index = pool_.InternWithin(text, kMaxItems, kMaxBytes, &added);
    if (index == kNone) return kNone;
    if (added) {
      ++c.added;
      if (c.cells >= kSample && c.added * 2 > c.cells) c.inlined = true;  // mostly unique: stays inline
    }
    ++count_;
    return index;
  }

  bool Empty() const { return pool_.Size() == 0; }

  void Write(std::string& out) const {
    out += kXmlDecl;
    out += "<sst xmlns=\"";
    out += kMainNs;
    out += "\" count=\"";
    AppendUInt(out, count_);
    out += "\" uniqueCount=\"";
    AppendUInt(out, pool_.Size());
    out += "\">";
    for (std::size_t i = 0; i < pool_.Size(); ++i) {
      out += "<si>";
      AppendT(out, pool_.At(i));
      out += "</si>";
    }
    out += "</sst>";
  }

 private:
  static constexpr std::size_t kSample = 4096;
  static constexpr std::size_t kMaxItems = std::size_t{1} << 20;
  static constexpr std::size_t kMaxBytes = std::size_t{64} << 20;
  struct Column {
    std::uint64_t cells = 0, added = 0;
    bool inlined = false;
  };
  std::vector<Column> columns_;
  TextPool pool_;
  std::uint64_t count_ = 0;
};

// What the first pass learns of a sheet: the corners of the cells that
// have text (the sheet's dimension), captions included.
struct Extent {
  std::size_t minRow = SIZE_MAX, maxRow = 0, minCol = SIZE_MAX, maxCol = 0;
  void Add(std::size_t row, std::size_t col) {
    minRow = std::min(minRow, row), maxRow = std::max(maxRow, row);
    minCol = std::min(minCol, col), maxCol = std::max(maxCol, col);
  }
};

std::string Cell(std::size_t row, std::size_t col) { return ColumnName(col) + std::to_string(row + 1); }

std::string UtcNow() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

void AppendSheetStart(std::string& out, const Extent& extent, bool first, const std::vector<double>& widths) {
  out += kXmlDecl;
  out += "<worksheet xmlns=\"";
  out += kMainNs;
  out += "\" xmlns:r=\"";
  out += kRelNs;
  out += "\"><dimension ref=\"";
  if (extent.minRow == SIZE_MAX) {
    out += "A1";
  } else {
    out += Cell(extent.minRow, extent.minCol);
    if (extent.minRow != extent.maxRow || extent.minCol != extent.maxCol) {
      out += ':';
      out += Cell(extent.maxRow, extent.maxCol);
    }
  }
  out += "\"/><sheetViews><sheetView ";
  if (first) out += "tabSelected=\"1\" ";
  out += "workbookViewId=\"0\"/></sheetViews><sheetFormatPr defaultRowHeight=\"15\"/>";
  if (!widths.empty()) {
    out += "<cols>";
    char buf[64];
    for (std::size_t c = 0; c < widths.size(); ++c) {
      std::snprintf(buf, sizeof buf, "%.15g", StoredWidth(widths[c]));
      out += "<col min=\"" + std::to_string(c + 1) + "\" max=\"" + std::to_string(c + 1) + "\" width=\"" + buf +
             "\" customWidth=\"1\"/>";
    }
    out += "</cols>";
  }
  out += "<sheetData>";
}

constexpr char kSheetEnd[] =
    "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
    "footer=\"0.3\"/></worksheet>";

constexpr char kStyles[] =
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><fonts count="2"><font><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font><font><b/><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font></fonts><fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/><xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/></cellXfs><cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles><dxfs count="0"/><tableStyles count="0" defaultTableStyle="TableStyleMedium9" defaultPivotStyle="PivotStyleLight16"/></styleSheet>)";

// With numbers and dates among the cells: the date formats as cell styles
// 2 to 4 (ValueFormat::Date, DateTime, Time), written as the readers show
// dates. A workbook of texts keeps the two styles above.
constexpr char kTypedStyles[] =
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><numFmts count="3"><numFmt numFmtId="164" formatCode="yyyy\-mm\-dd"/><numFmt numFmtId="165" formatCode="yyyy\-mm\-dd\ hh:mm:ss"/><numFmt numFmtId="166" formatCode="hh:mm:ss"/></numFmts><fonts count="2"><font><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font><font><b/><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font></fonts><fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count="5"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/><xf numFmtId="0" fontId="1" fillId="0" borderId="0" xfId="0" applyFont="1"/><xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/><xf numFmtId="165" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/><xf numFmtId="166" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs><cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles><dxfs count="0"/><tableStyles count="0" defaultTableStyle="TableStyleMedium9" defaultPivotStyle="PivotStyleLight16"/></styleSheet>)";

// A cell's value as <v> carries it: the shortest text that reads back as
// the same double.
void AppendValue(std::string& out, double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, static_cast<std::size_t>(r.ptr - buf));
}

// A sheet name as XML text or attribute value.
std::string Attribute(std::string_view name) {
  std::string out;
  exporting::AppendXmlEscaped(out, name, true);
  return out;
}

using exporting::SheetPart;

// The small parts around the sheets.
void AddPackageParts(ZipWriter& zip, const std::vector<std::string>& names, bool shared, bool typed) {
  const std::size_t sheets = names.size();
  const std::string sheetType = "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml";
  std::string s = kXmlDecl;
  s += "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
       "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
       "<Override PartName=\"/docProps/app.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.extended-properties+xml\"/>"
       "<Override PartName=\"/docProps/core.xml\" "
       "ContentType=\"application/vnd.openxmlformats-package.core-properties+xml\"/>"
       "<Override PartName=\"/xl/styles.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
       "<Override PartName=\"/xl/theme/theme1.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>"
       "<Override PartName=\"/xl/workbook.xml\" "
       "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>";
  for (std::size_t i = 0; i < sheets; ++i)
    s += "<Override PartName=\"/xl/worksheets/sheet" + std::to_string(i + 1) + ".xml\" ContentType=\"" + sheetType +
         "\"/>";
  if (shared)
    s += "<Override PartName=\"/xl/sharedStrings.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>";
  s += "</Types>";
  zip.Add("[Content_Types].xml", s);

  s = kXmlDecl;
  s += "<Relationships xmlns=\"" + std::string(kPkgRelNs) + "\"><Relationship Id=\"rId1\" Type=\"" + kRelNs +
       "/officeDocument\" Target=\"xl/workbook.xml\"/><Relationship Id=\"rId2\" "
       "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
       "Target=\"docProps/core.xml\"/><Relationship Id=\"rId3\" Type=\"" +
       kRelNs + "/extended-properties\" Target=\"docProps/app.xml\"/></Relationships>";
  zip.Add("_rels/.rels", s);

  s = kXmlDecl;
  s += "<Relationships xmlns=\"" + std::string(kPkgRelNs) + "\">";
  std::size_t id = 1;
  for (std::size_t i = 0; i < sheets; ++i, ++id)
    s += "<Relationship Id=\"rId" + std::to_string(id) + "\" Type=\"" + kRelNs +
         "/worksheet\" Target=\"worksheets/sheet" + std::to_string(i + 1) + ".xml\"/>";
  s += "<Relationship Id=\"rId" + std::to_string(id++) + "\" Type=\"" + kRelNs +
       "/theme\" Target=\"theme/theme1.xml\"/>";
  s += "<Relationship Id=\"rId" + std::to_string(id++) + "\" Type=\"" + kRelNs + "/styles\" Target=\"styles.xml\"/>";
  if (shared)
    s += "<Relationship Id=\"rId" + std::to_string(id++) + "\" Type=\"" + kRelNs +
         "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
  s += "</Relationships>";
  zip.Add("xl/_rels/workbook.xml.rels", s);

  s = kXmlDecl;
  s += "<workbook xmlns=\"" + std::string(kMainNs) + "\" xmlns:r=\"" + kRelNs +
       "\"><fileVersion appName=\"xl\" lastEdited=\"4\" lowestEdited=\"4\" rupBuild=\"4505\"/>"
       "<workbookPr defaultThemeVersion=\"124226\"/><bookViews><workbookView xWindow=\"240\" yWindow=\"15\" "
       "windowWidth=\"16095\" windowHeight=\"9660\"/></bookViews><sheets>";
  for (std::size_t i = 0; i < sheets; ++i)
    s += "<sheet name=\"" + Attribute(names[i]) + "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"rId" +
         std::to_string(i + 1) + "\"/>";
  s += "</sheets><calcPr calcId=\"124519\" fullCalcOnLoad=\"1\"/></workbook>";
  zip.Add("xl/workbook.xml", s);

  zip.Add("xl/theme/theme1.xml", exporting::kXlsxTheme);
  zip.Add("xl/styles.xml", std::string(kXmlDecl) + (typed ? kTypedStyles : kStyles));

  const std::string now = UtcNow();
  s = kXmlDecl;
  s += "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
       "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\" "
       "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
       "<dc:creator></dc:creator><cp:lastModifiedBy></cp:lastModifiedBy>"
       "<dcterms:created xsi:type=\"dcterms:W3CDTF\">" +
       now + "</dcterms:created><dcterms:modified xsi:type=\"dcterms:W3CDTF\">" + now +
       "</dcterms:modified></cp:coreProperties>";
  zip.Add("docProps/core.xml", s);

  s = kXmlDecl;
  s += "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\" "
       "xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">"
       "<Application>Microsoft Excel</Application><DocSecurity>0</DocSecurity><ScaleCrop>false</ScaleCrop>"
       "<HeadingPairs><vt:vector size=\"2\" baseType=\"variant\"><vt:variant><vt:lpstr>Worksheets</vt:lpstr>"
       "</vt:variant><vt:variant><vt:i4>" +
       std::to_string(sheets) + "</vt:i4></vt:variant></vt:vector></HeadingPairs><TitlesOfParts><vt:vector size=\"" +
       std::to_string(sheets) + "\" baseType=\"lpstr\">";
  for (std::size_t i = 0; i < sheets; ++i) s += "<vt:lpstr>" + Attribute(names[i]) + "</vt:lpstr>";
  s += "</vt:vector></TitlesOfParts><Company></Company><LinksUpToDate>false</LinksUpToDate>"
       "<SharedDoc>false</SharedDoc><HyperlinksChanged>false</HyperlinksChanged><AppVersion>12.0000</AppVersion>"
       "</Properties>";
  zip.Add("docProps/app.xml", s);
}

void WriteParts(const std::vector<SheetPart>& parts, const std::filesystem::path& file) {
  std::size_t cols = 0;
  std::uint64_t allRows = 0;
  for (const SheetPart& p : parts) {
    cols = std::max(cols, p.source->ColumnCount());
    allRows += p.last - p.first;
  }
  if (cols > kMaxCols)
    throw ExportRefused("EXCEL 2007文件(.xlsx)的工作表最多" + GroupedCount(kMaxCols) + "列，请导出为CSV文件(.csv)。");

  // First pass: the widest text of each column of each source, the bytes of
  // all texts and where each sheet has text.
  std::vector<std::pair<const ExportSource*, std::vector<double>>> widthsOf;
  std::vector<Extent> extents(parts.size());
  std::uint64_t cellBytes = 0;
  for (std::size_t s = 0; s < parts.size(); ++s) {
    const SheetPart& p = parts[s];
    const ExportSource& source = *p.source;
    const std::size_t n = source.ColumnCount();
    Extent& e = extents[s];
    for (std::size_t c = 0; c < n; ++c)
      if (!source.Caption(c).empty()) e.Add(0, c);
    const bool measured =
        std::any_of(widthsOf.begin(), widthsOf.end(), [&](const auto& w) { return w.first == p.source; });
    std::vector<std::size_t> positions;
    if (!measured) {
      positions.assign(n, 0);
      for (std::size_t c = 0; c < n; ++c) positions[c] = Positions(source.Caption(c));
    }
    for (std::size_t r = p.first; r < p.last; ++r) {
      const std::size_t row = r - p.first + 1;
      for (std::size_t c = 0; c < n; ++c) {
        const std::string_view v = source.Cell(r, c);
        if (v.empty()) continue;
        cellBytes += v.size();
        e.Add(row, c);
        // Positions are at most twice the bytes; most cells are narrower than
        // the column and need no count.
        if (!measured && v.size() * 2 > positions[c]) positions[c] = std::max(positions[c], Positions(v));
      }
    }
    if (!measured) {
      // The widths come from every row of the source, also those on other sheets.
      for (std::size_t r = 0; r < source.RowCount(); ++r) {
        if (r == p.first) {
          r = p.last;
          if (r >= source.RowCount()) break;
        }
        for (std::size_t c = 0; c < n; ++c) {
          const std::string_view v = source.Cell(r, c);
          if (v.size() * 2 > positions[c]) positions[c] = std::max(positions[c], Positions(v));
        }
      }
      std::vector<double> widths(n);
      for (std::size_t c = 0; c < n; ++c) widths[c] = exporting::SheetColumnChars(positions[c]);
      widthsOf.emplace_back(p.source, std::move(widths));
    }
  }

  AtomicFile f(file);
  ZipWriter zip(f, NeedsZip64(cellBytes, static_cast<std::size_t>(allRows), cols));
  SharedStrings shared(cols);
  std::vector<std::string> colNames(cols);
  for (std::size_t c = 0; c < cols; ++c) colNames[c] = ColumnName(c);
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  std::vector<std::string> names;
  bool anyTyped = false;

  for (std::size_t s = 0; s < parts.size(); ++s) {
    const SheetPart& p = parts[s];
    const ExportSource& source = *p.source;
    const std::size_t n = source.ColumnCount();
    const bool typed = source.HasTypedCells();
    anyTyped |= typed;
    names.push_back(p.name);
    const std::vector<double>* widths = nullptr;
    for (const auto& [src, w] : widthsOf)
      if (src == p.source) widths = &w;
    zip.Begin("xl/worksheets/sheet" + std::to_string(s + 1) + ".xml");
    ParallelDeflater deflater(zip, 1, threads);
    std::string& out = deflater.Buffer();
    AppendSheetStart(out, extents[s], s == 0, *widths);
    std::string rowText;
    // One row: its cells, or nothing when it has no text.
    exporting::CellValue value;
    auto putRow = [&](std::size_t row, auto&& cell, auto&& kind, const char* style) {
      rowText.clear();
      for (std::size_t c = 0; c < n; ++c) {
        std::string_view v = cell(c);
        if (v.empty()) continue;
        v = exporting::CutUtf16Units(v, exporting::kSheetCellMaxUnits);
        rowText += "<c r=\"";
        rowText += colNames[c];
        AppendUInt(rowText, row + 1);
        rowText += '"';
        if (typed && exporting::TypedValue(kind(c), v, value)) {
          if (value.format != exporting::ValueFormat::General) {
            rowText += " s=\"";
            AppendUInt(rowText, 1 + static_cast<unsigned>(value.format));
            rowText += '"';
          }
          rowText += "><v>";
          AppendValue(rowText, value.value);
          rowText += "</v></c>";
          continue;
        }
        rowText += style;
        // openpyxl drops "x005F_" from every shared string, so a text with an
        // escaped "_" of its own stays in its cell, where all readers agree.
        const std::uint32_t index = HasExcelEscape(v) ? SharedStrings::kNone : shared.Find(c, v);
        if (index != SharedStrings::kNone) {
          rowText += " t=\"s\"><v>";
          AppendUInt(rowText, index);
          rowText += "</v></c>";
        } else {
          rowText += " t=\"inlineStr\"><is>";
          AppendT(rowText, v);
          rowText += "</is></c>";
        }
      }
      if (rowText.empty()) return;
      out += "<row r=\"";
      AppendUInt(out, row + 1);
      out += "\">";
      out += rowText;
      out += "</row>";
      deflater.MaybeSubmit();
    };
    const auto text = [](std::size_t) { return CellKind::Text; };
    putRow(
        0, [&](std::size_t c) { return source.Caption(c); }, text, " s=\"1\"");
    for (std::size_t r = p.first; r < p.last; ++r)
      putRow(
          r - p.first + 1, [&](std::size_t c) { return source.Cell(r, c); },
          [&](std::size_t c) { return source.Kind(r, c); }, "");
    out += kSheetEnd;
    const auto [crc, size] = deflater.Finish();
    zip.End(crc, size);
  }
  if (!shared.Empty()) {
    std::string sst;
    shared.Write(sst);
    zip.Add("xl/sharedStrings.xml", sst, 1);
  }
  AddPackageParts(zip, names, !shared.Empty(), anyTyped);
  zip.Finish();
  f.Commit();
}

}  // namespace

void WriteXlsx(const ExportSource& source, const std::filesystem::path& file, std::size_t dataRowsPerSheet) {
  WriteParts(exporting::SheetsOf(source, dataRowsPerSheet, kXlsxDataRowsPerSheet), file);
}

void WriteXlsxSheets(std::span<const ExportSheet> sheets, const std::filesystem::path& file) {
  WriteParts(exporting::SheetsOf(sheets, kXlsxDataRowsPerSheet), file);
}

}  // namespace phoneloc
