#include "core/locdata/DbImport.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <system_error>
#include <unordered_map>

#include "core/base/AtomicFile.h"
#include "core/lookup/LocationCache.h"
#include "core/base/Codec.h"
#include "core/base/InputFile.h"
#include "core/base/LittleEndian.h"
#include "core/base/Os.h"
#include "core/base/Text.h"
#include "core/lookup/DBPkg.h"
#include "core/locdata/PrefixRows.h"
#include "core/locdata/SourceText.h"

namespace phoneloc {
namespace {

constexpr std::size_t kDatHeader = 8;
constexpr std::size_t kDatEntry = 9;
// Mobile numbers begin with 1; an index entry outside this range is damage.
constexpr std::uint32_t kMinDatPrefix = 1000000;
constexpr std::uint32_t kMaxDatPrefix = 1999999;
// Every seven-digit prefix with long names fits in a few hundred MB; a
// larger source is no location table (or a device that never ends).
constexpr std::uint64_t kMaxSourceBytes = 1ull << 30;

// Caller guarantees at + 4 <= b.size().
std::uint32_t Le32(std::string_view b, std::size_t at) { return le::U32(b.data() + at); }

[[noreturn]] void Fail(std::string_view source, const std::string& place, const std::string& what) {
  std::string msg(source);
  msg += ": ";
  msg += place;
  msg += ": ";
  msg += what;
  throw ImportError(msg);
}

std::string Byte(std::size_t offset) { return "byte " + std::to_string(offset); }
std::string Line(std::size_t line) { return "line " + std::to_string(line); }

// A short, single-line rendering of untrusted text for an error message.
std::string Excerpt(std::string_view s) {
  std::string_view cut = CutPositions(s, 24);
  std::string r;
  for (char c : cut) r += static_cast<unsigned char>(c) < 32 ? '?' : c;
  if (cut.size() < s.size()) r += "...";
  return r;
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && SameName(s.substr(s.size() - suffix.size()), suffix);
}

// Dense "seen" marks for seven-digit keys.
class PrefixSet {
 public:
  PrefixSet() : bits_(10000000, false) {}
  // False when the key was there already.
  bool Insert(std::uint32_t key) {
    if (bits_[key]) return false;
    bits_[key] = true;
    return true;
  }

