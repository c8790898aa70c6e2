#include "core/workbook/XlsReader.h"


#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "core/base/Codec.h"
#include "core/base/LittleEndian.h"
#include "core/base/Os.h"
#include "core/workbook/CellText.h"
#include "core/workbook/CompoundFile.h"

namespace phoneloc {

namespace {

constexpr char kDamaged[] = "文件已损坏或不是有效的Excel 97-2003工作簿(.xls)";
constexpr char kEncrypted[] = "文件已加密（设置了打开密码），请先在Excel中取消密码后再试";
constexpr char kIsXlsx[] = "文件实际是Excel 2007工作簿(.xlsx)格式，与扩展名不符，请改扩展名为.xlsx后再试";
constexpr char kTooOld[] = "文件是Excel 2.x-4.0的旧格式工作簿，无法读取，请在Excel中另存为Excel 97-2003工作簿(.xls)后再试";
constexpr std::uint64_t kMaxFileBytes = 2ull << 30;
constexpr std::uint32_t kMaxColumns = 16384;

// Record types of the BIFF5 and BIFF8 streams.
enum : std::uint16_t {
  kFormula = 0x0006,
  kFormula4 = 0x0406,  // the Excel 4.0 form, still written by some programs
  kEof = 0x000A,
  kDateMode = 0x0022,
  kFilePass = 0x002F,
  kContinue = 0x003C,
  kWindow1 = 0x003D,
  kCodePage = 0x0042,
  kDefColWidth = 0x0055,
  kColInfo = 0x007D,
  kBoundSheet = 0x0085,
  kStandardWidth = 0x0099,
  kMulRk = 0x00BD,
  kMulBlank = 0x00BE,
  kRString = 0x00D6,
  kXf = 0x00E0,
  kSst = 0x00FC,
  kLabelSst = 0x00FD,
  kBlank = 0x0201,
  kNumber = 0x0203,
  kLabel = 0x0204,
  kBoolErr = 0x0205,
  kString = 0x0207,
  kRk = 0x027E,
  kFormat = 0x041E,
  kBof = 0x0809,
};

[[noreturn]] void Damaged(std::string detail) { throw WorkbookError(kDamaged, std::move(detail)); }

// A record that does not hold what its type promises. Only that record is
// lost: the records around it are read as usual.
class RecordFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void Faulty(const std::string& what) { throw RecordFault(what); }

using le::F64;
using le::U16;
using le::U32;

// A number packed in 30 bits: an integer or the high half of a double,
// either one possibly scaled by 100.
double DecodeRk(std::uint32_t rk) {
  double v;
  if (rk & 2) {
    v = static_cast<double>(static_cast<std::int32_t>(rk) >> 2);
  } else {
    std::uint64_t bits = static_cast<std::uint64_t>(rk & 0xFFFFFFFCu) << 32;
    std::memcpy(&v, &bits, sizeof v);
  }
  return rk & 1 ? v / 100 : v;
}

// Excel 2.x to 4.0 wrote a sheet's (or an Excel 4.0 workbook's) records
// straight into the file, beginning with a BOF record of their own type.
bool StartsWithOldBof(std::string_view s) {
  if (s.size() < 8) return false;
  std::uint16_t type = U16(s.data()), len = U16(s.data() + 2), kind = U16(s.data() + 6);
  bool bof = type == 0x0009 || type == 0x0209 || type == 0x0409;
  bool knownKind = kind == 0x0010 || kind == 0x0020 || kind == 0x0040 || kind == 0x0100;
  return bof && len >= 4 && len <= 16 && knownKind;
}

std::string Hex(std::uint16_t v) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%04X", v);
  return b;
}

struct Record {
  std::uint16_t type = 0;
  std::string_view data;
  std::size_t pos = 0;
};

class Records {
 public:
  Records(std::string_view stream, std::size_t pos) : s_(stream), pos_(pos) {}

  bool Next(Record& r) {
    if (pos_ >= s_.size()) return false;
    if (s_.size() - pos_ < 4) Damaged("record header cut off at " + std::to_string(pos_));
    r.pos = pos_;
    r.type = U16(s_.data() + pos_);
    std::uint16_t len = U16(s_.data() + pos_ + 2);
    if (s_.size() - pos_ - 4 < len)
      Damaged("record " + Hex(r.type) + " at " + std::to_string(pos_) + " runs past the end of the stream");
    r.data = s_.substr(pos_ + 4, len);
    pos_ += 4 + static_cast<std::size_t>(len);
    return true;
  }

