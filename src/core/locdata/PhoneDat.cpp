#include "core/locdata/PhoneDat.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

#include "core/base/Codec.h"
#include "core/base/LittleEndian.h"
#include "core/base/Text.h"

namespace phoneloc {
namespace import {
namespace {

constexpr std::size_t kDatEntry = 9;
// Mobile numbers begin with 1; an index entry outside this range is damage.
constexpr std::uint32_t kMinDatPrefix = 1000000;
constexpr std::uint32_t kMaxDatPrefix = 1999999;
// Caller guarantees at + 4 <= b.size().
std::uint32_t Le32(std::string_view b, std::size_t at) { return le::U32(b.data() + at); }

// Chinese postcodes have six digits; shared files carry some that went
// through a number column (63000 for 063000).
std::string PostCodeOf(std::string_view s) {
  constexpr std::size_t kDigits = 6;
  if (s.empty() || s.size() >= kDigits || !std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::string(s);
  return std::string(kDigits - s.size(), '0') + std::string(s);
}

}  // namespace

SourceKind KindOf(std::string_view head, std::uint64_t size, std::string_view sourceName) {
  if (EndsWithNoCase(sourceName, ".csv")) return SourceKind::Csv;
  if (EndsWithNoCase(sourceName, ".dat")) return SourceKind::PhoneDat;
  if (size > kDatHeader && head.size() >= kDatHeader) {
    std::uint32_t index = Le32(head, 4);
    if (index >= kDatHeader && index < size && (size - index) % kDatEntry == 0) return SourceKind::PhoneDat;
  }
  return SourceKind::Csv;
}

// How many index entries are read at once from a file.
constexpr std::size_t kEntriesPerRead = 1 << 16;

constexpr char kCutShort[] = "文件不完整（被截断）";

void ScanPhoneDat(std::uint64_t size, const ReadBytes& read, std::string_view source, Scan scan) {
  if (size < kDatHeader)
    Fail(source, Byte(size), "the file is truncated: " + std::to_string(size) + " bytes, the header alone needs 8",
         "文件不完整，只有 " + std::to_string(size) + " 字节，文件头就需要 8 字节");
  const std::string head(read(0, kDatHeader));
  if (head.size() < kDatHeader) Fail(source, Byte(head.size()), "the file is truncated", kCutShort);
  const std::uint32_t indexAt = Le32(head, 4);
  if (indexAt < kDatHeader || indexAt > size)
    Fail(source, Byte(4),
         "index offset " + std::to_string(indexAt) + " is outside the file (" + std::to_string(size) + " bytes)",
         "索引的位置 " + std::to_string(indexAt) + " 超出了文件（" + std::to_string(size) + " 字节）");
  const std::uint64_t indexBytes = size - indexAt;
  if (indexBytes % kDatEntry != 0)
    Fail(source, Byte(indexAt + indexBytes / kDatEntry * kDatEntry),
         "the file is truncated inside an index entry (" + std::to_string(indexBytes % kDatEntry) + " of 9 bytes)",
         "文件在一个索引条目中间被截断（只有 9 字节中的 " + std::to_string(indexBytes % kDatEntry) + " 字节）");

  ParsedSource& out = scan.facts;
  out.date = VersionToDate(head.substr(0, 4));

  // The record area is held whole: it grows with the distinct places, and
  // every entry may point anywhere into it.
  const std::string records(read(0, indexAt));
  if (records.size() < indexAt) Fail(source, Byte(records.size()), "the file is truncated", kCutShort);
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
      return fault("the record \"" + Excerpt(text) + "\" at byte " + std::to_string(at) + " has " + std::to_string(n) +
                   " fields, needs 4 (province|city|postcode|areacode)");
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
    if (b.size() < batch * kDatEntry)
      Fail(source, Byte(indexAt + k * kDatEntry + b.size()), "the file is truncated", kCutShort);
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
         "none of the " + std::to_string(entries) + " index entries is usable; the first: " + out.firstSkipReason,
         "索引的 " + GroupedCount(entries) + " 个条目没有一个可用，文件已损坏或不是号码文件");
}

}  // namespace import

using namespace import;

SourceKind DetectSourceKind(std::string_view bytes, std::string_view sourceName) {
  return KindOf(bytes.substr(0, kDatHeader), bytes.size(), sourceName);
}

std::string_view CardTypeName(unsigned code) {
  static constexpr std::array<std::string_view, 9> kNames = {
      "未知",
      "中国移动",
      "中国联通",
      "中国电信",
      "中国电信虚拟运营商",
      "中国联通虚拟运营商",
      "中国移动虚拟运营商",
      "中国广电",
      "中国广电虚拟运营商",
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

}  // namespace phoneloc