 private:
  std::vector<bool> bits_;
};

// Chinese postcodes have six digits; shared files carry some that went
// through a number column (63000 for 063000).
std::string PostCodeOf(std::string_view s) {
  constexpr std::size_t kDigits = 6;
  if (s.empty() || s.size() >= kDigits || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::string(s);
  return std::string(kDigits - s.size(), '0') + std::string(s);
}

bool SevenDigits(std::string_view s, std::uint32_t& value) {
  if (s.size() != 7) return false;
  std::uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  value = v;
  return true;
}

// ---- CSV -------------------------------------------------------------------

// Reads records from text that comes in pieces of whole lines; a quoted
// field may still span pieces.
class CsvReader {
 public:
  CsvReader(std::function<bool(std::string&)> nextPiece, std::string_view source)
      : nextPiece_(std::move(nextPiece)), source_(source) {}

  // The next record and the line it starts on; false at the end.
  bool Next(std::vector<std::string>& fields, std::size_t& startLine) {
    for (;;) {
      if (i_ >= t_.size() && !More()) return false;
      const std::size_t from = i_, fromLine = line_;
      if (Parse(fields, startLine)) return true;
      // The record may go on in the next piece: read it again with that,
      // or as the end of the text when there is none.
      i_ = from;
      line_ = fromLine;
      More();
    }
  }

 private:
  // Appends the next piece to what is left of the text; false at the end.
  bool More() {
    if (done_) return false;
    t_.erase(0, i_);
    i_ = 0;
    std::string piece;
    while (!(done_ = !nextPiece_(piece)) && piece.empty()) {
    }
    if (done_) return false;
    t_ += piece;
    return true;
  }

  // False when the text ends inside a quoted field before the last piece.
  bool Parse(std::vector<std::string>& fields, std::size_t& startLine) {
    fields.clear();
    startLine = line_;
    for (;;) {
      std::string field;
      if (i_ < t_.size() && t_[i_] == '"') {
        quoteLine_ = line_;
        ++i_;
        for (;;) {
          if (i_ >= t_.size()) {
            if (!done_) return false;
            Fail(source_, Line(quoteLine_), "a quoted field is not closed");
          }
          char c = t_[i_];
          if (c == '"') {
            if (i_ + 1 >= t_.size() && !done_) return false;
            if (i_ + 1 < t_.size() && t_[i_ + 1] == '"') {
              field += '"';
              i_ += 2;
              continue;
            }
            ++i_;
            break;
          }
          if (c == '\r' && i_ + 1 >= t_.size() && !done_) return false;
          if (c == '\n' || (c == '\r' && (i_ + 1 >= t_.size() || t_[i_ + 1] != '\n'))) ++line_;
          field += c;
          ++i_;
        }
        if (i_ < t_.size() && t_[i_] != ',' && t_[i_] != '\r' && t_[i_] != '\n')
          Fail(source_, Line(line_), "text follows a closing quote; a quote inside a quoted field must be doubled");
      } else {
        std::size_t e = i_;
        while (e < t_.size() && t_[e] != ',' && t_[e] != '\r' && t_[e] != '\n') ++e;
        field.assign(std::string_view(t_).substr(i_, e - i_));
        i_ = e;
      }
      fields.push_back(std::move(field));
      if (i_ >= t_.size()) return true;
      char c = t_[i_++];
      if (c == ',') continue;
      if (c == '\r' && i_ < t_.size() && t_[i_] == '\n') ++i_;
      ++line_;
      return true;
    }
  }

  std::function<bool(std::string&)> nextPiece_;
  std::string_view source_;
  std::string t_;
  std::size_t i_ = 0;
  std::size_t line_ = 1;
  std::size_t quoteLine_ = 1;
  bool done_ = false;
};

bool BlankRecord(const std::vector<std::string>& fields) {
  for (const auto& f : fields)
    if (!TrimCtl(f).empty()) return false;
  return true;
}

void AppendCsvField(std::string& out, std::string_view v) {
  if (v.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += v;
    return;
  }
  out += '"';
  for (char c : v) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

// ---- writing ---------------------------------------------------------------

class Sqlite {
 public:
  explicit Sqlite(const std::filesystem::path& file) {
    int rc = sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) Throw(db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc));
  }
  ~Sqlite() {
    sqlite3_finalize(st_);
    sqlite3_close(db_);
  }
  Sqlite(const Sqlite&) = delete;
  Sqlite& operator=(const Sqlite&) = delete;

  void Exec(const char* sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : sqlite3_errmsg(db_);
      sqlite3_free(err);
      Throw(msg);
    }
  }
  void Prepare(const char* sql) {
    sqlite3_finalize(st_);
    st_ = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &st_, nullptr) != SQLITE_OK) Throw(sqlite3_errmsg(db_));
  }
  void Bind(int col, std::string_view v) {
    if (sqlite3_bind_text(st_, col, v.data(), static_cast<int>(v.size()), SQLITE_STATIC) != SQLITE_OK)
      Throw(sqlite3_errmsg(db_));
  }
  void Step() {
    if (sqlite3_step(st_) != SQLITE_DONE) Throw(sqlite3_errmsg(db_));
    sqlite3_reset(st_);
  }
  void Close() {
    sqlite3_finalize(st_);
    st_ = nullptr;
    int rc = sqlite3_close(db_);
    if (rc != SQLITE_OK) Throw(sqlite3_errstr(rc));
    db_ = nullptr;
  }

 private:
  [[noreturn]] static void Throw(const std::string& msg) {
    throw DatabaseError("Cannot write the database: " + msg);
  }
  sqlite3* db_ = nullptr;
  sqlite3_stmt* st_ = nullptr;
};