  bool NextIs(std::uint16_t type) const { return s_.size() - pos_ >= 4 && U16(s_.data() + pos_) == type; }

 private:
  std::string_view s_;
  std::size_t pos_;
};

// Text split over a record and the CONTINUE records after it. Where the
// characters of a string cross into the next piece, that piece starts with a
// byte telling whether they go on in one or two bytes each.
class Pieces {
 public:
  explicit Pieces(std::string_view only) : p_{only} {}
  explicit Pieces(std::vector<std::string_view> pieces) : p_(std::move(pieces)) {}

  bool AtEnd() {
    while (i_ < p_.size() && pos_ == p_[i_].size()) ++i_, pos_ = 0;
    return i_ >= p_.size();
  }
  std::uint8_t U8() {
    char b[1];
    Raw(b, 1);
    return static_cast<std::uint8_t>(b[0]);
  }
  std::uint16_t U16le() {
    char b[2];
    Raw(b, 2);
    return U16(b);
  }
  std::uint32_t U32le() {
    char b[4];
    Raw(b, 4);
    return U32(b);
  }
  void Skip(std::uint64_t n) {
    while (n > 0) {
      if (AtEnd()) Faulty("string runs past its record");
      std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, p_[i_].size() - pos_));
      pos_ += k;
      n -= k;
    }
  }

  // BIFF8 characters: Latin-1 bytes or UTF-16 units.
  void Chars(std::uint32_t cch, std::uint8_t flags, std::string& out) {
    bool wide = flags & 1;
    char16_t pending = 0;
    while (cch > 0) {
      if (i_ >= p_.size()) Faulty("string runs past its record");
      std::string_view piece = p_[i_];
      std::size_t unit = wide ? 2 : 1;
      std::size_t k = std::min<std::size_t>(cch, (piece.size() - pos_) / unit);
      const char* p = piece.data() + pos_;
      if (wide) {
        for (std::size_t j = 0; j < k; ++j) AppendUtf16(out, U16(p + 2 * j), pending);
      } else {
        for (std::size_t j = 0; j < k; ++j) AppendUtf8(out, static_cast<unsigned char>(p[j]));
      }
      pos_ += k * unit;
      cch -= static_cast<std::uint32_t>(k);
      if (cch == 0) break;
      ++i_;
      pos_ = 0;
      if (i_ >= p_.size() || p_[i_].empty()) Faulty("string runs past its CONTINUE record");
      wide = p_[i_][0] & 1;
      pos_ = 1;
    }
    FlushUtf16(out, pending);
  }

  // BIFF5 characters: bytes of the workbook's code page.
  std::string_view Bytes(std::size_t n) {
    if (n == 0) return {};
    if (AtEnd() || p_[i_].size() - pos_ < n) Faulty("string runs past its record");
    std::string_view s = p_[i_].substr(pos_, n);
    pos_ += n;
    return s;
  }

 private:
  void Raw(char* dst, std::size_t n) {
    for (std::size_t k = 0; k < n; ++k) {
      if (AtEnd()) Faulty("string runs past its record");
      dst[k] = p_[i_][pos_++];
    }
  }

  std::vector<std::string_view> p_;
  std::size_t i_ = 0;
  std::size_t pos_ = 0;
};

// Text of the older format: bytes in the code page the workbook names in
// its CODEPAGE record (Big5, Shift-JIS, Cyrillic...). Windows-1252, the
// default, is decoded here, the others through iconv.
class CodePageText {
 public:
  CodePageText() = default;
  CodePageText(const CodePageText&) = delete;
  CodePageText& operator=(const CodePageText&) = delete;

