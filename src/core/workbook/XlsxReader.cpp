/*
 * Reads the sheet to show from an .xlsx workbook into SheetData. ReadArchive follows the package
 * relationships to the workbook part, picks a sheet, then streams the styles, the shared strings
 * and the sheet through XmlHandler subclasses into a SheetBuilder. The styles' dateXf and the
 * workbook's date1904 flag decide which numbers become dates. When the scanner gives up with
 * NotSimple, ReadAlong resets the inflation budget and reads everything again with expat alone. A
 * big shared-string part may be read on a second thread from a reopened archive, its indices
 * matched to the sheet's cells once both are done.
 */
#include "core/workbook/XlsxReader.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core/base/Os.h"
#include "core/base/TaskGroup.h"
#include "core/workbook/CellText.h"
#include "core/workbook/CompoundFile.h"
#include "core/workbook/XlsxArchive.h"

namespace phoneloc {

namespace {

using xlsx::Archive;
using xlsx::Damaged;
using xlsx::NotSimple;
using xlsx::OpenBytes;
using xlsx::OpenFd;
using xlsx::ReadSharedAside;
using xlsx::Route;
using xlsx::XmlHandler;

constexpr char kEncrypted[] = "文件已加密（设置了打开密码），请先在Excel中取消密码后再试";
constexpr char kIsXls[] = "文件实际是Excel 97-2003工作簿(.xls)格式，与扩展名不符，请另存为.xlsx或改扩展名为.xls后再试";
constexpr char kNoMemory[] = "内存不足，无法读取文件";
// Excel's sheet limits, rows and columns (XFD); row numbers and cell references beyond them are
// treated as damage.
constexpr std::uint32_t kMaxRows = 1048576;
constexpr std::uint32_t kMaxCols = 16384;
// Upper bound on reading a compound file whole, only to find out what kind it is (256 MiB).
constexpr std::uint64_t kMaxCfbBytes = 256ull << 20;

// An attribute of the element's own vocabulary, written without a prefix.
std::optional<std::string_view> Attr(XmlAttrs atts, std::string_view local) {
  // Only attributes without a namespace match, so a prefixed attribute of the same local name,
  // such as r:id, is passed over.
  for (const XmlAttr& a : atts)
    if (a.ns.empty() && a.name == local) return a.value;
  return std::nullopt;
}

// The r:id of a sheet: the relationship id in the namespace of the
// document's relationships, transitional or strict.
std::optional<std::string_view> RelationshipId(XmlAttrs atts) {
  // The first attribute named id in either relationships namespace wins.
  for (const XmlAttr& a : atts)
    if (a.name == "id" && (a.ns == "http://schemas.openxmlformats.org/officeDocument/2006/relationships" ||
                           a.ns == "http://purl.oclc.org/ooxml/officeDocument/relationships"))
      return a.value;
  return std::nullopt;
}

// Only "1" or "true" count; an absent attribute, "0" or "false" is false.
bool IsTrue(std::optional<std::string_view> v) { return v && (*v == "1" || *v == "true"); }

// Strips only XML whitespace (space, tab, CR, LF) from both ends; an all-space string becomes
// empty.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// The whole trimmed text must be consumed: "12x" or an empty string return false, as does a minus
// sign when T is unsigned. T is also used with int.
template <typename T>
bool ParseUnsigned(std::string_view s, T& out) {
  s = Trim(s);
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

bool ParseDouble(std::string_view s, double& out) {
  s = Trim(s);
  // from_chars takes no leading '+', which a stored number may carry, so it is dropped first.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// The value of one hex digit in either case, -1 for any other character.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Characters XML cannot hold are stored as _xHHHH_ (a line break inside a
// cell, for instance, as _x000D_), and a literal "_x" as _x005F_x.
void DecodeEscapes(std::string& s) {
  // Most strings hold no escape and are left as they are, without a copy.
  if (s.find("_x") == std::string::npos) return;
  std::string out;
  out.reserve(s.size());
  char16_t pending = 0;
  for (std::size_t i = 0; i < s.size();) {
    // An escape needs seven characters, _xHHHH_, so i + 6 must still lie inside the string.
    if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && s[i + 6] == '_') {
      int a = HexDigit(s[i + 2]), b = HexDigit(s[i + 3]), c = HexDigit(s[i + 4]), d = HexDigit(s[i + 5]);
      // A -1 from any digit makes the OR negative, and then the underscore is copied as plain
      // text: "_x00G1_" stays as written.
      if ((a | b | c | d) >= 0) {
        // Each escape is one UTF-16 unit; pending carries a unit from one call to the next, so
        // that a surrogate pair split over two escapes can be joined.
        cells::AppendUtf16(out, static_cast<char16_t>(a << 12 | b << 8 | c << 4 | d), pending);
        i += 7;
        continue;
      }
    }
    // A plain character ends any pending unit, which is flushed before it.
    cells::FlushUtf16(out, pending);
    out.push_back(s[i++]);
  }
  cells::FlushUtf16(out, pending);
  s.swap(out);
}

// "AB12" to column 28, row 12. Both parts must be there.
bool ParseCellRef(std::string_view r, std::uint32_t& row, std::uint32_t& col) {
  // Letters are base-26 digits with A=1: masking with 0x1F maps 'A' and 'a' alike to 1, so "AB"
  // gives 1*26+2 = 28.
  std::size_t i = 0;
  std::uint64_t c = 0, rw = 0;
  for (; i < r.size() && ((r[i] >= 'A' && r[i] <= 'Z') || (r[i] >= 'a' && r[i] <= 'z')); ++i) {
    c = c * 26 + static_cast<std::uint64_t>((r[i] & 0x1F));
    // Stopping at once keeps a long run of letters from overflowing c.
    if (c > kMaxCols) return false;
  }
  // No letters, or letters with no digits after them, is no reference.
  if (i == 0 || i == r.size()) return false;
  for (; i < r.size(); ++i) {
    if (r[i] < '0' || r[i] > '9') return false;
    rw = rw * 10 + static_cast<std::uint64_t>(r[i] - '0');
    if (rw > kMaxRows) return false;
  }
  // Row 0 does not exist; "A0" fails.
  if (rw == 0) return false;
  row = static_cast<std::uint32_t>(rw);
  col = static_cast<std::uint32_t>(c);
  return true;
}

// The sheet's reading stopped because the shared strings read beside it
// failed, whose error then counts.
struct Abandoned {};

struct Relationship {
  std::string id, type, target;
};

// The last segment of a relationship type, the same in the transitional
// and the strict namespace.
std::string_view RelKind(std::string_view type) {
  // ".../relationships/worksheet" gives "worksheet"; a type without a slash comes back whole.
  std::size_t slash = type.rfind('/');
  return slash == std::string_view::npos ? type : type.substr(slash + 1);
}

// Collects the internal relationships of a .rels part; external targets (outside the package) and
// entries missing Id, Type or Target are dropped.
class RelsHandler : public XmlHandler {
 public:
  std::vector<Relationship> rels;
  void Start(std::string_view name, XmlAttrs atts) override {
    if (name != "Relationship") return;
    if (Attr(atts, "TargetMode") == "External") return;
    const auto id = Attr(atts, "Id");
    const auto type = Attr(atts, "Type");
    const auto target = Attr(atts, "Target");
    if (id && type && target) rels.push_back({std::string(*id), std::string(*type), std::string(*target)});
  }
  void End(std::string_view) override {}
  void Text(std::string_view) override {}
};

// A relationship target relative to the folder of the part it belongs to.
std::string ResolvePart(std::string_view folder, std::string_view target) {
  // A target starting with '/' is taken from the package root; otherwise it is appended to folder,
  // which is empty or ends with '/'.
  std::string joined = !target.empty() && target.front() == '/' ? std::string(target.substr(1))
                                                                   : std::string(folder) + std::string(target);
  std::vector<std::string> parts;
  std::size_t start = 0;
  // <= so that the segment after the last slash is taken too. Empty and "." segments vanish, ".."
  // drops the previous one and never climbs above the root: folder "xl/" and target
  // "../media/a.xml" give "media/a.xml".
  while (start <= joined.size()) {
    std::size_t slash = joined.find('/', start);
    if (slash == std::string::npos) slash = joined.size();
    std::string seg = joined.substr(start, slash - start);
    if (seg == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!seg.empty() && seg != ".") {
      parts.push_back(seg);
    }
    start = slash + 1;
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

// "xl/workbook.xml" gives "xl/"; a part at the root gives an empty folder.
std::string FolderOf(const std::string& part) {
  std::size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels", where that part's relationships are kept.
std::string RelsPartOf(const std::string& part) {
  std::size_t slash = part.rfind('/');
  std::string folder = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
  std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
  return folder + "_rels/" + file + ".rels";
}

struct SheetEntry {
  std::string rid;
  bool visible = true;
};

// Gathers the sheets in workbook order, the active tab of the first view and whether dates count
// from 1904.
class WorkbookHandler : public XmlHandler {
 public:
  std::vector<SheetEntry> sheets;
  std::size_t activeTab = 0;
  bool date1904 = false;

  void Start(std::string_view name, XmlAttrs atts) override {
    if (name == "sheet") {
      const auto state = Attr(atts, "state");
      const auto rid = RelationshipId(atts);
      // A missing state counts as visible; any other value hides the sheet. A sheet without r:id
      // gets an empty rid.
      sheets.push_back({std::string(rid.value_or("")), !state || *state == "visible"});
    } else if (name == "workbookView" && !sawView_) {
      sawView_ = true;
      if (const auto v = Attr(atts, "activeTab")) ParseUnsigned(*v, activeTab);
    } else if (name == "workbookPr") {
      date1904 = IsTrue(Attr(atts, "date1904"));
    }
  }
  void End(std::string_view) override {}
  void Text(std::string_view) override {}

 private:
  bool sawView_ = false;
};

// Maps each cell format (an xf in cellXfs, by position) to whether its number format shows a date.
// Finish() builds dateXf after parsing and must run even when there is no styles part, leaving
// dateXf empty.
class StylesHandler : public XmlHandler {
 public:
  std::vector<bool> dateXf;

  void Start(std::string_view name, XmlAttrs atts) override {
    if (name == "numFmts") {
      inNumFmts_ = true;
    } else if (name == "cellXfs") {
      inCellXfs_ = true;
    } else if (name == "numFmt" && inNumFmts_) {
      int id = 0;
      const auto idText = Attr(atts, "numFmtId");
      const auto code = Attr(atts, "formatCode");
      // A custom format is judged by its code; Finish() lets it shadow a built-in format of the
      // same id.
      if (idText && code && ParseUnsigned(*idText, id)) custom_[id] = cells::IsDateFormatCode(*code);
    } else if (name == "xf" && inCellXfs_) {
      int id = 0;
      // An xf without numFmtId uses format 0; every xf is pushed so that positions stay equal to
      // the s index cells use.
      if (const auto v = Attr(atts, "numFmtId")) ParseUnsigned(*v, id);
      ids_.push_back(id);
    }
  }
  void End(std::string_view name) override {
    if (name == "numFmts") inNumFmts_ = false;
    if (name == "cellXfs") inCellXfs_ = false;
  }
  void Text(std::string_view) override {}

  void Finish() {
    dateXf.resize(ids_.size());
    for (std::size_t i = 0; i < ids_.size(); ++i) {
      auto it = custom_.find(ids_[i]);
      // A custom format with this id wins; any other id is judged as a built-in format.
      dateXf[i] = it != custom_.end() ? it->second : cells::IsBuiltInDateFormat(ids_[i]);
    }
  }

 private:
  bool inNumFmts_ = false, inCellXfs_ = false;
  std::unordered_map<int, bool> custom_;
  std::vector<int> ids_;
};

// Text of <si> and <is>: plain <t>, or the <t> of each rich-text run; the
// phonetic guide (<rPh>) is no part of the shown text.
class RunText {
 public:
  std::string text;
  // Called at each <si> or <is>, so no text or phonetic depth leaks from the item before.
  void Begin() {
    text.clear();
    phonetic_ = 0;
  }
  // Returns whether text of this element is to be collected.
  bool Start(std::string_view name) {
    // rPh may repeat, so it is counted; a <t> inside one is not collected.
    if (name == "rPh") ++phonetic_;
    return name == "t" && phonetic_ == 0;
  }
  void End(std::string_view name) {
    if (name == "rPh" && phonetic_ > 0) --phonetic_;
  }
  void Append(std::string_view s) {
    // Keeps 8 bytes beyond the cap so that an escape starting just before it stays whole until
    // Done() decodes and caps the text.
    if (text.size() < cells::kMaxCellBytes + 8) text.append(s.substr(0, cells::kMaxCellBytes + 8 - text.size()));
  }
  std::string& Done() {
    // Escapes are decoded before capping, since decoding shrinks the text.
    DecodeEscapes(text);
    cells::CapUtf8(text, cells::kMaxCellBytes);
    return text;
  }

 private:
  int phonetic_ = 0;
};

// Turns each <si> into a TextRef kept by the builder, in order, so that a position is the number a
// cell of type s refers to.
class SharedStringsHandler : public XmlHandler {
 public:
  explicit SharedStringsHandler(SheetBuilder& b) : b_(b) {}
  std::vector<SheetBuilder::TextRef> strings;

  void Start(std::string_view name, XmlAttrs atts) override {
    if (name == "si") {
      inItem_ = true;
      run_.Begin();
    } else if (inItem_) {
      // Inside an item collecting is set element by element, so only a <t> outside <rPh> feeds
      // Text().
      collecting = run_.Start(name);
    } else if (name == "sst") {
      std::size_t n = 0;
      if (const auto v = Attr(atts, "uniqueCount")) ParseUnsigned(*v, n);
      // uniqueCount is only a hint: the reserve is capped at 4194304 entries so that a huge
      // claimed count cannot allocate ahead of the strings.
      strings.reserve(std::min<std::size_t>(n, 1u << 22));
    }
  }
  void End(std::string_view name) override {
    // Every end tag stops collecting, so text between a </t> and the next <t> is not taken.
    collecting = false;
    if (!inItem_) return;
    if (name == "si") {
      inItem_ = false;
      strings.push_back(b_.Keep(run_.Done()));
    } else {
      run_.End(name);
    }
  }
  void Text(std::string_view s) override { run_.Append(s); }

 private:
  SheetBuilder& b_;
  RunText run_;
  bool inItem_ = false;
};

// Turns the cells of one worksheet part into the builder's cells, and its column elements into
// widths. Inside a <c> only <v>, <is> and the <t> of inline text matter; target_ says which buffer
// Text() fills.
class SheetHandler : public XmlHandler {
 public:
  // Without sst, the shared strings are being read meanwhile: their cells
  // wait for them (SheetBuilder::SetShared), and the reading stops at the
  // next row once abandon is set.
  SheetHandler(SheetBuilder& b, const std::vector<SheetBuilder::TextRef>* sst, const std::vector<bool>& dateXf,
               bool date1904, const std::atomic<bool>* abandon = nullptr)
      : b_(b), sst_(sst), dateXf_(dateXf), date1904_(date1904), abandon_(abandon) {}

  std::vector<double> widths;  // points; NaN where the default applies
  double defaultWidth = cells::BaseColumnWidthPoints(8);

  void Start(std::string_view name, XmlAttrs atts) override {
    if (inCell_) {
      if (name == "v") {
        collecting = true;
        target_ = &value_;
      } else if (name == "is") {
        inInline_ = true;
        run_.Begin();
      } else if (inInline_ && run_.Start(name)) {
        collecting = true;
        target_ = &run_.text;
      }
      return;
    }
    if (name == "c" && inSheetData_) {
      StartCell(atts);
    } else if (name == "sheetData") {
      inSheetData_ = true;
    } else if (name == "row" && inSheetData_) {
      // Polled once per row; relaxed is enough, as the flag only has to be seen at some point.
      // Abandoned then ends this parse.
      if (abandon_ && abandon_->load(std::memory_order_relaxed)) throw Abandoned{};
      const auto r = Attr(atts, "r");
      // A row without r follows the previous one; row_ starts at 0, so the first such row is 1.
      std::uint32_t n = row_ + 1;
      if (r && (!ParseUnsigned(*r, n) || n == 0)) Damaged("bad row number " + std::string(*r));
      if (n > kMaxRows) Damaged("row " + std::to_string(n) + " beyond the last row");
      row_ = n;
      // Reset so that cells without r count from column 1 in each row.
      col_ = 0;
    } else if (name == "col") {
      ColumnWidth(atts);
    } else if (name == "sheetFormatPr") {
      double w = 0;
      // defaultColWidth wins over baseColWidth; with neither, the width of base 8 set above stays.
      if (const auto v = Attr(atts, "defaultColWidth"); v && ParseDouble(*v, w) && w > 0) {
        defaultWidth = cells::ColumnWidthPoints(w);
      } else if (const auto base = Attr(atts, "baseColWidth"); base && ParseDouble(*base, w) && w >= 0) {
        defaultWidth = cells::BaseColumnWidthPoints(w);
      }
    } else if (name == "dimension") {
      // Only a hint for reserving room; the cells decide the range. The
      // range counts formatted empty cells too (A1:XFD1048576 happens), so
      // the room is bounded by the cells the part can hold: a cell with a
      // value takes at least <c><v>1</v></c>.
      const std::string_view r = Attr(atts, "ref").value_or("");
      std::size_t colon = r.find(':');
      std::uint32_t r1, c1, r2, c2;
      if (colon != std::string_view::npos && ParseCellRef(r.substr(0, colon), r1, c1) &&
          ParseCellRef(r.substr(colon + 1), r2, c2) && r2 >= r1 && c2 >= c1) {
        // A 1.5 MB part claiming A1:XFD1048576 gives min(about 1.7e10, 100000) = 100000 cells;
        // more than 4194304 reserves nothing.
        std::uint64_t cellsGuess = std::min<std::uint64_t>(static_cast<std::uint64_t>(r2 - r1 + 1) * (c2 - c1 + 1),
                                                           partBytes / 15);
        if (cellsGuess <= (1u << 22)) b_.Reserve(static_cast<std::size_t>(cellsGuess));
      }
    }
  }

  void End(std::string_view name) override {
    // Every end tag stops text, so only the content of <v> or <t> is gathered.
    collecting = false;
    // Outside a cell only </sheetData> matters.
    if (!inCell_) {
      if (name == "sheetData") inSheetData_ = false;
      return;
    }
    if (name == "c") {
      EndCell();
    } else if (name == "is") {
      inInline_ = false;
    } else if (inInline_) {
      run_.End(name);
    }
  }

  void Text(std::string_view s) override {
    // The same cap and slack as RunText::Append, on value_ for <v> and on run_.text for inline
    // text.
    if (target_->size() < cells::kMaxCellBytes + 8) target_->append(s.substr(0, cells::kMaxCellBytes + 8 - target_->size()));
  }

  // NaN is the only value unequal to itself; such columns take defaultWidth, known only once the
  // part is read.
  void FillWidths() {
    for (double& w : widths)
      if (w != w) w = defaultWidth;
  }

 private:
  void StartCell(XmlAttrs atts) {
    const std::string_view* r = nullptr;
    const std::string_view* t = nullptr;
    const std::string_view* s = nullptr;
    for (const XmlAttr& a : atts) {
      // Only unprefixed one-letter attributes are looked at: r, t and s.
      if (a.name.size() != 1 || !a.ns.empty()) continue;
      if (a.name[0] == 'r') r = &a.value;
      else if (a.name[0] == 't') t = &a.value;
      else if (a.name[0] == 's') s = &a.value;
    }
    // A cell before any <row> is put in row 1.
    if (row_ == 0) row_ = 1;  // a cell outside any <row>
    if (r) {
      std::uint32_t rr, cc;
      if (!ParseCellRef(*r, rr, cc)) Damaged("bad cell reference " + std::string(*r));
      row_ = rr;
      col_ = cc;
    } else {
      // Without r the cell takes the next column of the current row.
      if (++col_ > kMaxCols) Damaged("cell beyond the last column");
    }
    // An absent or unknown t, such as "n", reads as a number.
    type_ = CellType::Number;
    if (t) {
      const std::string_view tv = *t;
      if (tv == "s")
        type_ = CellType::Shared;
      else if (tv == "inlineStr")
        type_ = CellType::Inline;
      else if (tv == "str" || tv == "e")
        type_ = CellType::Text;
      else if (tv == "b")
        type_ = CellType::Bool;
      else if (tv == "d")
        type_ = CellType::IsoDate;
    }
    style_ = 0;
    // style_ indexes dateXf; an unparsable s is left to the bounds check in SetNumber().
    if (s) ParseUnsigned(*s, style_);
    value_.clear();
    // Both buffers are cleared, since either may receive this cell's text.
    run_.text.clear();
    inCell_ = true;
    inInline_ = false;
  }

  void EndCell() {
    inCell_ = false;
    if (type_ == CellType::Shared) {
      std::uint32_t i = 0;
      // An s cell without an index is an empty cell, not string 0.
      if (Trim(value_).empty()) {
        b_.Set(row_, col_, std::string_view());
      } else {
        // Without sst the range is checked later, when ResolveShared matches the indices with the
        // table read beside.
        if (!ParseUnsigned(value_, i) || (sst_ && i >= sst_->size()))
          Damaged("shared string index " + value_ + " out of range");
        if (sst_) b_.Set(row_, col_, (*sst_)[i]);
        else b_.SetShared(row_, col_, i);
      }
    } else if (type_ == CellType::Inline) {
      b_.Set(row_, col_, run_.Done());
    } else if (type_ == CellType::Text) {
      DecodeEscapes(value_);
      cells::CapUtf8(value_, cells::kMaxCellBytes);
      b_.Set(row_, col_, value_);
    } else if (type_ == CellType::Bool) {
      std::string_view v = Trim(value_);
      if (v.empty()) {
        b_.Set(row_, col_, std::string_view());
      } else {
        // The texts True and False are kept once, at the first boolean cell, and reused by every
        // later one.
        if (!haveBools_) {
          true_ = b_.Keep("True");
          false_ = b_.Keep("False");
          haveBools_ = true;
        }
        // Anything but "1" or "true", "0" included, shows False.
        b_.Set(row_, col_, v == "1" || v == "true" ? true_ : false_);
      }
    } else if (type_ == CellType::IsoDate) {
      char buf[cells::kNumberTextMax];
      // A 0 from FormatIsoDate means it could not format the text as a date; the cell then keeps
      // the text as stored.
      const std::size_t n = cells::FormatIsoDate(value_, buf);
      if (n) b_.Set(row_, col_, std::string_view(buf, n), CellKind::Date);
      else b_.Set(row_, col_, Trim(value_));
    } else {
      SetNumber();
    }
  }

  void SetNumber() {
    std::string_view v = Trim(value_);
    bool isDate = style_ < dateXf_.size() && dateXf_[style_];
    // Whole numbers are nearly all of a phone list; their digits are
    // already the text to show.
    if (!isDate && !v.empty() && v.size() <= 15) {
      // A plain integer of at most 15 characters is set as written: "13800138000" goes straight
      // in. A lone "-" fails the test at i < v.size().
      std::size_t i = v.front() == '-' ? 1 : 0;
      // Leading zeros and "-0" fail here, so "007" is parsed and formatted from its value rather
      // than kept as written.
      bool plain = i < v.size() && (v[i] != '0' || v.size() == i + 1) && !(i == 1 && v == "-0");
      for (std::size_t k = i; plain && k < v.size(); ++k) plain = v[k] >= '0' && v[k] <= '9';
      if (plain) {
        b_.Set(row_, col_, v, CellKind::Number);
        return;
      }
    }
    double d;
    if (v.empty()) {
      b_.Set(row_, col_, std::string_view());
      return;
    }
    if (!ParseDouble(v, d)) {
      b_.Set(row_, col_, v);  // not a number after all: shown as stored
      return;
    }
    char buf[cells::kNumberTextMax];
    // A date style may still give 0 from FormatSerialDate for a serial it cannot show as a date;
    // the value is then formatted as a number.
    std::size_t n = isDate ? cells::FormatSerialDate(d, date1904_, buf) : 0;
    const CellKind kind = n ? CellKind::Date : CellKind::Number;
    if (n == 0) n = cells::FormatNumber(d, buf);
    b_.Set(row_, col_, std::string_view(buf, n), kind);
  }

  void ColumnWidth(XmlAttrs atts) {
    std::uint32_t lo = 0, hi = 0;
    const auto mn = Attr(atts, "min");
    const auto mx = Attr(atts, "max");
    // min and max are 1-based and inclusive; a missing, unparsable, zero or reversed range is
    // ignored.
    if (!mn || !mx || !ParseUnsigned(*mn, lo) || !ParseUnsigned(*mx, hi) || lo == 0 || hi < lo) return;
    if (lo > kMaxCols) return;
    // A range beginning inside the sheet is cut at its last column.
    hi = std::min(hi, kMaxCols);
    double w = 0;
    double pts = std::numeric_limits<double>::quiet_NaN();
    // A hidden column gets 0 points whatever its width; with no usable width it keeps NaN, the
    // default.
    if (IsTrue(Attr(atts, "hidden")))
      pts = 0;
    else if (const auto v = Attr(atts, "width"); v && ParseDouble(*v, w)) pts = cells::ColumnWidthPoints(w);
    // New entries are NaN, so columns no <col> names keep the default.
    if (widths.size() < hi) widths.resize(hi, std::numeric_limits<double>::quiet_NaN());
    for (std::uint32_t c = lo; c <= hi; ++c) widths[c - 1] = pts;
  }

  SheetBuilder& b_;
  const std::vector<SheetBuilder::TextRef>* sst_;
  const std::vector<bool>& dateXf_;
  bool date1904_;
  const std::atomic<bool>* abandon_;

  // 1-based once a cell is seen; row_ 0 means no row yet, col_ 0 no cell yet in the row.
  std::uint32_t row_ = 0, col_ = 0;
  bool inSheetData_ = false, inCell_ = false, inInline_ = false;
  // Formula results of type str are shown as stored, like errors (e).
  enum class CellType { Number, Shared, Inline, Text, Bool, IsoDate } type_ = CellType::Number;
  std::uint32_t style_ = 0;
  std::string value_;
  std::string* target_ = &value_;
  RunText run_;
  bool haveBools_ = false;
  SheetBuilder::TextRef true_, false_;
};

// Opens the workbook's file once more, for reading a part on a second
// thread; null when it cannot.
using Reopener = std::function<std::unique_ptr<Archive>()>;

// One reading along route; the scanner, when the route has it, throws
// NotSimple on what only expat can judge.
SheetData ReadArchive(Archive& zip, const Route& route, const Reopener& reopen = {}) {
  // Only the shared strings and the sheet may go through the scanner; the other parts are parsed
  // with expat.
  const bool fast = route.scanner;
  zip.SetRoute(route);
  // The main part is named in the package's relationships; Excel always
  // calls it xl/workbook.xml.
  std::string workbookPart = "xl/workbook.xml";
  // Without package relationships, or without an officeDocument among them, the usual name stays;
  // the last officeDocument listed wins.
  if (zip.Has("_rels/.rels")) {
    RelsHandler root;
    zip.Parse("_rels/.rels", root);
    for (const Relationship& r : root.rels)
      if (RelKind(r.type) == "officeDocument") workbookPart = ResolvePart("", r.target);
  }
  if (!zip.Has(workbookPart)) Damaged("no workbook part (" + workbookPart + ")");
  WorkbookHandler book;
  zip.Parse(workbookPart, book);
  if (book.sheets.empty()) Damaged("workbook lists no sheets");

  std::string folder = FolderOf(workbookPart);
  std::unordered_map<std::string, Relationship> rels;
  std::string sharedPart, stylesPart;
  if (std::string relsPart = RelsPartOf(workbookPart); zip.Has(relsPart)) {
    RelsHandler h;
    zip.Parse(relsPart, h);
    for (Relationship& r : h.rels) {
      // Targets are resolved against the workbook's folder; a later relationship with the same Id
      // replaces an earlier one.
      r.target = ResolvePart(folder, r.target);
      if (RelKind(r.type) == "sharedStrings") sharedPart = r.target;
      if (RelKind(r.type) == "styles") stylesPart = r.target;
      rels[r.id] = std::move(r);
    }
  }
  // Without a relationship naming them, the usual names beside the workbook part are tried.
  if (sharedPart.empty() && zip.Has(folder + "sharedStrings.xml")) sharedPart = folder + "sharedStrings.xml";
  if (stylesPart.empty() && zip.Has(folder + "styles.xml")) stylesPart = folder + "styles.xml";

  // The sheet shown first: the active tab, unless hidden or not a
  // worksheet (a chart sheet has no cells); then the first visible one.
  auto worksheetPart = [&](const SheetEntry& s) -> std::string {
    auto it = rels.find(s.rid);
    // An id not found, a type other than worksheet, or a target missing from the zip gives an
    // empty name.
    if (it == rels.end() || RelKind(it->second.type) != "worksheet" || !zip.Has(it->second.target)) return {};
    return it->second.target;
  };
  std::string sheetPart;
  // First the active tab when visible, then the first visible worksheet, then any worksheet,
  // hidden ones too.
  if (book.activeTab < book.sheets.size() && book.sheets[book.activeTab].visible)
    sheetPart = worksheetPart(book.sheets[book.activeTab]);
  for (const SheetEntry& s : book.sheets)
    if (sheetPart.empty() && s.visible) sheetPart = worksheetPart(s);
  for (const SheetEntry& s : book.sheets)
    if (sheetPart.empty()) sheetPart = worksheetPart(s);

  SheetBuilder builder;
  // A workbook without a readable worksheet gives an empty sheet, not an error, and neither styles
  // nor strings are read.
  if (sheetPart.empty()) return builder.Finish({}, cells::BaseColumnWidthPoints(8));

  StylesHandler styles;
  if (!stylesPart.empty() && zip.Has(stylesPart)) zip.Parse(stylesPart, styles);
  styles.Finish();

  // A workbook without shared strings is read in turn below; its cells of type s then fail the
  // range check.
  const bool hasShared = !sharedPart.empty() && zip.Has(sharedPart);
  std::unique_ptr<Archive> aside;
  // ReadSharedAside weighs the route, the part's size and whether a reopener exists; reopen may
  // still return null, and then the parts are read in turn below.
  if (hasShared && ReadSharedAside(route, zip.PartSize(sharedPart), static_cast<bool>(reopen))) aside = reopen();
  if (aside) {
    aside->SetRoute(route);
    if (route.trail) ++route.trail->aside;
    // A big table of shared strings is read on a second thread, from an
    // archive of its own, while this one reads the sheet; errors count in
    // the order of the reading one after the other.
    // What the second thread writes lies on cache lines of its own (on the
    // heap, away from this thread's): sharing one would stall both.
    struct Aside {
      alignas(64) SheetBuilder table;
      SharedStringsHandler shared{table};
      alignas(64) std::atomic<bool> failed{false};
    };
    const auto side = std::make_unique<Aside>();
    std::exception_ptr sheetError;
    // The second archive starts with what is left here; this one gives up the shared part's
    // inflated size, down to 0, so the two readings together stay near one bound.
    aside->SetBudget(zip.Budget());
    zip.SetBudget(zip.Budget() - std::min(zip.Budget(), zip.PartSize(sharedPart)));
    TaskGroup reader;
    // failed is set before the error leaves, so the sheet's row loop stops early instead of
    // reading on for nothing.
    reader.Run([&] {
      try {
        aside->Parse(sharedPart, side->shared, true);
      } catch (...) {
        side->failed = true;
        throw;
      }
    });
    // No sst: shared-string cells store their index with SetShared until the table is complete.
    SheetHandler sheet(builder, nullptr, styles.dateXf, book.date1904, &side->failed);
    try {
      zip.Parse(sheetPart, sheet, true);
    } catch (...) {
      // Held rather than thrown, so that reader.Wait() runs before anything leaves this scope,
      // where side and aside live.
      sheetError = std::current_exception();
    }
    reader.Wait();  // the shared strings' error comes first
    if (sheetError) std::rethrow_exception(sheetError);
    std::uint32_t bad = 0;
    // Matches each stored index with the table read beside; bad receives the first index out of
    // range.
    if (!builder.ResolveShared(side->table, side->shared.strings, bad))
      Damaged("shared string index " + std::to_string(bad) + " out of range");
    sheet.FillWidths();
    return builder.Finish(std::move(sheet.widths), sheet.defaultWidth);
  }

  // In turn: the shared strings first, since the sheet's cells look them up as they come.
  SharedStringsHandler shared(builder);
  if (hasShared) zip.Parse(sharedPart, shared, fast);

  SheetHandler sheet(builder, &shared.strings, styles.dateXf, book.date1904);
  zip.Parse(sheetPart, sheet, fast);
  sheet.FillWidths();
  return builder.Finish(std::move(sheet.widths), sheet.defaultWidth);
}

// The shared strings and the sheet, nearly all of the work, go through the
// scanner; a workbook it cannot take is read again with expat alone.
SheetData ReadAlong(Archive& zip, const Route& route, const Reopener& reopen) {
  // An expat-only route is read without a reopener, so its parts go one after another.
  if (!route.scanner) return ReadArchive(zip, route);
  try {
    return ReadArchive(zip, route, reopen);
  } catch (const NotSimple&) {
    // The inflation budget spent by the failed attempt is given back before the whole workbook is
    // read again.
    zip.StartOver();
    if (route.trail) ++route.trail->expatAgain;
    Route expat = route;
    expat.scanner = false;
    // No reopener here either: the expat reading takes the parts in turn.
    return ReadArchive(zip, expat);
  }
}

// Files that are compound files instead of zips: a password-protected
// .xlsx, or an .xls under the wrong name.
[[noreturn]] void ExplainCompoundFile(std::string_view bytes) {
  try {
    CompoundFile cf(bytes);
    // WorkbookError passes the catch below, which takes only CompoundFile::Error.
    if (cf.HasStream(u"EncryptedPackage")) throw WorkbookError(kEncrypted, "encrypted Office package");
    if (cf.HasStream(u"Workbook") || cf.HasStream(u"Book")) throw WorkbookError(kIsXls, "compound file with a Workbook stream");
  } catch (const CompoundFile::Error& e) {
    Damaged(std::string("compound file, not a zip: ") + e.what());
  }
  // A compound file with neither stream is only reported as damaged.
  Damaged("compound file, not a zip");
}

template <typename F>
SheetData Guarded(F&& f) {
  // Running out of memory, either as bad_alloc or as a length_error from a container growing too
  // far, becomes a WorkbookError.
  try {
    return f();
  } catch (const std::bad_alloc&) {
    throw WorkbookError(kNoMemory, "out of memory");
  } catch (const std::length_error& e) {
    throw WorkbookError(kNoMemory, e.what());
  }
}

}  // namespace

namespace {
// A second archive is only a way to read faster: without one the parts
// are read one after the other.
template <typename F>
Reopener Quietly(F open) {
  // open is copied into the returned function; any exception becomes null, which ReadArchive takes
  // as no second archive.
  return [open]() -> std::unique_ptr<Archive> {
    try {
      return open();
    } catch (...) {
      return nullptr;
    }
  };
}

}  // namespace

SheetData ReadXlsxBytesAlong(std::string_view bytes, const Route& route) {
  return Guarded([&] {
    // The compound-file check comes first, since such bytes are no zip.
    if (CompoundFile::HasSignature(bytes)) ExplainCompoundFile(bytes);
    std::unique_ptr<Archive> archive = OpenBytes(bytes);
    // The reopener opens a second archive over the same bytes.
    return ReadAlong(*archive, route, Quietly([bytes] { return OpenBytes(bytes); }));
  });
}

SheetData ReadXlsxBytes(std::string_view bytes) { return ReadXlsxBytesAlong(bytes, Route{}); }

// Reads the same way with the scanner switched off from the start.
SheetData ReadXlsxBytesWithExpat(std::string_view bytes) {
  Route expat;
  expat.scanner = false;
  return ReadXlsxBytesAlong(bytes, expat);
}

SheetData ReadXlsx(const std::filesystem::path& file) { return ReadXlsxAlong(file, Route{}); }

SheetData ReadXlsxAlong(const std::filesystem::path& file, const Route& route) {
  // The fd is opened outside Guarded; from here it must be closed on every path.
  int fd = cells::OpenWorkbookFile(file);
  return Guarded([&] {
    char head[8] = {};
    // Only 8 bytes at offset 0; a short or failed read goes on to the zip path.
    const std::int64_t got = os::ReadAt(fd, head, sizeof head, 0);
    if (got == 8 && CompoundFile::HasSignature(std::string_view(head, 8))) {
      std::string bytes;
      try {
        // On a failed read the fd is closed before the error goes on; on success it is closed
        // before ExplainCompoundFile, which always throws.
        bytes = cells::ReadAll(fd, kMaxCfbBytes);
      } catch (...) {
        os::Close(fd);
        throw;
      }
      os::Close(fd);
      ExplainCompoundFile(bytes);
    }
    // From here the archive owns fd.
    std::unique_ptr<Archive> archive = OpenFd(fd);
    // fd stays open as long as the archive.
    return ReadAlong(*archive, route, Quietly([fd]() -> std::unique_ptr<Archive> {
      // A negative result means no second archive, and the parts are read in turn.
      const int again = os::Reopen(fd);
      return again < 0 ? nullptr : OpenFd(again);
    }));
  });
}

}  // namespace phoneloc