std::string FileDate(const std::filesystem::path& p) {
  os::FileInfo info;
  if (!os::Stat(p, info)) return {};
  std::tm tm{};
  if (!os::LocalTime(info.modified, tm)) return {};
  char buf[16];
  std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return std::string(buf, n);
}

}  // namespace

namespace {

SourceKind KindOf(std::string_view head, std::uint64_t size, std::string_view sourceName) {
  if (EndsWithNoCase(sourceName, ".csv")) return SourceKind::Csv;
  if (EndsWithNoCase(sourceName, ".dat")) return SourceKind::PhoneDat;
  if (size > kDatHeader && head.size() >= kDatHeader) {
    std::uint32_t index = Le32(head, 4);
    if (index >= kDatHeader && index < size && (size - index) % kDatEntry == 0) return SourceKind::PhoneDat;
  }
  return SourceKind::Csv;
}

}  // namespace

SourceKind DetectSourceKind(std::string_view bytes, std::string_view sourceName) {
  return KindOf(bytes.substr(0, kDatHeader), bytes.size(), sourceName);
}

std::string_view CardTypeName(unsigned code) {
  static constexpr std::array<std::string_view, 9> kNames = {
      "未知",           "中国移动",           "中国联通",
      "中国电信",       "中国电信虚拟运营商", "中国联通虚拟运营商",
      "中国移动虚拟运营商", "中国广电",           "中国广电虚拟运营商",
  };
  return code < kNames.size() ? kNames[code] : kNames[0];
}

std::string VersionToDate(std::string_view version) {
  std::string_view v = TrimCtl(version);
  if (v.size() == 4 && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    int month = (v[2] - '0') * 10 + (v[3] - '0');
    if (month >= 1 && month <= 12) return "20" + std::string(v.substr(0, 2)) + "-" + std::string(v.substr(2));
  }
  return SanitizeUtf8(v);
}