  // Returns false when the code page is unknown; its text is then read as
  // Windows-1252.
  bool Use(std::uint16_t number) {
    converter_.reset();
    utf8_ = number == 65001;
    char name[16];
    switch (number) {
      case 367:    // US-ASCII
      case 1200:   // UTF-16, which the older format cannot hold: a writer's slip
      case 1252:
      case 32769:  // Windows-1252 in Excel's own numbering
      case 65001:
        return true;
      case 936:
      case 54936:
        std::snprintf(name, sizeof name, "GB18030");  // what GBK text is read as everywhere
        break;
      case 10000:
      case 32768:  // Mac Roman in Excel's own numbering
        std::snprintf(name, sizeof name, "MACINTOSH");
        break;
      default:
        std::snprintf(name, sizeof name, "CP%u", static_cast<unsigned>(number));
        break;
    }
    converter_.emplace("UTF-8", name);
    if (!converter_->Usable()) converter_.reset();
    return converter_.has_value();
  }

  void Append(std::string& out, std::string_view bytes) {
    if (utf8_) {
      out += SanitizeUtf8(bytes);
    } else if (!converter_) {
      for (unsigned char c : bytes) AppendUtf8(out, c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c);
    } else {
      // A byte that does not decode (or a character cut off at the end)
      // becomes U+FFFD, and decoding goes on after it.
      converter_->Append(out, bytes, "\xEF\xBF\xBD");
    }
  }

 private:
  // Windows-1252 from 0x80 to 0x9F; the rest of it is Latin-1.
  static constexpr char16_t kCp1252High[32] = {
      0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

  std::optional<TextConverter> converter_;
  bool utf8_ = false;
};

struct Sheet {
  std::uint32_t pos = 0;
  std::uint8_t state = 0;  // 0 visible, 1 hidden, 2 very hidden
  std::uint8_t type = 0;   // 0 worksheet
};

class Reader {
 public:
  SheetData Read(std::string_view stream) {
    ReadGlobals(stream);
    const Sheet* sheet = PickSheet();
    if (!sheet) return builder_.Finish({}, cells::BaseColumnWidthPoints(8));
    ReadSheet(stream, *sheet);
    return builder_.Finish(std::move(widths_), defaultWidth_);
  }

 private:
  // A string with a 16-bit length (or 8-bit when shortLength).
  std::string ReadString(Pieces& p, bool shortLength) {
    std::string out;
    std::uint32_t cch = shortLength ? p.U8() : p.U16le();
    // Some programs leave out the flags byte of an empty string.
    if (biff8_ && cch == 0 && p.AtEnd()) return out;
    if (biff8_) {
      std::uint8_t flags = p.U8();
      std::uint32_t runs = flags & 8 ? p.U16le() : 0;
      std::uint32_t ext = flags & 4 ? p.U32le() : 0;
      p.Chars(cch, flags, out);
      p.Skip(static_cast<std::uint64_t>(runs) * 4 + ext);
    } else {
      codePage_.Append(out, p.Bytes(cch));
    }
    cells::CapUtf8(out, cells::kMaxCellBytes);
    return out;
  }

  std::vector<std::string_view> WithContinues(Records& recs, std::string_view first) {
    std::vector<std::string_view> pieces{first};
    Record c;
    while (recs.NextIs(kContinue) && recs.Next(c)) pieces.push_back(c.data);
    return pieces;
  }

