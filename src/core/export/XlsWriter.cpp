#include "core/export/XlsWriter.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "core/base/LittleEndian.h"
#include "core/base/Os.h"
#include "core/base/Text.h"
#include "core/base/TextPool.h"
#include "core/export/Export.h"
#include "core/export/ExportCommon.h"

namespace phoneloc {

namespace {

using exporting::OutBuffer;

// Record types.
constexpr std::uint16_t kBof = 0x0809, kEof = 0x000A, kCodePage = 0x0042, kWindow1 = 0x003D, kFont = 0x0031,
                        kXf = 0x00E0, kStyle = 0x0293, kBoundSheet = 0x0085, kSst = 0x00FC, kContinue = 0x003C,
                        kExtSst = 0x00FF, kColInfo = 0x007D, kDimensions = 0x0200, kLabelSst = 0x00FD,
                        kWindow2 = 0x023E, kFormat = 0x041E, kNumber = 0x0203;
constexpr std::size_t kMaxRecordData = 8224;
constexpr std::uint16_t kDataXf = 15, kCaptionXf = 16;
// With numbers and dates among the cells, the XFs of the date formats follow
// (ValueFormat::Date, DateTime, Time), on formats of their own.
constexpr std::uint16_t kDateXf = 17;
constexpr std::uint16_t kFirstOwnFormat = 164;
constexpr const char* kDateFormats[] = {"yyyy\\-mm\\-dd", "yyyy\\-mm\\-dd\\ hh:mm:ss", "hh:mm:ss"};

// Compound file.
constexpr std::size_t kSector = 512;
constexpr std::size_t kIdsPerSector = kSector / 4;
constexpr std::size_t kHeaderFatIds = 109;
constexpr std::uint32_t kFreeSect = 0xFFFFFFFF, kEndOfChain = 0xFFFFFFFE, kFatSect = 0xFFFFFFFD,
                        kDifSect = 0xFFFFFFFC, kNoStream = 0xFFFFFFFF;
// Smaller streams would belong in the mini stream, which this writer does
// not make; trailing zeros after the last EOF record are ignored by readers.
constexpr std::size_t kMinStream = 4096;
// Version 3 compound files cannot hold a larger stream.
constexpr std::uint64_t kMaxStream = 0x80000000;

using le::Put16;
using le::Put32;
using le::Set16;
using le::Set32;

void Record(std::string& s, std::uint16_t type, std::string_view data) {
  Put16(s, type);
  Put16(s, static_cast<std::uint32_t>(data.size()));
  s.append(data);
}

// Bytes written with little-endian helpers into a fresh string.
template <class F>
std::string Bytes(F fill) {
  std::string d;
  fill(d);
  return d;
}

// The text of a cell as stored: cut to the limit of an Excel cell, so both
// passes see the same key.
std::string_view Stored(std::string_view v) { return exporting::CutUtf16Units(v, exporting::kSheetCellMaxUnits); }

void ToUtf16(std::string_view s, std::vector<char16_t>& units) {
  units.clear();
  for (std::size_t i = 0; i < s.size();) {
    const char32_t cp = NextCodePoint(s, i);
    if (cp >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(cp));
    }
  }
}

// Appends records to a string, going on in CONTINUE records where the data
// would pass the BIFF8 limit of 8224 bytes a record.
class RecordSplitter {
 public:
  // between runs where one record has ended and the next not yet begun: a
  // writer that streams can hand the finished records on there.
  RecordSplitter(std::string& out, std::uint16_t type, std::function<void()> between = {})
      : out_(out), between_(std::move(between)) {
    Begin(type);
  }
  std::size_t Room() const { return kMaxRecordData - (out_.size() - header_ - 4); }
  std::size_t Header() const { return header_; }
  void Continue() {
    End();
    if (between_) between_();
    Begin(kContinue);
  }
  void End() { Set16(out_.data() + header_ + 2, static_cast<std::uint32_t>(out_.size() - header_ - 4)); }