namespace {

// Where a parser puts what it reads: the rows by prefix, and what it counts
// and finds (date, duplicates, skipped entries) into facts, whose rows stay
// empty.
struct Scan {
  ParsedSource& facts;
  PlaceTable& places;
  std::vector<PrefixRow>& rows;
};

// Bytes of a source by offset; the view lasts until the next call. Fewer
// bytes than asked only at the end of the file.
using ReadBytes = std::function<std::string_view(std::uint64_t offset, std::size_t n)>;

// How many index entries are read at once from a file.
constexpr std::size_t kEntriesPerRead = 1 << 16;

void ScanPhoneDat(std::uint64_t size, const ReadBytes& read, std::string_view source, Scan scan) {
  if (size < kDatHeader)
    Fail(source, Byte(size), "the file is truncated: " + std::to_string(size) + " bytes, the header alone needs 8");
  const std::string head(read(0, kDatHeader));
  if (head.size() < kDatHeader) Fail(source, Byte(head.size()), "the file is truncated");
  const std::uint32_t indexAt = Le32(head, 4);
  if (indexAt < kDatHeader || indexAt > size)
    Fail(source, Byte(4),
         "index offset " + std::to_string(indexAt) + " is outside the file (" + std::to_string(size) + " bytes)");
  const std::uint64_t indexBytes = size - indexAt;
  if (indexBytes % kDatEntry != 0)
    Fail(source, Byte(indexAt + indexBytes / kDatEntry * kDatEntry),
         "the file is truncated inside an index entry (" + std::to_string(indexBytes % kDatEntry) +
             " of 9 bytes)");

  ParsedSource& out = scan.facts;
  out.date = VersionToDate(head.substr(0, 4));

  // The record area is held whole: it grows with the distinct places, and
  // every entry may point anywhere into it.
  const std::string records(read(0, indexAt));
  if (records.size() < indexAt) Fail(source, Byte(records.size()), "the file is truncated");
  // Files saved by text editors may carry a BOM in front of the first
  // record; entries then point either at the BOM or just behind it.
  std::size_t firstRecord = kDatHeader;
  if (std::string_view(records).substr(kDatHeader).starts_with("\xEF\xBB\xBF")) firstRecord += 3;
  const bool gbk = DetectEncoding(std::string_view(records).substr(firstRecord)) == TextEncoding::Gbk;

  std::vector<std::string> faults;
  // Offset -> place of the record (>= 0) or index into faults (-1 - i).
  // Many entries share a record; a bad one is judged once, so that a
  // damaged record costs one search for its NUL, not one per entry.
  std::unordered_map<std::uint32_t, std::int64_t> byOffset;
  // A record's place before the card type is known.
  struct Record {
    std::string province, city, postCode, areaCode;
  };
  std::vector<Record> decoded;
  auto judge = [&](std::uint32_t at) -> std::int64_t {
    auto fault = [&](std::string what) {
      faults.push_back(std::move(what));
      return -static_cast<std::int64_t>(faults.size());
    };
    if (at < kDatHeader || at >= indexAt)
      return fault("record offset " + std::to_string(at) + " is outside the record area (bytes 8 to " +
                   std::to_string(indexAt) + ")");
    // Records follow one another, each ended by its NUL. Decoding from the
    // middle of one would let a small file make every entry decode most of
    // the record area again: time and memory growing with the square of the
    // file's size.
    if (at == kDatHeader) at = static_cast<std::uint32_t>(firstRecord);
    if (at != firstRecord && (at < firstRecord || records[at - 1] != '\0'))
      return fault("record offset " + std::to_string(at) + " points inside a record, not at its start");
    const void* nul = std::memchr(records.data() + at, 0, records.size() - at);
    if (!nul) return fault("the record at byte " + std::to_string(at) + " has no terminating NUL before the index");
    std::string_view raw(records.data() + at,
                         static_cast<std::size_t>(static_cast<const char*>(nul) - (records.data() + at)));
    std::string text = gbk ? GbkToUtf8(raw) : SanitizeUtf8(raw);
    std::array<std::string_view, 4> f;
    std::size_t n = 0, start = 0;
    std::string_view tv(text);
    for (;;) {
      std::size_t bar = tv.find('|', start);
      if (n < f.size()) f[n] = tv.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
      ++n;
      if (bar == std::string_view::npos) break;
      start = bar + 1;
    }
    if (n < 4)
      return fault("the record \"" + Excerpt(text) + "\" at byte " + std::to_string(at) + " has " +
                   std::to_string(n) + " fields, needs 4 (province|city|postcode|areacode)");
    decoded.push_back({std::string(f[0]), std::string(f[1]), PostCodeOf(f[2]), std::string(f[3])});
    return static_cast<std::int64_t>(decoded.size() - 1);
  };
  // (record, card type) -> place.
  std::unordered_map<std::uint64_t, std::uint32_t> placeOf;

  const std::uint64_t entries = indexBytes / kDatEntry;
  PrefixSet seen;
  auto skip = [&](std::uint64_t at, std::string_view why) {
    if (out.skipped++ == 0) out.firstSkipReason = why;
    if (out.skippedAt.size() < kSkippedOffsetsKept) out.skippedAt.push_back(static_cast<std::size_t>(at));
  };
  for (std::uint64_t k = 0; k < entries;) {
    const std::size_t batch = static_cast<std::size_t>(std::min<std::uint64_t>(kEntriesPerRead, entries - k));
    const std::string_view b = read(indexAt + k * kDatEntry, batch * kDatEntry);
    if (b.size() < batch * kDatEntry) Fail(source, Byte(indexAt + k * kDatEntry + b.size()), "the file is truncated");
    for (std::size_t e = 0; e < batch; ++e, ++k) {
      const std::size_t in = e * kDatEntry;
      const std::uint64_t at = indexAt + k * kDatEntry;
      const std::uint32_t prefix = Le32(b, in);
      const std::uint32_t recordOffset = Le32(b, in + 4);
      const auto type = static_cast<unsigned char>(b[in + 8]);
      if (prefix < kMinDatPrefix || prefix > kMaxDatPrefix) {
        skip(at, "prefix " + std::to_string(prefix) + " is not a mobile prefix from 1000000 to 1999999");
        continue;
      }
      auto [it, fresh] = byOffset.try_emplace(recordOffset, 0);
      if (fresh) it->second = judge(recordOffset);
      if (it->second < 0) {
        skip(at, faults[static_cast<std::size_t>(-it->second - 1)]);
        continue;
      }
      if (!seen.Insert(prefix)) {
        ++out.duplicates;
        continue;
      }
      const std::string_view card = CardTypeName(type);
      if (card == CardTypeName(0)) ++out.unknownCardTypes;
      const auto record = static_cast<std::uint64_t>(it->second);
      auto [place, newPlace] = placeOf.try_emplace(record << 8 | type, 0);
      if (newPlace) {
        const Record& r = decoded[record];
        place->second = scan.places.Intern({r.province, r.city, r.areaCode, r.postCode, card});
      }
      scan.rows.push_back({prefix, place->second});
    }
  }
  if (entries > 0 && out.skipped == entries)
    Fail(source, Byte(out.skippedAt.front()),
         "none of the " + std::to_string(entries) + " index entries is usable; the first: " + out.firstSkipReason);
}

// The public parsers hand out whole rows.
void ExpandRows(ParsedSource& out, const PlaceTable& places, const std::vector<PrefixRow>& rows) {
  out.rows.reserve(rows.size());
  for (const PrefixRow& r : rows) out.rows.push_back(RowOf(places, r));
}

}  // namespace