  void ReadGlobals(std::string_view stream) {
    if (StartsWithOldBof(stream)) throw WorkbookError(kTooOld, "BIFF2-4 records in a compound file");
    Records recs(stream, 0);
    Record r;
    if (!recs.Next(r) || r.type != kBof || r.data.size() < 4) Damaged("stream does not start with BOF");
    std::uint16_t version = U16(r.data.data());
    if (version == 0x0500)
      biff8_ = false;
    else if (version == 0x0600)
      biff8_ = true;
    else
      Damaged("unsupported BIFF version " + Hex(version));
    if (U16(r.data.data() + 2) != 0x0005) Damaged("first substream is not the workbook globals");

    std::unordered_map<std::uint16_t, bool> formatIsDate;
    std::vector<std::uint16_t> xfFormat;
    bool sawWindow = false;
    bool sawEof = false;
    while (recs.Next(r)) {
      std::string_view d = r.data;
      try {
        switch (r.type) {
          case kEof:
            sawEof = true;
            break;
          case kFilePass:
            throw WorkbookError(kEncrypted, "FILEPASS record");
          case kCodePage:
            if (d.size() >= 2 && !codePage_.Use(U16(d.data())) && !biff8_)
              builder_.Skip("code page " + std::to_string(U16(d.data())) + " unknown; text read as Windows-1252");
            break;
          case kDateMode:
            if (d.size() >= 2) date1904_ = U16(d.data()) == 1;
            break;
          case kWindow1:
            if (!sawWindow && d.size() >= 12) activeTab_ = U16(d.data() + 10);
            sawWindow = true;
            break;
          case kBoundSheet: {
            if (d.size() < 7) Faulty("too short");
            sheets_.push_back({U32(d.data()), static_cast<std::uint8_t>(d[4] & 3), static_cast<std::uint8_t>(d[5])});
            break;
          }
          case kFormat: {
            if (d.size() < 3) Faulty("too short");
            Pieces p(d.substr(2));
            formatIsDate[U16(d.data())] = cells::IsDateFormatCode(ReadString(p, !biff8_));
            break;
          }
          case kXf:
            // Cells name their XF by its place in the list, so a damaged one
            // keeps its place, as General.
            xfFormat.push_back(d.size() >= 4 ? U16(d.data() + 2) : 0);
            if (d.size() < 4) Faulty("too short");
            break;
          case kSst:
            ReadSst(WithContinues(recs, d));
            break;
          default:
            break;
        }
      } catch (const RecordFault& e) {
        SkipRecord(r, e.what());
      }
      if (sawEof) break;
    }
    if (!sawEof) Damaged("workbook globals end without EOF");

    dateXf_.resize(xfFormat.size());
    for (std::size_t i = 0; i < xfFormat.size(); ++i) {
      auto it = formatIsDate.find(xfFormat[i]);
      dateXf_[i] = it != formatIsDate.end() ? it->second : cells::IsBuiltInDateFormat(xfFormat[i]);
    }
  }

  void ReadSst(std::vector<std::string_view> pieces) {
    if (pieces[0].size() < 8) Faulty("too short");
    std::uint32_t unique = U32(pieces[0].data() + 4);
    pieces[0].remove_prefix(8);
    Pieces p(std::move(pieces));
    // The count is only trusted as far as the record holds strings; the
    // strings before a damaged one are kept.
    for (std::uint32_t i = 0; i < unique && !p.AtEnd(); ++i) {
      try {
        sst_.push_back(builder_.Keep(ReadString(p, false)));
      } catch (const RecordFault& e) {
        Faulty("string " + std::to_string(i) + " and those after it lost: " + e.what());
      }
    }
  }

  void SkipRecord(const Record& r, const std::string& why) {
    builder_.Skip("record " + Hex(r.type) + " at offset " + std::to_string(r.pos) +
                  " of the workbook stream skipped: " + why);
  }

  const Sheet* PickSheet() const {
    if (sheets_.empty()) Damaged("no sheets");
    auto usable = [](const Sheet& s) { return s.type == 0 && s.state == 0; };
    if (activeTab_ < sheets_.size() && usable(sheets_[activeTab_])) return &sheets_[activeTab_];
    for (const Sheet& s : sheets_)
      if (usable(s)) return &s;
    for (const Sheet& s : sheets_)
      if (s.type == 0) return &s;
    return nullptr;  // chart sheets only: no cells
  }

  void SetNumber(std::uint32_t row, std::uint32_t col, double v, std::uint16_t xf) {
    char buf[cells::kNumberTextMax];
    std::size_t n = 0;
    if (xf < dateXf_.size() && dateXf_[xf]) n = cells::FormatSerialDate(v, date1904_, buf);
    const CellKind kind = n ? CellKind::Date : CellKind::Number;
    if (n == 0) n = cells::FormatNumber(v, buf);
    builder_.Set(row, col, std::string_view(buf, n), kind);
  }

  void SetBool(std::uint32_t row, std::uint32_t col, bool v) {
    if (!haveBools_) {
      true_ = builder_.Keep("True");
      false_ = builder_.Keep("False");
      haveBools_ = true;
    }
    builder_.Set(row, col, v ? true_ : false_);
  }