 private:
  void Begin(std::uint16_t type) {
    header_ = out_.size();
    Put16(out_, type);
    Put16(out_, 0);
  }
  std::string& out_;
  std::function<void()> between_;
  std::size_t header_ = 0;
};

// SST and EXTSST, streamed to out right after the rest of the globals: a
// million distinct texts make tens of MB, which need not be held twice.
void AppendSst(OutBuffer& out, const TextPool& pool, std::uint32_t references) {
  std::string& g = out.Text();
  // The position in the workbook stream of the next byte appended to g.
  auto streamPos = [&] { return out.Offset() - kSector; };
  const std::size_t unique = pool.Size();
  // EXTSST points to every dsst-th string; Excel uses it for fast lookup and
  // wants at most 128 buckets of at least 8 strings.
  const std::size_t dsst = std::max<std::size_t>(8, unique / 128 + 1);
  std::vector<std::pair<std::uint32_t, std::uint16_t>> buckets;

  RecordSplitter rec(g, kSst, [&] { out.MaybeFlush(); });
  Put32(g, references);
  Put32(g, static_cast<std::uint32_t>(unique));
  std::vector<char16_t> units;
  for (std::size_t i = 0; i < unique; ++i) {
    ToUtf16(pool.At(i), units);
    const bool compressed = std::all_of(units.begin(), units.end(), [](char16_t u) { return u < 0x100; });
    const std::size_t charSize = compressed ? 1 : 2;
    const char flags = compressed ? 0 : 1;
    // A string's header never splits, and at least one character follows it.
    if (rec.Room() < 3 + charSize) rec.Continue();
    if (i % dsst == 0)
      buckets.emplace_back(static_cast<std::uint32_t>(streamPos()),
                           static_cast<std::uint16_t>(g.size() - rec.Header()));
    Put16(g, static_cast<std::uint32_t>(units.size()));
    g.push_back(flags);
    for (std::size_t pos = 0; pos < units.size();) {
      std::size_t take = std::min(rec.Room() / charSize, units.size() - pos);
      // Readers decode each piece on its own: keep surrogate pairs together.
      if (take > 0 && pos + take < units.size() && units[pos + take - 1] >= 0xD800 && units[pos + take - 1] < 0xDC00)
        --take;
      if (take == 0) {
        // The rest of a split string starts with its own flags byte.
        rec.Continue();
        g.push_back(flags);
        continue;
      }
      for (std::size_t k = pos; k < pos + take; ++k) {
        if (compressed) g.push_back(static_cast<char>(units[k]));
        else Put16(g, units[k]);
      }
      pos += take;
    }
  }
  rec.End();

  std::string ext;
  Put16(ext, static_cast<std::uint32_t>(dsst));
  for (const auto& [ib, cb] : buckets) {
    Put32(ext, ib);
    Put16(ext, cb);
    Put16(ext, 0);
  }
  Record(g, kExtSst, ext);
  out.MaybeFlush();
}

std::string Bof(std::uint16_t kind) {
  return Bytes([&](std::string& d) {
    Put16(d, 0x0600);  // BIFF8
    Put16(d, kind);
    Put16(d, 0x0DBB);  // build and year of Excel 97
    Put16(d, 0x07CC);
    Put32(d, 0);
    Put32(d, 0x06);  // lowest version that can read the file
  });
}

std::string Font(bool bold) {
  return Bytes([&](std::string& d) {
    Put16(d, 200);          // 10 points in twips
    Put16(d, bold ? 1 : 0);  // the old bold flag, besides the weight
    Put16(d, 0x7FFF);  // automatic colour
    Put16(d, bold ? 700 : 400);
    Put16(d, 0);
    d.push_back(0);  // underline
    d.push_back(0);  // family
    d.push_back(0);  // character set
    d.push_back(0);
    d.push_back(5);  // "Arial", 8-bit
    d.push_back(0);
    d.append("Arial");
  });
}

// Excel's built-in layout: 15 style XFs, then cell XFs. A style XF marks
// the attributes it leaves to the cell; a cell XF those it sets itself.
std::string Xf(std::uint16_t font, bool style, std::uint8_t attributes, std::uint16_t format = 0) {
  return Bytes([&](std::string& d) {
    Put16(d, font);
    Put16(d, format);                   // 0: General
    Put16(d, style ? 0xFFF5 : 0x0001);  // locked; a style has no parent
    d.push_back(0x20);                   // bottom aligned
    d.push_back(0);
    d.push_back(0);
    d.push_back(static_cast<char>(attributes));
    Put32(d, 0);  // no borders
    Put32(d, 0);
    Put16(d, 0x20C0);  // automatic pattern colours
  });
}

// The globals up to the shared strings, which AppendSst adds.
std::string GlobalsHead(const std::vector<std::string>& names, std::vector<std::size_t>& sheetOffsetAt, bool typed) {
  std::string g;
  Record(g, kBof, Bof(0x0005));
  Record(g, kCodePage, Bytes([](std::string& d) { Put16(d, 1200); }));  // UTF-16
  Record(g, kWindow1, Bytes([](std::string& d) {
           Put16(d, 0), Put16(d, 0), Put16(d, 0x4000), Put16(d, 0x2000);  // position and size
           Put16(d, 0x0038);                                              // scroll bars and tabs shown
           Put16(d, 0), Put16(d, 0), Put16(d, 1), Put16(d, 0x0258);       // first tab active
         }));
  // Font index 4 does not exist in BIFF, so the fifth record is font 5.
  for (int i = 0; i < 4; ++i) Record(g, kFont, Font(false));
  Record(g, kFont, Font(true));
  if (typed)
    for (std::size_t i = 0; i < std::size(kDateFormats); ++i)
      Record(g, kFormat, Bytes([&](std::string& d) {
               const std::string_view code = kDateFormats[i];
               Put16(d, static_cast<std::uint32_t>(kFirstOwnFormat + i));
               Put16(d, static_cast<std::uint32_t>(code.size()));
               d.push_back(0);  // 8-bit characters
               d.append(code);
             }));
  Record(g, kXf, Xf(0, true, 0x00));
  for (int i = 1; i < 15; ++i) Record(g, kXf, Xf(0, true, 0xF4));
  Record(g, kXf, Xf(0, false, 0x00));  // kDataXf
  Record(g, kXf, Xf(5, false, 0x08));  // kCaptionXf: font set
  if (typed)
    for (std::size_t i = 0; i < std::size(kDateFormats); ++i)  // from kDateXf: number format set
      Record(g, kXf, Xf(0, false, 0x04, static_cast<std::uint16_t>(kFirstOwnFormat + i)));
  Record(g, kStyle, Bytes([](std::string& d) {
           Put16(d, 0x8000);  // built-in "Normal" on XF 0
           d.push_back(0);
           d.push_back(static_cast<char>(0xFF));
         }));
  std::vector<char16_t> units;
  for (const std::string& name : names) {
    sheetOffsetAt.push_back(g.size() + 4);  // filled in once the sheet is written
    const bool ascii =
        std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    Record(g, kBoundSheet, Bytes([&](std::string& d) {
             Put32(d, 0);
             d.push_back(0);  // visible worksheet
             d.push_back(0);
             if (ascii) {
               d.push_back(static_cast<char>(name.size()));
               d.push_back(0);
               d.append(name);
               return;
             }
             // Any other name goes as UTF-16.
             ToUtf16(name, units);
             d.push_back(static_cast<char>(units.size()));
             d.push_back(1);
             for (char16_t u : units) Put16(d, u);
           }));
  }
  return g;
}

void PutLabelSst(std::string& out, std::uint32_t row, std::size_t col, std::uint16_t xf, std::uint32_t isst) {
  char rec[14];
  Set16(rec, kLabelSst);
  Set16(rec + 2, 10);
  Set16(rec + 4, row);
  Set16(rec + 6, static_cast<std::uint32_t>(col));
  Set16(rec + 8, xf);
  Set32(rec + 10, isst);
  out.append(rec, sizeof rec);
}

void PutNumber(std::string& out, std::uint32_t row, std::size_t col, std::uint16_t xf, double value) {
  char rec[18];
  Set16(rec, kNumber);
  Set16(rec + 2, 14);
  Set16(rec + 4, row);
  Set16(rec + 6, static_cast<std::uint32_t>(col));
  Set16(rec + 8, xf);
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  Set32(rec + 10, static_cast<std::uint32_t>(bits));
  Set32(rec + 14, static_cast<std::uint32_t>(bits >> 32));
  out.append(rec, sizeof rec);
}

void PWriteAll(int fd, const std::string& bytes, std::uint64_t offset, const std::filesystem::path& file) {
  if (!os::WriteAllAt(fd, bytes, offset))
    throw std::system_error(errno, std::generic_category(), "Cannot write " + file.string());
}

std::string DirectoryEntry(std::u16string_view name, std::uint8_t type, std::uint32_t child, std::uint32_t start,
                           std::uint64_t size) {
  std::string d;
  for (char16_t c : name) Put16(d, c);
  d.resize(64, '\0');
  Put16(d, name.empty() ? 0 : static_cast<std::uint32_t>((name.size() + 1) * 2));
  d.push_back(static_cast<char>(type));
  d.push_back(type == 0 ? 0 : 1);  // black
  Put32(d, kNoStream);             // left sibling
  Put32(d, kNoStream);             // right sibling
  Put32(d, child);
  d.resize(116, '\0');  // class id, state bits, times
  Put32(d, start);
  Put32(d, static_cast<std::uint32_t>(size));
  Put32(d, static_cast<std::uint32_t>(size >> 32));
  return d;
}

// Lays out the compound file around the Workbook stream that starts at
// sector 0: after the stream the FAT, then the DIFAT sectors the FAT needs
// past the header's 109 entries, then the directory. Returns the header.
std::string FinishCompoundFile(OutBuffer& out, std::uint64_t streamSize) {
  const std::size_t streamSectors = static_cast<std::size_t>((streamSize + kSector - 1) / kSector);
  std::size_t fat = 1, difat = 0;
  for (;;) {
    const std::size_t total = streamSectors + fat + difat + 1;
    const std::size_t f = (total + kIdsPerSector - 1) / kIdsPerSector;
    const std::size_t d = f > kHeaderFatIds ? (f - kHeaderFatIds + kIdsPerSector - 2) / (kIdsPerSector - 1) : 0;
    if (f == fat && d == difat) break;
    fat = f;
    difat = d;
  }
  const std::size_t fatStart = streamSectors, difatStart = fatStart + fat, dirSector = difatStart + difat;

  std::string& buf = out.Text();
  for (std::size_t i = 0; i < fat * kIdsPerSector; ++i) {
    std::uint32_t v = kFreeSect;
    if (i + 1 < streamSectors) v = static_cast<std::uint32_t>(i + 1);
    else if (i + 1 == streamSectors) v = kEndOfChain;
    else if (i >= fatStart && i < difatStart) v = kFatSect;
    else if (i >= difatStart && i < dirSector) v = kDifSect;
    else if (i == dirSector) v = kEndOfChain;
    Put32(buf, v);
    out.MaybeFlush();
  }
  for (std::size_t d = 0; d < difat; ++d) {
    for (std::size_t k = 0; k < kIdsPerSector - 1; ++k) {
      const std::size_t n = kHeaderFatIds + d * (kIdsPerSector - 1) + k;
      Put32(buf, n < fat ? static_cast<std::uint32_t>(fatStart + n) : kFreeSect);
    }
    Put32(buf, d + 1 < difat ? static_cast<std::uint32_t>(difatStart + d + 1) : kEndOfChain);
  }
  buf += DirectoryEntry(u"Root Entry", 5, 1, kEndOfChain, 0);
  buf += DirectoryEntry(u"Workbook", 2, kNoStream, 0, streamSize);
  buf += DirectoryEntry(u"", 0, kNoStream, 0, 0);
  buf += DirectoryEntry(u"", 0, kNoStream, 0, 0);

  std::string h;
  h.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
  h.append(16, '\0');       // class id
  Put16(h, 0x003E);         // minor version
  Put16(h, 0x0003);         // major version 3: 512-byte sectors
  Put16(h, 0xFFFE);         // little-endian
  Put16(h, 9);              // sector shift
  Put16(h, 6);              // mini sector shift
  h.append(6, '\0');
  Put32(h, 0);              // directory sectors (always 0 in version 3)
  Put32(h, static_cast<std::uint32_t>(fat));
  Put32(h, static_cast<std::uint32_t>(dirSector));
  Put32(h, 0);              // transactions
  Put32(h, kMinStream);     // mini stream cutoff
  Put32(h, kEndOfChain);    // no mini FAT
  Put32(h, 0);
  Put32(h, difat > 0 ? static_cast<std::uint32_t>(difatStart) : kEndOfChain);
  Put32(h, static_cast<std::uint32_t>(difat));
  for (std::size_t k = 0; k < kHeaderFatIds; ++k)
    Put32(h, k < fat ? static_cast<std::uint32_t>(fatStart + k) : kFreeSect);
  return h;
}

}  // namespace