ParsedSource ParsePhoneDat(std::string_view b, std::string_view source) {
  ParsedSource out;
  PlaceTable places;
  std::vector<PrefixRow> rows;
  ScanPhoneDat(b.size(),
               [&](std::uint64_t at, std::size_t n) { return b.substr(std::min<std::uint64_t>(at, b.size()), n); },
               source, {out, places, rows});
  ExpandRows(out, places, rows);
  return out;
}

namespace {

void ScanLocationCsv(const std::function<bool(std::string&)>& nextPiece, std::string_view source, Scan scan) {
  CsvReader reader(nextPiece, source);
  std::vector<std::string> fields;
  std::size_t line = 0;

  bool header = false;
  while (reader.Next(fields, line)) {
    if (!BlankRecord(fields)) {
      header = true;
      break;
    }
  }
  if (!header) Fail(source, Line(1), "no header row; the first row must name the columns, NUM among them");

  static constexpr std::array<std::string_view, 7> kColumns = {"NUM",      "PROVINCE", "CITY",      "AREACODE",
                                                               "POSTCODE", "RUNCOMP",  "UPDATEDATE"};
  constexpr std::size_t kDateColumn = 6;
  std::array<int, 7> col;
  col.fill(-1);
  for (std::size_t c = 0; c < kColumns.size(); ++c)
    for (std::size_t h = 0; h < fields.size(); ++h)
      if (SameName(fields[h], kColumns[c])) {
        col[c] = static_cast<int>(h);
        break;
      }
  if (col[0] < 0) Fail(source, Line(line), "the header row has no NUM column");

  ParsedSource& out = scan.facts;
  out.carriesDate = col[kDateColumn] >= 0;
  PrefixSet seen;
  auto get = [&](std::size_t c) -> std::string_view {
    int k = col[c];
    if (k < 0 || static_cast<std::size_t>(k) >= fields.size()) return {};
    return fields[static_cast<std::size_t>(k)];
  };
  while (reader.Next(fields, line)) {
    if (BlankRecord(fields)) continue;
    std::string_view num = TrimCtl(get(0));
    std::uint32_t key;
    if (!SevenDigits(num, key))
      Fail(source, Line(line), "NUM \"" + Excerpt(num) + "\" is not a seven-digit prefix");
    if (out.carriesDate) {
      const std::string_view date = TrimCtl(get(kDateColumn));
      if (date > out.date) out.date = date;
    }
    if (!seen.Insert(key)) {
      ++out.duplicates;
      continue;
    }
    scan.rows.push_back({key, scan.places.Intern({get(1), get(2), get(3), get(4), get(5)})});
  }
}

}  // namespace