  void SetError(std::uint32_t row, std::uint32_t col, std::uint8_t code) {
    const char* text = "#N/A";
    switch (code) {
      case 0x00: text = "#NULL!"; break;
      case 0x07: text = "#DIV/0!"; break;
      case 0x0F: text = "#VALUE!"; break;
      case 0x17: text = "#REF!"; break;
      case 0x1D: text = "#NAME?"; break;
      case 0x24: text = "#NUM!"; break;
      case 0x2A: text = "#N/A"; break;
      case 0x2B: text = "#GETTING_DATA"; break;
      default: break;
    }
    builder_.Set(row, col, std::string_view(text));
  }

  static void CellAt(std::string_view d, std::size_t minSize, std::uint32_t& row, std::uint32_t& col) {
    if (d.size() < minSize) Faulty("too short");
    row = U16(d.data()) + 1u;
    col = U16(d.data() + 2) + 1u;
    if (col > kMaxColumns) Faulty("column " + std::to_string(col) + " out of range");
  }

  void ReadSheet(std::string_view stream, const Sheet& sheet) {
    if (sheet.pos >= stream.size()) Damaged("sheet offset beyond the stream");
    Records recs(stream, sheet.pos);
    Record r;
    if (!recs.Next(r) || r.type != kBof || r.data.size() < 4) Damaged("sheet does not start with BOF");
    if (U16(r.data.data() + 2) != 0x0010) return;  // not a worksheet: no cells

    int depth = 0;  // charts embedded in the sheet bring their own BOF..EOF
    bool pendingString = false;
    std::uint32_t pendingRow = 0, pendingCol = 0;
    auto flushPending = [&] {
      if (pendingString) builder_.Set(pendingRow, pendingCol, std::string_view());
      pendingString = false;
    };
    std::uint32_t row, col;
    bool sawStandardWidth = false;
    while (true) {
      if (!recs.Next(r)) Damaged("sheet ends without EOF");
      std::string_view d = r.data;
      const char* p = d.data();
      if (r.type == kBof) {
        ++depth;
        continue;
      }
      if (r.type == kEof) {
        if (depth-- == 0) break;
        continue;
      }
      if (depth > 0) continue;
      try {
        switch (r.type) {
          case kLabelSst: {
            flushPending();
            CellAt(d, 10, row, col);
            std::uint32_t i = U32(p + 6);
            if (i >= sst_.size()) Faulty("string index " + std::to_string(i) + " beyond the string table");
            builder_.Set(row, col, sst_[i]);
            break;
          }
          case kLabel:
          case kRString: {
            flushPending();
            CellAt(d, 8, row, col);
            Pieces s(d.substr(6));
            builder_.Set(row, col, ReadString(s, false));
            break;
          }
          case kNumber:
            flushPending();
            CellAt(d, 14, row, col);
            SetNumber(row, col, F64(p + 6), U16(p + 4));
            break;
          case kRk:
            flushPending();
            CellAt(d, 10, row, col);
            SetNumber(row, col, DecodeRk(U32(p + 6)), U16(p + 4));
            break;
          case kMulRk: {
            flushPending();
            CellAt(d, 6, row, col);
            if ((d.size() - 6) % 6 != 0) Faulty("odd length");
            std::size_t n = (d.size() - 6) / 6;
            if (col - 1 + n > kMaxColumns) Faulty("past the last column");
            for (std::size_t k = 0; k < n; ++k)
              SetNumber(row, col + static_cast<std::uint32_t>(k), DecodeRk(U32(p + 4 + 6 * k + 2)), U16(p + 4 + 6 * k));
            break;
          }
          case kBlank:
            flushPending();
            CellAt(d, 6, row, col);
            builder_.Set(row, col, std::string_view());
            break;
          case kMulBlank: {
            flushPending();
            CellAt(d, 6, row, col);
            std::size_t n = (d.size() - 6) / 2;
            if (col - 1 + n > kMaxColumns) Faulty("past the last column");
            for (std::size_t k = 0; k < n; ++k)
              builder_.Set(row, col + static_cast<std::uint32_t>(k), std::string_view());
            break;
          }
          case kBoolErr:
            flushPending();
            CellAt(d, 8, row, col);
            if (p[7])
              SetError(row, col, static_cast<std::uint8_t>(p[6]));
            else
              SetBool(row, col, p[6] != 0);
            break;
          case kFormula:
          case kFormula4: {
            flushPending();
            CellAt(d, r.type == kFormula ? 20 : 18, row, col);
            // The cached result: a double, or a tagged value when the last
            // two bytes are 0xFFFF.
            if (U16(p + 12) != 0xFFFF) {
              SetNumber(row, col, F64(p + 6), U16(p + 4));
            } else {
              switch (static_cast<std::uint8_t>(p[6])) {
                case 0:  // text, in the STRING record that follows
                  pendingString = true;
                  pendingRow = row;
                  pendingCol = col;
                  break;
                case 1:
                  SetBool(row, col, p[8] != 0);
                  break;
                case 2:
                  SetError(row, col, static_cast<std::uint8_t>(p[8]));
                  break;
                default:
                  builder_.Set(row, col, std::string_view());
                  break;
              }
            }
            break;
          }
          case kString:
            if (pendingString) {
              pendingString = false;
              Pieces s(WithContinues(recs, d));
              builder_.Set(pendingRow, pendingCol, ReadString(s, false));
            }
            break;
          case kColInfo: {
            if (d.size() < 10) Faulty("too short");
            std::uint32_t first = U16(p), last = U16(p + 2);
            double pts = (U16(p + 8) & 1) ? 0 : cells::ColumnWidthPoints(U16(p + 4) / 256.0);
            if (last >= kMaxColumns) last = kMaxColumns - 1;
            if (first > last) break;
            if (widthSet_.size() <= last) widthSet_.resize(last + 1), widths_.resize(last + 1);
            for (std::uint32_t c = first; c <= last; ++c) widths_[c] = pts, widthSet_[c] = true;
            break;
          }
          case kDefColWidth:
            if (d.size() >= 2 && !sawStandardWidth) defaultWidth_ = cells::BaseColumnWidthPoints(U16(p));
            break;
          case kStandardWidth:
            // In 1/256 characters, padding included, like COLINFO.
            if (d.size() >= 2) {
              defaultWidth_ = cells::ColumnWidthPoints(U16(p) / 256.0);
              sawStandardWidth = true;
            }
            break;
          default:
            break;
        }
      } catch (const RecordFault& e) {
        SkipRecord(r, e.what());
      }
    }
    flushPending();
    for (std::size_t c = 0; c < widths_.size(); ++c)
      if (!widthSet_[c]) widths_[c] = defaultWidth_;
  }