namespace {

using exporting::SheetPart;

// The limits of the format, in the user's words: the box shows them.
constexpr char kXlsTooWide[] = "EXCEL 97-2003文件(.xls)的工作表最多256列，请导出为EXCEL 2007文件(.xlsx)。";
constexpr char kXlsTooLarge[] = "单元格太多，EXCEL 97-2003文件(.xls)放不下，请导出为EXCEL 2007文件(.xlsx)。";

void WriteParts(const std::vector<SheetPart>& parts, const std::filesystem::path& file) {
  for (const SheetPart& p : parts)
    if (p.source->ColumnCount() > 256) throw ExportRefused(kXlsTooWide);

  // First pass: the shared strings and the column widths, each source's
  // widths over all its sheets, so that the sheets a long result continues
  // on look like the first.
  TextPool pool;  // the shared string table
  std::vector<std::pair<const ExportSource*, std::vector<std::size_t>>> widthsOf;
  std::uint64_t references = 0;
  bool anyTyped = false;
  exporting::CellValue value;
  for (const SheetPart& p : parts) {
    const ExportSource& source = *p.source;
    const std::size_t cols = source.ColumnCount();
    const bool typed = source.HasTypedCells();
    anyTyped |= typed;
    for (std::size_t c = 0; c < cols; ++c) {
      const std::string_view v = Stored(source.Caption(c));
      if (v.empty()) continue;
      pool.Intern(v);
      ++references;
    }
    std::vector<std::size_t>* widths = nullptr;
    for (auto& [s, w] : widthsOf)
      if (s == p.source) widths = &w;
    if (!widths) {
      widths = &widthsOf.emplace_back(p.source, std::vector<std::size_t>(cols)).second;
      for (std::size_t c = 0; c < cols; ++c) (*widths)[c] = Positions(Stored(source.Caption(c)));
    }
    for (std::size_t r = p.first; r < p.last; ++r)
      for (std::size_t c = 0; c < cols; ++c) {
        const std::string_view v = Stored(source.Cell(r, c));
        if (v.empty()) continue;
        if (v.size() * 2 > (*widths)[c]) (*widths)[c] = std::max((*widths)[c], Positions(v));
        if (typed && exporting::TypedValue(source.Kind(r, c), v, value)) continue;
        pool.Intern(v);
        ++references;
      }
  }
  // Beyond this the stream would pass kMaxStream anyway.
  if (references > 0xFFFFFFFF) throw ExportRefused(kXlsTooLarge);

  std::vector<std::string> names;
  for (const SheetPart& p : parts) names.push_back(p.name);
  std::vector<std::size_t> sheetOffsetAt;
  const std::string globals = GlobalsHead(names, sheetOffsetAt, anyTyped);

  AtomicFile f(file);
  OutBuffer out(f);
  out.Put(std::string(kSector, '\0'));  // the header, written last
  out.Put(globals);                     // at the start of the stream, where sheetOffsetAt counts from
  AppendSst(out, pool, static_cast<std::uint32_t>(references));
  Record(out.Text(), kEof, {});
  std::vector<std::uint64_t> sheetOffsets;
  for (std::size_t s = 0; s < parts.size(); ++s) {
    const SheetPart& p = parts[s];
    const ExportSource& source = *p.source;
    const std::size_t cols = source.ColumnCount();
    const bool typed = source.HasTypedCells();
    const std::vector<std::size_t>* widths = nullptr;
    for (const auto& [src, w] : widthsOf)
      if (src == p.source) widths = &w;
    const std::size_t first = p.first, last = p.last;
    sheetOffsets.push_back(out.Offset() - kSector);
    std::string& buf = out.Text();
    Record(buf, kBof, Bof(0x0010));
    for (std::size_t c = 0; c < cols; ++c)
      Record(buf, kColInfo, Bytes([&](std::string& d) {
               Put16(d, static_cast<std::uint32_t>(c)), Put16(d, static_cast<std::uint32_t>(c));
               Put16(d, static_cast<std::uint32_t>(exporting::SheetColumnChars((*widths)[c]) * 256));
               Put16(d, kDataXf), Put16(d, 0), Put16(d, 0);
             }));
    Record(buf, kDimensions, Bytes([&](std::string& d) {
             Put32(d, 0), Put32(d, static_cast<std::uint32_t>(last - first + 1));
             Put16(d, 0), Put16(d, static_cast<std::uint32_t>(cols)), Put16(d, 0);
           }));
    for (std::size_t c = 0; c < cols; ++c) {
      const std::string_view v = Stored(source.Caption(c));
      if (!v.empty()) PutLabelSst(out.Text(), 0, c, kCaptionXf, pool.Find(v));
    }
    for (std::size_t r = first; r < last; ++r) {
      std::string& cells = out.Text();
      const auto row = static_cast<std::uint32_t>(r - first + 1);
      for (std::size_t c = 0; c < cols; ++c) {
        const std::string_view v = Stored(source.Cell(r, c));
        if (v.empty()) continue;
        if (typed && exporting::TypedValue(source.Kind(r, c), v, value)) {
          const auto xf = value.format == exporting::ValueFormat::General
                              ? kDataXf
                              : static_cast<std::uint16_t>(kDateXf + static_cast<int>(value.format) - 1);
          PutNumber(cells, row, c, xf, value.value);
        } else {
          PutLabelSst(cells, row, c, kDataXf, pool.Find(v));
        }
      }
      out.MaybeFlush();
    }
    Record(out.Text(), kWindow2, Bytes([&](std::string& d) {
             // Grid, headers, zeros, outline symbols; the first sheet is
             // the selected one.
             Put16(d, s == 0 ? 0x06B6 : 0x00B6);
             Put16(d, 0), Put16(d, 0), Put32(d, 0x40), Put16(d, 0), Put16(d, 0), Put32(d, 0);
           }));
    Record(out.Text(), kEof, {});
    out.MaybeFlush();
  }
  std::uint64_t streamSize = out.Offset() - kSector;
  if (streamSize > kMaxStream) throw ExportRefused(kXlsTooLarge);
  if (streamSize < kMinStream) {
    out.Put(std::string(kMinStream - streamSize, '\0'));
    streamSize = kMinStream;
  }
  if (streamSize % kSector != 0) out.Put(std::string(kSector - streamSize % kSector, '\0'));
  const std::string header = FinishCompoundFile(out, streamSize);
  out.Flush();

  PWriteAll(f.Fd(), header, 0, file);
  for (std::size_t s = 0; s < parts.size(); ++s) {
    std::string at;
    Put32(at, static_cast<std::uint32_t>(sheetOffsets[s]));
    PWriteAll(f.Fd(), at, kSector + sheetOffsetAt[s], file);
  }
  f.Commit();
}

}  // namespace

void WriteXls(const ExportSource& source, const std::filesystem::path& file, std::size_t dataRowsPerSheet) {
  WriteParts(exporting::SheetsOf(source, dataRowsPerSheet, kXlsDataRowsPerSheet), file);
}

void WriteXlsSheets(std::span<const ExportSheet> sheets, const std::filesystem::path& file) {
  WriteParts(exporting::SheetsOf(sheets, kXlsDataRowsPerSheet), file);
}

}  // namespace phoneloc