ParsedSource ParseLocationCsv(std::string_view bytes, std::string_view source) {
  ParsedSource out;
  PlaceTable places;
  std::vector<PrefixRow> rows;
  std::string text = DecodeText(bytes);
  ScanLocationCsv(
      [&](std::string& piece) {
        if (text.empty()) return false;
        piece.swap(text);
        text.clear();
        return true;
      },
      source, {out, places, rows});
  ExpandRows(out, places, rows);
  return out;
}

MergedRows MergeSources(std::vector<ParsedSource>& sources) {
  // The leading eight bytes, big-endian, order keys as the text does, so
  // that whole strings are compared only when those bytes agree.
  struct Ref {
    std::uint64_t head;
    std::string_view num;
    std::uint32_t source, row;
  };
  auto head = [](std::string_view s) {
    std::uint64_t h = 0;
    for (std::size_t i = 0; i < 8; ++i)
      h = h << 8 | (i < s.size() ? static_cast<unsigned char>(s[i]) : 0u);
    return h;
  };
  auto sameNum = [](const Ref& a, const Ref& b) { return a.head == b.head && a.num == b.num; };
  std::vector<Ref> refs;
  std::size_t total = 0;
  for (const auto& s : sources) total += s.rows.size();
  refs.reserve(total);
  for (std::size_t s = 0; s < sources.size(); ++s)
    for (std::size_t r = 0; r < sources[s].rows.size(); ++r) {
      const std::string& num = sources[s].rows[r].num;
      refs.push_back({head(num), num, static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(r)});
    }
  std::sort(refs.begin(), refs.end(), [](const Ref& a, const Ref& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.num != b.num) return a.num < b.num;
    if (a.source != b.source) return a.source < b.source;
    return a.row < b.row;
  });

  MergedRows out;
  out.rows.reserve(refs.size());
  for (std::size_t i = 0; i < refs.size();) {
    std::size_t j = i + 1;
    while (j < refs.size() && sameNum(refs[j], refs[i])) ++j;
    const Ref& last = refs[j - 1];
    out.replaced += j - i - 1;
    out.rows.push_back(std::move(sources[last.source].rows[last.row]));
    i = j;
  }
  for (auto& s : sources) s.rows.clear();
  return out;
}

namespace {

// Every this many rows the writer tells how far it is.
constexpr std::size_t kRowsPerReport = 8192;

// rowsWritten is called every kRowsPerReport rows and once more before the
// rename; whatever it throws leaves the target as it was.
// beforeWrite runs once the lock is held, so that what it learns of the
// target stays true until the new file replaces it.
// rowAt fills the six columns of row i, valid until the next call.
using RowAt = std::function<void(std::size_t i, std::array<std::string_view, 6>& columns)>;

void WriteDatabase(const std::filesystem::path& path, std::size_t rowCount, const RowAt& rowAt, std::string_view date,
                   const std::function<void(std::size_t)>& rowsWritten, const std::function<void()>& onWait,
                   const std::function<void()>& beforeWrite = {}) {
  // Held until the snapshot beside the database is written too, so that
  // the two always come from the same import.
  FileLock lock(path, onWait);
  if (beforeWrite) beforeWrite();
  AtomicFile file(path);
  {
    Sqlite db(file.TempPath());
    // The temporary file is thrown away on any failure, so a rollback
    // journal and per-statement syncs would only cost time; AtomicFile
    // syncs the finished file before the rename.
    db.Exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN;"
            "CREATE TABLE T_L_MOBILEDB(NUM TEXT, PROVINCE TEXT, CITY TEXT, AREACODE TEXT, "
            "POSTCODE TEXT, RUNCOMP TEXT);"
            "CREATE TABLE UPDATEDATE(UPDATEDATE TEXT);");
    db.Prepare("INSERT INTO T_L_MOBILEDB VALUES(?,?,?,?,?,?)");
    std::array<std::string_view, 6> columns;
    for (std::size_t i = 0; i < rowCount; ++i) {
      if (rowsWritten && i % kRowsPerReport == 0) rowsWritten(i);
      rowAt(i, columns);
      for (int c = 0; c < 6; ++c) db.Bind(c + 1, columns[static_cast<std::size_t>(c)]);
      db.Step();
    }
    if (!date.empty()) {
      db.Prepare("INSERT INTO UPDATEDATE VALUES(?)");
      db.Bind(1, date);
      db.Step();
    }
    db.Exec("COMMIT;");
    db.Close();
  }
  if (rowsWritten) rowsWritten(rowCount);
  file.Commit();
  WriteLocationSnapshot(path);
}