  SheetBuilder builder_;
  bool biff8_ = true;
  CodePageText codePage_;
  bool date1904_ = false;
  std::uint32_t activeTab_ = 0;
  std::vector<Sheet> sheets_;
  std::vector<bool> dateXf_;
  std::vector<SheetBuilder::TextRef> sst_;
  bool haveBools_ = false;
  SheetBuilder::TextRef true_, false_;
  std::vector<double> widths_;
  std::vector<bool> widthSet_;
  double defaultWidth_ = cells::BaseColumnWidthPoints(8);
};

}  // namespace

SheetData ReadXlsBytes(std::string_view bytes) {
  try {
    if (!CompoundFile::HasSignature(bytes)) {
      if (StartsWithOldBof(bytes)) throw WorkbookError(kTooOld, "BIFF2-4 workbook, not a compound file");
      // Zip names are stored as plain text.
      if (bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4) && bytes.find("xl/workbook.xml") != bytes.npos)
        throw WorkbookError(kIsXlsx, "a zip archive holding xl/workbook.xml");
      Damaged("no compound file signature");
    }
    CompoundFile file(bytes);
    std::string stream;
    if (file.HasStream(u"Workbook"))
      stream = file.ReadStream(u"Workbook");
    else if (file.HasStream(u"Book"))
      stream = file.ReadStream(u"Book");
    else if (file.HasStream(u"EncryptedPackage"))
      throw WorkbookError(kEncrypted, "encrypted Office package");
    else
      Damaged("no Workbook stream");
    return Reader().Read(stream);
  } catch (const CompoundFile::Error& e) {
    Damaged(e.what());
  } catch (const std::bad_alloc&) {
    throw WorkbookError("内存不足，无法读取文件", "out of memory");
  } catch (const std::length_error& e) {
    throw WorkbookError("内存不足，无法读取文件", e.what());
  }
}

SheetData ReadXls(const std::filesystem::path& file) {
  return ReadXlsBytes(cells::ReadWorkbookBytes(file, kMaxFileBytes));
}

}  // namespace phoneloc