// The rows of the database at path; 0 when there is none or it cannot be
// read, since replacing such a file loses nothing.
std::size_t RowsIn(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return 0;
  try {
    DBConnection c;
    c.Open(path);
    const ResultSet r = ResultSet::Run(c.Handle(), "select count(*) from T_L_MOBILEDB");
    if (r.RowCount() != 1 || r.ColumnCount() != 1) return 0;
    return static_cast<std::size_t>(std::stoull(std::string(r.Value(0, 0))));
  } catch (const std::exception&) {
    return 0;
  }
}

// Every source was sound and none gave a row: a phone.dat cut where its
// index begins, or a table with its header alone. Writing that would leave
// every number unknown.
std::string NothingToImport(const std::vector<SourceSummary>& sources) {
  std::string msg;
  for (const auto& s : sources) {
    if (!msg.empty()) msg += "; ";
    msg += s.name + (s.kind == SourceKind::PhoneDat ? ": the index has no entries" : ": no rows below the header");
  }
  return msg + "; nothing to import, the database is left as it was";
}

}  // namespace

void WriteLocationDatabase(const std::filesystem::path& path, const std::vector<LocationRow>& rows,
                           std::string_view date, const std::function<void()>& onWait) {
  WriteDatabase(
      path, rows.size(),
      [&](std::size_t i, std::array<std::string_view, 6>& c) {
        const LocationRow& r = rows[i];
        c = {r.num, r.province, r.city, r.areaCode, r.postCode, r.runComp};
      },
      date, {}, onWait);
}

std::string FormatLocationCsv(const std::vector<LocationRow>& rows, std::string_view date) {
  std::string out = "\xEF\xBB\xBFNUM,PROVINCE,CITY,AREACODE,POSTCODE,RUNCOMP,UPDATEDATE\r\n";
  std::string dateField;
  AppendCsvField(dateField, date);
  out.reserve(out.size() + rows.size() * (64 + dateField.size()));
  for (const auto& r : rows) {
    AppendCsvField(out, r.num);
    for (const std::string* f : {&r.province, &r.city, &r.areaCode, &r.postCode, &r.runComp}) {
      out += ',';
      AppendCsvField(out, *f);
    }
    out += ',';
    out += dateField;
    out += "\r\n";
  }
  return out;
}

ImportSummary ImportLocationData(const std::vector<std::filesystem::path>& sources, const std::filesystem::path& out,
                                 const std::optional<std::string>& dateOverride, const ImportProgress& progress,
                                 const std::function<void()>& onWait, const ShrinkCheck& shrink) {
  // Shares of the time a full-size phone.dat takes: reading and parsing,
  // merging, writing the rows; the rest is the commit and the snapshot,
  // after which no report comes. The sources' sizes divide the first.
  constexpr double kReading = 0.08, kMerging = 0.02, kWriting = 0.55;
  auto report = [&](double done) {
    if (progress && !progress(done)) throw ImportCancelled();
  };
  std::uint64_t totalBytes = 0, bytesRead = 0;
  std::vector<std::uint64_t> sizes;
  for (const auto& path : sources) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    sizes.push_back(ec ? 0 : static_cast<std::uint64_t>(size));
    totalBytes += sizes.back();
  }
  report(0);

  ImportSummary summary;
  // One table of places for all sources: a place they share is held once.
  PlaceTable places;
  std::vector<std::vector<PrefixRow>> keyed;
  keyed.reserve(sources.size());
  std::string newestFileDate;
  bool carriesDate = false;
  for (const auto& path : sources) {
    SourceSummary s;
    s.name = path.string();
    ParsedSource p;
    keyed.emplace_back();
    const Scan scan{p, places, keyed.back()};
    {
      // Read in pieces, never whole: a source may repeat its prefixes any
      // number of times.
      InputFile file(path);
      if (file.Size() > kMaxSourceBytes) throw InputFileError(path, InputFailure::TooBig, EFBIG, kMaxSourceBytes);
      std::string buffer;
      const ReadBytes read = [&](std::uint64_t at, std::size_t n) -> std::string_view {
        buffer.resize(n);
        std::size_t got = 0;
        while (got < n) {
          const std::int64_t r = os::ReadAt(file.Fd(), buffer.data() + got, n - got, at + got);
          if (r < 0) throw InputFileError(path, InputFailure::Other, errno);
          if (r == 0) break;
          got += static_cast<std::size_t>(r);
        }
        buffer.resize(got);
        return buffer;
      };
      s.kind = KindOf(read(0, kDatHeader), file.Size(), s.name);
      if (s.kind == SourceKind::PhoneDat) {
        ScanPhoneDat(file.Size(), read, s.name, scan);
      } else {
        SourceText text(path, kMaxSourceBytes);
        ScanLocationCsv([&](std::string& piece) { return text.Next(piece); }, s.name, scan);
      }
    }
    s.rowsRead = keyed.back().size() + p.duplicates;
    s.duplicates = p.duplicates;
    s.skipped = p.skipped;
    s.skippedAt = p.skippedAt;
    s.firstSkipReason = p.firstSkipReason;
    s.unknownCardTypes = p.unknownCardTypes;
    s.date = p.date;
    summary.date = std::max(summary.date, p.date);
    carriesDate = carriesDate || p.carriesDate || !p.date.empty();
    newestFileDate = std::max(newestFileDate, FileDate(path));
    summary.sources.push_back(std::move(s));
    bytesRead += sizes[summary.sources.size() - 1];
    report(totalBytes ? kReading * static_cast<double>(bytesRead) / static_cast<double>(totalBytes)
                      : kReading * static_cast<double>(summary.sources.size()) / static_cast<double>(sources.size()));
  }
  if (dateOverride) summary.date = *dateOverride;
  else if (!carriesDate) summary.date = newestFileDate;

  const std::vector<PrefixRow> merged = MergePrefixRows(keyed, summary.replaced);
  if (merged.empty()) throw ImportError(NothingToImport(summary.sources));
  summary.rowsWritten = merged.size();
  report(kReading + kMerging);
  const double rowCount = static_cast<double>(std::max<std::size_t>(merged.size(), 1));
  auto checkShrink = [&] {
    if (!shrink) return;
    const std::size_t before = RowsIn(out);
    if (merged.size() * 2 < before && !shrink(before, merged.size())) throw ImportShrinkRefused(before, merged.size());
  };
  std::string num;
  WriteDatabase(
      out, merged.size(),
      [&](std::size_t i, std::array<std::string_view, 6>& c) {
        num = PrefixText(merged[i].key);
        const PlaceFields f = places.Fields(merged[i].place);
        c = {num, f.province, f.city, f.areaCode, f.postCode, f.runComp};
      },
      summary.date,
      [&](std::size_t written) { report(kReading + kMerging + kWriting * static_cast<double>(written) / rowCount); },
      onWait, checkShrink);
  return summary;
}

}  // namespace phoneloc
