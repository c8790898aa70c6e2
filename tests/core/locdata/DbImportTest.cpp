#include "core/locdata/DbImport.h"
#include "core/base/InputFile.h"
#include "core/lookup/LocationCache.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <system_error>
#include <sys/stat.h>

#include "core/base/AtomicFile.h"
#include "core/base/Codec.h"
#include "core/base/Reporter.h"
#include "core/lookup/DBPkg.h"
#include "core/locdata/DbInfo.h"
#include "core/locdata/PrefixRows.h"
#include "core/locdata/SourceText.h"
#include "core/lookup/LocationDatabase.h"
#include "support/TempDir.h"

namespace phoneloc {
namespace {

using test::TempDir;

// ---- phone.dat fixtures ----------------------------------------------------

void PutLe32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

struct DatEntry {
  std::uint32_t prefix;
  std::size_t record;  // index into the records
  std::uint8_t type;
};

struct Dat {
  std::string bytes;
  std::vector<std::uint32_t> recordAt;
  std::size_t indexAt = 0;
  std::size_t EntryAt(std::size_t k) const { return indexAt + 9 * k; }
};

Dat MakeDat(std::string_view version, const std::vector<std::string>& records,
            const std::vector<DatEntry>& entries) {
  Dat d;
  d.bytes = std::string(version.substr(0, 4)) + std::string(8 - std::min<std::size_t>(4, version.size()), '\0');
  for (const auto& r : records) {
    d.recordAt.push_back(static_cast<std::uint32_t>(d.bytes.size()));
    d.bytes += r;
    d.bytes += '\0';
  }
  d.indexAt = d.bytes.size();
  PutLe32(d.bytes, 4, static_cast<std::uint32_t>(d.indexAt));
  for (const auto& e : entries) {
    std::string entry(9, '\0');
    PutLe32(entry, 0, e.prefix);
    PutLe32(entry, 4, d.recordAt.at(e.record));
    entry[8] = static_cast<char>(e.type);
    d.bytes += entry;
  }
  return d;
}

const std::vector<std::string> kRecords = {"北京|北京|100000|010", "江苏|常州|213000|0519",
                                           "广东|深圳|518000|0755"};

Dat SampleDat() {
  return MakeDat("2210", kRecords, {{1391234, 1, 1}, {1380013, 0, 1}, {1300000, 0, 2}, {1890755, 2, 3}});
}

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const ImportError& e) {
    return e.what();
  }
  return "(no error)";
}

// A row with only NUM and PROVINCE set, for tests about row identity.
LocationRow Row(std::string num, std::string province = {}) {
  LocationRow r;
  r.num = std::move(num);
  r.province = std::move(province);
  return r;
}

// ---- phone.dat -------------------------------------------------------------

TEST(PhoneDatTest, ReadsRecordsInIndexOrderWithTheirCardTypes) {
  ParsedSource s = ParsePhoneDat(SampleDat().bytes, "a.dat");
  EXPECT_EQ(s.date, "2022-10");
  EXPECT_EQ(s.duplicates, 0u);
  std::vector<LocationRow> want = {
      {"1391234", "江苏", "常州", "0519", "213000", "中国移动"},
      {"1380013", "北京", "北京", "010", "100000", "中国移动"},
      {"1300000", "北京", "北京", "010", "100000", "中国联通"},
      {"1890755", "广东", "深圳", "0755", "518000", "中国电信"},
  };
  EXPECT_EQ(s.rows, want);
}

TEST(PhoneDatTest, EveryTypeByteHasAName) {
  const std::vector<std::pair<unsigned, std::string>> cases = {
      {1, "中国移动"}, {2, "中国联通"}, {3, "中国电信"}, {4, "中国电信虚拟运营商"},
      {5, "中国联通虚拟运营商"}, {6, "中国移动虚拟运营商"}, {7, "中国广电"},
      {8, "中国广电虚拟运营商"}, {0, "未知"}, {9, "未知"}, {255, "未知"},
  };
  std::vector<DatEntry> entries;
  for (std::size_t i = 0; i < cases.size(); ++i)
    entries.push_back({static_cast<std::uint32_t>(1700000 + i), 0, static_cast<std::uint8_t>(cases[i].first)});
  ParsedSource s = ParsePhoneDat(MakeDat("2301", kRecords, entries).bytes, "t.dat");
  ASSERT_EQ(s.rows.size(), cases.size());
  EXPECT_EQ(s.unknownCardTypes, 3u);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(CardTypeName(cases[i].first), cases[i].second) << cases[i].first;
    EXPECT_EQ(s.rows[i].runComp, cases[i].second) << cases[i].first;
  }
}

TEST(PhoneDatTest, VersionBecomesTheDate) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"2210", "2022-10"}, {"1901", "2019-01"}, {"2213", "2213"},   {"2200", "2200"},
      {"v1.2", "v1.2"},     {std::string("23\0\0", 4), "23"},   {std::string(4, '\0'), ""}, {" 2210 ", "2022-10"},
  };
  for (const auto& [version, date] : cases) EXPECT_EQ(VersionToDate(version), date) << version;
}

TEST(PhoneDatTest, GbkRecordsAndExtraFieldsAndEmptyFields) {
  Dat d = MakeDat("2306", {Utf8ToGbk("内蒙古|呼和浩特|010000|0471|附加"), Utf8ToGbk("||||")},
                  {{1474710, 0, 2}, {1999999, 1, 7}});
  ParsedSource s = ParsePhoneDat(d.bytes, "gbk.dat");
  ASSERT_EQ(s.rows.size(), 2u);
  EXPECT_EQ(s.rows[0], (LocationRow{"1474710", "内蒙古", "呼和浩特", "0471", "010000", "中国联通"}));
  EXPECT_EQ(s.rows[1], (LocationRow{"1999999", "", "", "", "", "中国广电"}));
}

TEST(PhoneDatTest, DuplicatePrefixKeepsTheFirstAndIsCounted) {
  Dat d = MakeDat("2210", kRecords, {{1380013, 0, 1}, {1391234, 1, 1}, {1380013, 2, 3}, {1380013, 1, 2}});
  ParsedSource s = ParsePhoneDat(d.bytes, "dup.dat");
  ASSERT_EQ(s.rows.size(), 2u);
  EXPECT_EQ(s.rows[0].city, "北京");
  EXPECT_EQ(s.duplicates, 2u);
}

// Postcodes that went through a number column somewhere lost their
// leading zeros; anything that is not such a number stays as it is.
TEST(PhoneDatTest, ShortPostcodesGetTheirLeadingZerosBack) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"63000", "063000"},    {"53000", "053000"},  {"14000", "014000"},
      {"7", "000007"},        {"100000", "100000"}, {"", ""},
      {"1000000", "1000000"}, {"6300a", "6300a"},   {" 63000", " 63000"},
  };
  std::vector<std::string> records;
  std::vector<DatEntry> entries;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    records.push_back("河北|唐山|" + cases[i].first + "|0315");
    entries.push_back({static_cast<std::uint32_t>(1300000 + i), i, 1});
  }
  ParsedSource s = ParsePhoneDat(MakeDat("2210", records, entries).bytes, "zip.dat");
  ASSERT_EQ(s.rows.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(s.rows[i].postCode, cases[i].second) << cases[i].first;
}

TEST(PhoneDatTest, AnEmptyIndexGivesNoRows) {
  ParsedSource s = ParsePhoneDat(MakeDat("2210", kRecords, {}).bytes, "e.dat");
  EXPECT_TRUE(s.rows.empty());
}

TEST(PhoneDatTest, MalformedFilesNameTheFileAndTheByte) {
  const Dat base = SampleDat();
  const std::string idx = std::to_string(base.indexAt);
  struct Case {
    const char* what;
    std::function<void(std::string&)> damage;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"truncated header", [](std::string& b) { b.resize(5); }, "bad.dat: byte 5: the file is truncated"},
      {"empty file", [](std::string& b) { b.clear(); }, "bad.dat: byte 0: the file is truncated"},
      {"index past the end",
       [](std::string& b) { PutLe32(b, 4, static_cast<std::uint32_t>(b.size() + 1)); },
       "bad.dat: byte 4: index offset " + std::to_string(base.bytes.size() + 1) + " is outside the file"},
      {"index inside the header", [](std::string& b) { PutLe32(b, 4, 3); },
       "bad.dat: byte 4: index offset 3 is outside the file"},
      {"cut inside the index", [](std::string& b) { b.resize(b.size() - 4); },
       "bad.dat: byte " + std::to_string(base.EntryAt(3)) + ": the file is truncated inside an index entry (5 of 9"},
      {"cut inside the records",
       [&](std::string& b) { b.resize(base.indexAt - 2); },
       "bad.dat: byte 4: index offset " + idx + " is outside the file"},
      {"no entry usable",
       [&](std::string& b) {
         for (std::size_t k = 0; k < 4; ++k) PutLe32(b, base.EntryAt(k), 2000000 + static_cast<std::uint32_t>(k));
       },
       "bad.dat: byte " + std::to_string(base.EntryAt(0)) +
           ": none of the 4 index entries is usable; the first: prefix 2000000 is not a mobile prefix"},
  };
  for (const auto& c : cases) {
    std::string b = base.bytes;
    c.damage(b);
    std::string msg = ErrorOf([&] { ParsePhoneDat(b, "bad.dat"); });
    EXPECT_EQ(msg.rfind(c.expected, 0), 0u) << c.what << "\n" << msg;
    EXPECT_EQ(msg.find('\n'), std::string::npos) << c.what;
  }
}

TEST(PhoneDatTest, ABadIndexEntryIsSkippedAndCounted) {
  const Dat base = SampleDat();
  // Each damages one entry, or the record only that entry points to.
  struct Case {
    const char* what;
    std::size_t entry;
    std::function<void(std::string&)> damage;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"six-digit prefix", 1, [&](std::string& b) { PutLe32(b, base.EntryAt(1), 999999); },
       "prefix 999999 is not a mobile prefix from 1000000 to 1999999"},
      {"eight-digit prefix", 1, [&](std::string& b) { PutLe32(b, base.EntryAt(1), 10000000); },
       "prefix 10000000 is not a mobile prefix"},
      {"prefix of a landline", 1, [&](std::string& b) { PutLe32(b, base.EntryAt(1), 2000000); },
       "prefix 2000000 is not a mobile prefix"},
      {"record offset in the index", 1,
       [&](std::string& b) { PutLe32(b, base.EntryAt(1) + 4, static_cast<std::uint32_t>(base.indexAt)); },
       "record offset " + std::to_string(base.indexAt) + " is outside the record area"},
      {"record offset past the end", 1, [&](std::string& b) { PutLe32(b, base.EntryAt(1) + 4, 0xFFFFFFF0u); },
       "record offset 4294967280 is outside the record area"},
      {"record offset in the header", 1, [&](std::string& b) { PutLe32(b, base.EntryAt(1) + 4, 4); },
       "record offset 4 is outside the record area"},
      {"record offset inside a record", 1,
       [&](std::string& b) { PutLe32(b, base.EntryAt(1) + 4, static_cast<std::uint32_t>(base.recordAt[1] + 3)); },
       "record offset " + std::to_string(base.recordAt[1] + 3) + " points inside a record"},
      {"record without NUL", 3, [&](std::string& b) { b[base.indexAt - 1] = 'x'; },
       "the record at byte " + std::to_string(base.recordAt[2]) + " has no terminating NUL"},
      {"too few fields", 0,
       [&](std::string& b) { b[base.recordAt[1] + std::string("江苏|常州|213000").size()] = '/'; },
       "the record \"江苏|常州|213000/0519\" at byte " + std::to_string(base.recordAt[1]) + " has 3 fields"},
  };
  const std::vector<std::string> all = {"1391234", "1380013", "1300000", "1890755"};
  for (const auto& c : cases) {
    std::string b = base.bytes;
    c.damage(b);
    ParsedSource s;
    ASSERT_NO_THROW(s = ParsePhoneDat(b, "bad.dat")) << c.what;
    EXPECT_EQ(s.skipped, 1u) << c.what;
    EXPECT_EQ(s.skippedAt, std::vector<std::size_t>{base.EntryAt(c.entry)}) << c.what;
    EXPECT_EQ(s.firstSkipReason.rfind(c.reason, 0), 0u) << c.what << "\n" << s.firstSkipReason;
    std::vector<std::string> nums, want = all;
    for (const auto& r : s.rows) nums.push_back(r.num);
    want.erase(want.begin() + static_cast<long>(c.entry));
    EXPECT_EQ(nums, want) << c.what;
  }

  // Many bad entries: all counted, the first few offsets kept.
  std::vector<DatEntry> entries;
  for (std::uint32_t i = 0; i < 8; ++i) entries.push_back({3000000 + i, 0, 1});
  entries.push_back({1380013, 0, 1});
  const Dat many = MakeDat("2210", kRecords, entries);
  ParsedSource s = ParsePhoneDat(many.bytes, "many.dat");
  ASSERT_EQ(s.rows.size(), 1u);
  EXPECT_EQ(s.rows[0].num, "1380013");
  EXPECT_EQ(s.skipped, 8u);
  ASSERT_EQ(s.skippedAt.size(), kSkippedOffsetsKept);
  for (std::size_t k = 0; k < kSkippedOffsetsKept; ++k) EXPECT_EQ(s.skippedAt[k], many.EntryAt(k));
}

TEST(PhoneDatTest, RecordAreaStartingWithAByteOrderMark) {
  // The BOM sits where the first record would begin; entries point at it
  // or just behind it, and both give the record without the mark.
  Dat d = MakeDat("2306", {"\xEF\xBB\xBF" "北京|北京|100000|010", "江苏|常州|213000|0519"},
                  {{1380013, 0, 1}, {1391234, 1, 1}, {1300000, 0, 2}});
  std::string shifted = d.bytes;
  PutLe32(shifted, d.EntryAt(2) + 4, d.recordAt[0] + 3);
  for (const std::string& bytes : {d.bytes, shifted}) {
    ParsedSource s = ParsePhoneDat(bytes, "bom.dat");
    EXPECT_EQ(s.skipped, 0u);
    ASSERT_EQ(s.rows.size(), 3u);
    EXPECT_EQ(s.rows[0], (LocationRow{"1380013", "北京", "北京", "010", "100000", "中国移动"}));
    EXPECT_EQ(s.rows[2], (LocationRow{"1300000", "北京", "北京", "010", "100000", "中国联通"}));
    EXPECT_EQ(s.rows[1].city, "常州");
  }
  // An offset into the mark itself is inside a record.
  std::string intoMark = d.bytes;
  PutLe32(intoMark, d.EntryAt(2) + 4, d.recordAt[0] + 1);
  ParsedSource s = ParsePhoneDat(intoMark, "bom.dat");
  EXPECT_EQ(s.skipped, 1u);
  EXPECT_EQ(s.rows.size(), 2u);
}

// What any phone.dat, damaged or not, must give: an ImportError of one line
// that names the file and a byte, or rows that account for every index
// entry (a row, a duplicate or a skipped entry), each with a seven-digit
// prefix from 1000000 to 1999999 and a card type, no prefix twice.
void ExpectSoundOutcome(const std::string& bytes, std::string_view name, const std::string& what) {
  ParsedSource s;
  try {
    s = ParsePhoneDat(bytes, name);
  } catch (const ImportError& e) {
    const std::string message = e.what();
    EXPECT_EQ(message.rfind(std::string(name) + ": byte ", 0), 0u) << what << ": " << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << what << ": " << message;
    return;
  }
  ASSERT_GE(bytes.size(), 8u) << what;
  std::uint32_t indexAt = 0;
  for (int i = 3; i >= 0; --i)
    indexAt = indexAt << 8 | static_cast<unsigned char>(bytes[4 + static_cast<std::size_t>(i)]);
  ASSERT_LE(indexAt, bytes.size()) << what;
  ASSERT_EQ((bytes.size() - indexAt) % 9, 0u) << what;
  EXPECT_EQ(s.rows.size() + s.duplicates + s.skipped, (bytes.size() - indexAt) / 9) << what;
  EXPECT_EQ(s.skippedAt.size(), std::min(s.skipped, kSkippedOffsetsKept)) << what;
  for (std::size_t at : s.skippedAt) EXPECT_EQ((at - indexAt) % 9, 0u) << what << ": skipped entry at " << at;
  EXPECT_EQ(s.skipped > 0, !s.firstSkipReason.empty()) << what;
  std::vector<std::string> nums;
  for (const LocationRow& r : s.rows) {
    EXPECT_TRUE(r.num.size() == 7 && r.num[0] == '1' &&
                std::all_of(r.num.begin(), r.num.end(), [](char c) { return c >= '0' && c <= '9'; }))
        << what << ": " << r.num;
    EXPECT_FALSE(r.runComp.empty()) << what << ": " << r.num;
    nums.push_back(r.num);
  }
  std::sort(nums.begin(), nums.end());
  EXPECT_EQ(std::adjacent_find(nums.begin(), nums.end()), nums.end()) << what;
}

TEST(PhoneDatTest, EveryTruncationFailsWithItsByteOrKeepsTheWholeEntries) {
  const Dat d = SampleDat();
  const std::vector<std::string> prefixes = {"1391234", "1380013", "1300000", "1890755"};
  for (std::size_t n = 0; n <= d.bytes.size(); ++n) {
    // An exact-size copy, so that a read past the end is a heap overflow
    // for the sanitizer build.
    const std::string cut = d.bytes.substr(0, n);
    ExpectSoundOutcome(cut, "cut.dat", "cut at " + std::to_string(n));
    const bool wholeEntries = n >= d.indexAt && (n - d.indexAt) % 9 == 0;
    if (!wholeEntries) {
      EXPECT_THROW(ParsePhoneDat(cut, "cut.dat"), ImportError) << n;
      continue;
    }
    // The index keeps its first entries: their rows, in index order.
    std::vector<std::string> got;
    for (const LocationRow& r : ParsePhoneDat(cut, "cut.dat").rows) got.push_back(r.num);
    EXPECT_EQ(got,
              std::vector<std::string>(prefixes.begin(), prefixes.begin() + static_cast<long>((n - d.indexAt) / 9)))
        << n;
  }
}

TEST(PhoneDatTest, EveryDamagedByteFailsCleanlyOrCostsOnlyWhatItTouches) {
  const Dat d = SampleDat();
  const std::vector<LocationRow> good = ParsePhoneDat(d.bytes, "good.dat").rows;
  ASSERT_EQ(good.size(), 4u);
  for (std::size_t at = 0; at < d.bytes.size(); ++at)
    for (unsigned char v : {0x00, 0x01, 0x7C, 0x80, 0xFF}) {
      std::string b = d.bytes;
      if (b[at] == static_cast<char>(v)) continue;
      b[at] = static_cast<char>(v);
      const std::string what = "byte " + std::to_string(at) + " set to " + std::to_string(v);
      ExpectSoundOutcome(b, "flip.dat", what);
      if (at < 4) {
        // The version gives the date only.
        EXPECT_EQ(ParsePhoneDat(b, "flip.dat").rows, good) << what;
      } else if (at >= d.indexAt && (at - d.indexAt) % 9 == 8) {
        // A card type byte changes the card type of its own row only.
        const std::size_t k = (at - d.indexAt) / 9;
        std::vector<LocationRow> rows = ParsePhoneDat(b, "flip.dat").rows;
        ASSERT_EQ(rows.size(), good.size()) << what;
        for (std::size_t i = 0; i < rows.size(); ++i) {
          if (i == k) {
            EXPECT_EQ(rows[i].runComp, CardTypeName(v)) << what;
            rows[i].runComp = good[i].runComp;
          }
          EXPECT_EQ(rows[i], good[i]) << what << ": row " << i;
        }
      }
    }
}

// ---- CSV -------------------------------------------------------------------

// UTF-16LE with BOM, the form spreadsheet programs write as "Unicode text".
// Characters up to U+FFFF are enough for the fixtures.
std::string Utf16Le(std::string_view utf8) {
  std::string out = "\xFF\xFE";
  for (std::size_t i = 0; i < utf8.size();) {
    auto c = static_cast<unsigned char>(utf8[i]);
    std::uint32_t cp;
    if (c < 0x80) {
      cp = c;
      i += 1;
    } else if (c < 0xE0) {
      cp = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      i += 2;
    } else {
      cp = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6 |
           (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
      i += 3;
    }
    out += static_cast<char>(cp & 0xFF);
    out += static_cast<char>(cp >> 8);
  }
  return out;
}

TEST(LocationCsvTest, ReadsTheCommonShapes) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<LocationRow> rows;
  };
  const std::vector<Case> cases = {
      {"UTF-8 with BOM, CR LF",
       bom + "NUM,PROVINCE,CITY,AREACODE,POSTCODE,RUNCOMP\r\n1380013,北京,北京,010,100000,中国移动\r\n",
       {{"1380013", "北京", "北京", "010", "100000", "中国移动"}}},
      {"other order, letter case, extra and missing columns, no final line break",
       "id,runcomp, City ,Num,note,Province\n7,中国联通,常州,1391234,x,江苏\n8,,,1300000",
       {{"1391234", "江苏", "常州", "", "", "中国联通"}, {"1300000", "", "", "", "", ""}}},
      {"quoted commas, doubled quotes, line breaks inside quotes",
       "NUM,CITY,RUNCOMP\n\"1380013\",\"北京, 东城\",\"中国\"\"移动\"\"\"\n1380014,\"two\r\nlines\",\"\"\n",
       {{"1380013", "", "北京, 东城", "", "", "中国\"移动\""}, {"1380014", "", "two\r\nlines", "", "", ""}}},
      {"GBK",
       Utf8ToGbk("NUM,PROVINCE,CITY\r\n1474710,内蒙古,呼和浩特\r\n"),
       {{"1474710", "内蒙古", "呼和浩特", "", "", ""}}},
      {"blank lines, empty spreadsheet rows, blanks around NUM",
       "\n\nNUM,CITY\n\n,\n 1380013 ,北京\r\n,,\n",
       {{"1380013", "", "北京", "", "", ""}}},
      {"header only", "NUM,CITY\r\n", {}},
      {"UTF-16 with BOM", Utf16Le("NUM,CITY\r\n1380013,北京\r\n"), {{"1380013", "", "北京", "", "", ""}}},
  };
  for (const auto& c : cases) {
    ParsedSource s = ParseLocationCsv(c.bytes, "t.csv");
    EXPECT_EQ(s.rows, c.rows) << c.what;
    EXPECT_EQ(s.date, "") << c.what;
    EXPECT_EQ(s.duplicates, 0u) << c.what;
  }
}

// An UPDATEDATE column (what the table's export writes) carries the date:
// its newest value, or "none" when every cell is empty.
TEST(LocationCsvTest, AnUpdateDateColumnCarriesTheDate) {
  struct Case {
    const char* csv;
    std::string date;
    bool carries;
  };
  const std::vector<Case> cases = {
      {"NUM,CITY\n1380013,a\n", "", false},
      {"NUM,UPDATEDATE\n1380013,2022-10\n1380014,2022-10\n", "2022-10", true},
      {"updatedate,NUM\n 2021-01 ,1380013\n2023-05,1380014\n,1380015\n", "2023-05", true},
      {"NUM,UPDATEDATE\n1380013,\n1380014,\n", "", true},
      {"NUM,UPDATEDATE\n1380013,2020-02\n1380013,2024-04\n", "2024-04", true},
  };
  for (const auto& c : cases) {
    ParsedSource s = ParseLocationCsv(c.csv, "d.csv");
    EXPECT_EQ(s.date, c.date) << c.csv;
    EXPECT_EQ(s.carriesDate, c.carries) << c.csv;
  }
}

TEST(LocationCsvTest, DuplicatePrefixKeepsTheFirst) {
  ParsedSource s = ParseLocationCsv("NUM,CITY\n1380013,a\n1380014,b\n1380013,c\n1380013,d\n", "d.csv");
  ASSERT_EQ(s.rows.size(), 2u);
  EXPECT_EQ(s.rows[0].city, "a");
  EXPECT_EQ(s.duplicates, 2u);
}

TEST(LocationCsvTest, MalformedFilesNameTheFileAndTheLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"NUM,CITY\n1380013,a\n138001,b\n", "bad.csv: line 3: NUM \"138001\" is not a seven-digit prefix"},
      {"NUM,CITY\r\n13800131,a\r\n", "bad.csv: line 2: NUM \"13800131\" is not"},
      {"NUM,CITY\n1380013,\"a\nb\nc\"\n13800x3,d\n", "bad.csv: line 5: NUM \"13800x3\" is not"},
      {"CITY,NUM\n北京\n", "bad.csv: line 2: NUM \"\" is not"},
      {"NUM,CITY\n\"1380\n013\",x\n", "bad.csv: line 2: NUM \"1380?013\" is not"},
      {"CITY,AREA\n北京,010\n", "bad.csv: line 1: the header row has no NUM column"},
      {"\n\nPHONE,CITY\n", "bad.csv: line 3: the header row has no NUM column"},
      {"", "bad.csv: line 1: no header row"},
      {"NUM,CITY\n1380013,\"a\n1380014,b\n", "bad.csv: line 2: a quoted field is not closed"},
      {"NUM,CITY\n1380013,\"a\"b\n", "bad.csv: line 2: text follows a closing quote"},
  };
  for (const auto& [bytes, expected] : cases) {
    std::string msg = ErrorOf([&] { ParseLocationCsv(bytes, "bad.csv"); });
    EXPECT_EQ(msg.rfind(expected, 0), 0u) << bytes << "\n" << msg;
    EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
  }
}

// The window shows the user's text of an ImportError: the same file and
// place, said in Chinese, with no English word of the log's text.
TEST(ImportErrorTest, UserTextNamesTheFileAndThePlaceInChinese) {
  const Dat base = SampleDat();
  std::string cutIndex = base.bytes;
  cutIndex.resize(cutIndex.size() - 4);
  const struct {
    const char* what;
    std::function<void()> parse;
    std::string user;
  } cases[] = {
      {"truncated header", [] { ParsePhoneDat("22100", "bad.dat"); },
       "文件“bad.dat”第 5 字节处：文件不完整，只有 5 字节，文件头就需要 8 字节"},
      {"cut inside the index", [&] { ParsePhoneDat(cutIndex, "cut.dat"); },
       "文件“cut.dat”第 " + std::to_string(base.EntryAt(3)) +
           " 字节处：文件在一个索引条目中间被截断（只有 9 字节中的 5 字节）"},
      {"bad NUM", [] { ParseLocationCsv("NUM,CITY\n1380013,a\n138001,b\n", "bad.csv"); },
       "文件“bad.csv”第 3 行：NUM 列的“138001”不是七位号段"},
      {"no NUM column", [] { ParseLocationCsv("CITY,AREA\n", "bad.csv"); },
       "文件“bad.csv”第 1 行：标题行中没有 NUM 列"},
      {"open quote", [] { ParseLocationCsv("NUM,CITY\n1380013,\"a\n", "q.csv"); },
       "文件“q.csv”第 2 行：引号括起的内容没有结束引号"},
  };
  for (const auto& c : cases) {
    try {
      c.parse();
      ADD_FAILURE() << c.what << ": no error";
    } catch (const ImportError& e) {
      EXPECT_EQ(e.UserText(), c.user) << c.what;
      const std::string detail = e.what();
      EXPECT_TRUE(detail.find(": byte ") != std::string::npos || detail.find(": line ") != std::string::npos)
          << c.what << ": the log keeps its English: " << detail;
    }
  }
}

TEST(LocationCsvTest, FormattedTableReadsBackUnchanged) {
  std::vector<LocationRow> rows = {
      {"1300000", "", "", "", "", ""},
      {"1380013", "北京", "北京, 东城", "010", "100000", "中国移动"},
      {"1380014", "say \"hi\"", "two\r\nlines", " 010 ", "x\ny", "中国联通虚拟运营商"},
  };
  std::string csv = FormatLocationCsv(rows);
  EXPECT_EQ(csv.rfind("\xEF\xBB\xBFNUM,PROVINCE,CITY,AREACODE,POSTCODE,RUNCOMP,UPDATEDATE\r\n1300000,,,,,,\r\n", 0),
            0u);
  EXPECT_NE(csv.find("1380013,北京,\"北京, 东城\",010,100000,中国移动,\r\n"), std::string::npos);
  EXPECT_EQ(ParseLocationCsv(csv, "x.csv").rows, rows);
}

TEST(SourceKindTest, ExtensionFirstThenContent) {
  const std::string dat = SampleDat().bytes;
  EXPECT_EQ(DetectSourceKind(dat, "x.dat"), SourceKind::PhoneDat);
  EXPECT_EQ(DetectSourceKind(dat, "X.DAT"), SourceKind::PhoneDat);
  EXPECT_EQ(DetectSourceKind(dat, "phone"), SourceKind::PhoneDat);
  EXPECT_EQ(DetectSourceKind(dat, "x.csv"), SourceKind::Csv);
  EXPECT_EQ(DetectSourceKind("NUM,CITY\n1380013,a\n", "x.txt"), SourceKind::Csv);
  EXPECT_EQ(DetectSourceKind("NUM", "data"), SourceKind::Csv);
  EXPECT_EQ(DetectSourceKind("whatever", "x.dat"), SourceKind::PhoneDat);
}

// ---- merging and writing ---------------------------------------------------

TEST(MergeTest, LaterSourcesWinAndRowsComeOutSorted) {
  // Places stand for the sources' rows: 10s from the first, 20s from the
  // second, 30s from the third.
  std::vector<std::vector<PrefixRow>> sources = {
      {{1390000, 10}, {1380000, 11}, {1370000, 12}}, {{1380000, 21}, {1360000, 22}}, {{1390000, 30}, {1380000, 31}}};
  std::size_t replaced = 0;
  const std::vector<PrefixRow> merged = MergePrefixRows(sources, replaced);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> got;
  for (PrefixRow r : merged) got.emplace_back(r.key, r.place);
  EXPECT_EQ(got, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                     {1360000, 22}, {1370000, 12}, {1380000, 31}, {1390000, 30}}));
  EXPECT_EQ(replaced, 3u);
  EXPECT_TRUE(sources.empty());
}

std::vector<std::string> Listing(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(WriteDatabaseTest, TheProgramReadsTheWrittenDatabase) {
  TempDir dir;
  WriteLocationDatabase(dir / "Data.mdb", ParsePhoneDat(SampleDat().bytes, "a.dat").rows, "2022-10");
  // The schema is exactly the one other tools expect.
  DBConnection c;
  c.Open(dir / "Data.mdb");
  ResultSet schema = ResultSet::Run(c.Handle(), "select sql from sqlite_master order by name");
  ASSERT_EQ(schema.RowCount(), 2u);
  EXPECT_EQ(schema.Value(0, 0),
            "CREATE TABLE T_L_MOBILEDB(NUM TEXT, PROVINCE TEXT, CITY TEXT, AREACODE TEXT, POSTCODE TEXT, RUNCOMP TEXT)");
  EXPECT_EQ(schema.Value(1, 0), "CREATE TABLE UPDATEDATE(UPDATEDATE TEXT)");
  c.Close();
  // The snapshot of the new database is written with it.
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"Data.mdb", "Data.mdb.cache"}));
  LocationTable snapshot;
  EXPECT_TRUE(LocationCache(dir / "Data.mdb").Load(DatabaseImage(dir / "Data.mdb"), snapshot));
  EXPECT_EQ(snapshot.RowCount(), 4u);

  RecordingReporter reporter;
  AppCore core(dir.path(), reporter);
  core.InitGlobalObjects();
  ASSERT_TRUE(core.LoadLocationDatabase());
  EXPECT_EQ(core.Locations().RowCount(), 4u);
  bool landline = true;
  ASSERT_TRUE(core.LookupNumber("+86 139 1234 5678", landline));
  EXPECT_FALSE(landline);
  EXPECT_EQ(core.CurrentField(LocField::City), "常州");
  EXPECT_EQ(core.CurrentField(LocField::RunComp), "中国移动");
  ASSERT_TRUE(core.LookupNumber("0755-12345678", landline));
  EXPECT_TRUE(landline);
  EXPECT_EQ(core.CurrentField(LocField::City), "深圳");
  std::string caption;
  core.ShowDatabaseDate(caption);
  EXPECT_EQ(caption, "    数据库更新日期至：2022-10");
  EXPECT_TRUE(reporter.boxes.empty());
}

TEST(WriteDatabaseTest, AnEmptyDateWritesNoDateRow) {
  TempDir dir;
  WriteLocationDatabase(dir / "x.mdb", {Row("1380013", "北京")}, "");
  DatabaseInfo info = ReadDatabaseInfo(dir / "x.mdb");
  EXPECT_EQ(info.rows, 1u);
  EXPECT_FALSE(info.hasDate);
}

TEST(WriteDatabaseTest, AFailedWriteLeavesNoTemporaryFile) {
  TempDir dir;
  // A folder in the target's place makes the final rename fail after the
  // whole database has been written beside it.
  std::filesystem::create_directory(dir / "Data.mdb");
  test::WriteFile(dir / "Data.mdb" / "keep", "k");
  EXPECT_THROW(WriteLocationDatabase(dir / "Data.mdb", {Row("1380013")}, "2022-10"), std::system_error);
  EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"Data.mdb"});
  EXPECT_EQ(test::ReadFile(dir / "Data.mdb" / "keep"), "k");

  EXPECT_THROW(WriteLocationDatabase(dir / "missing" / "Data.mdb", {}, ""), std::system_error);
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}

TEST(WriteDatabaseTest, ReplacesAnExistingDatabase) {
  TempDir dir;
  WriteLocationDatabase(dir / "Data.mdb", {Row("1380013", "old")}, "2020-01");
  WriteLocationDatabase(dir / "Data.mdb", {Row("1380013", "new"), Row("1380014", "new")}, "2021-01");
  EXPECT_EQ(ReadLocationRows(dir / "Data.mdb"),
            (std::vector<LocationRow>{Row("1380013", "new"), Row("1380014", "new")}));
  EXPECT_EQ(ReadDatabaseInfo(dir / "Data.mdb").date, "2021-01");
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"Data.mdb", "Data.mdb.cache"}));
  // The snapshot follows the new database, not the old one.
  LocationTable snapshot;
  ASSERT_TRUE(LocationCache(dir / "Data.mdb").Load(DatabaseImage(dir / "Data.mdb"), snapshot));
  EXPECT_EQ(snapshot.RowCount(), 2u);
}

// Another program writing the same database holds the lock; this writer
// must wait for it and only then write, and say that it waits.
TEST(WriteDatabaseTest, ASecondWriterWaitsForTheFirst) {
  TempDir dir;
  const std::filesystem::path db = dir / "Data.mdb";
  auto first = std::make_unique<FileLock>(db);

  std::mutex m;
  std::condition_variable cv;
  std::vector<std::string> events;
  auto note = [&](std::string e) {
    std::lock_guard<std::mutex> g(m);
    events.push_back(std::move(e));
    cv.notify_all();
  };
  std::thread second([&] {
    try {
      WriteLocationDatabase(db, {Row("1380013", "second")}, "2024-01", [&] { note("waiting"); });
      note("written");
    } catch (const std::exception& e) {
      note(std::string("failed: ") + e.what());
    }
  });
  {
    std::unique_lock<std::mutex> g(m);
    cv.wait(g, [&] { return !events.empty(); });
    EXPECT_EQ(events, std::vector<std::string>{"waiting"});
  }
  EXPECT_FALSE(std::filesystem::exists(db)) << "written while another writer held the lock";
  first.reset();
  second.join();
  EXPECT_EQ(events, (std::vector<std::string>{"waiting", "written"}));
  EXPECT_EQ(ReadLocationRows(db), std::vector<LocationRow>{Row("1380013", "second")});
  EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"Data.mdb", "Data.mdb.cache"}));
}

// ---- the whole import ------------------------------------------------------

void SetModified(const std::filesystem::path& p, std::time_t t) {
  const ::utimbuf times{t, t};
  ASSERT_EQ(::utime(p.c_str(), &times), 0);
}

TEST(ImportTest, DateComesFromTheOptionThenTheSourcesThenTheFiles) {
  TempDir dir;
  test::WriteFile(dir / "old.dat", MakeDat("2210", kRecords, {{1380013, 0, 1}}).bytes);
  test::WriteFile(dir / "new.dat", MakeDat("2301", kRecords, {{1380014, 0, 1}}).bytes);
  test::WriteFile(dir / "none.dat", MakeDat(std::string(4, '\0'), kRecords, {{1380015, 0, 1}}).bytes);
  test::WriteFile(dir / "a.csv", "NUM\n1380016\n");
  test::WriteFile(dir / "b.csv", "NUM\n1380017\n");
  // A table the program exported keeps its database's date, "none" included.
  test::WriteFile(dir / "dated.csv", FormatLocationCsv({Row("1380018")}, "2021-05"));
  test::WriteFile(dir / "undated.csv", FormatLocationCsv({Row("1380019")}, ""));
  SetModified(dir / "dated.csv", 1710504000);
  SetModified(dir / "undated.csv", 1710504000);
  // Noon UTC keeps the calendar day the same in every time zone.
  SetModified(dir / "a.csv", 1710504000);  // 2024-03-15
  SetModified(dir / "b.csv", 1710504000 - 40 * 86400);
  SetModified(dir / "none.dat", 1710504000 - 400 * 86400);

  struct Case {
    std::vector<std::string> sources;
    std::optional<std::string> option;
    std::string date;
  };
  const std::vector<Case> cases = {
      {{"old.dat"}, std::nullopt, "2022-10"},           {{"new.dat", "old.dat"}, std::nullopt, "2023-01"},
      {{"old.dat", "a.csv"}, std::nullopt, "2022-10"},  {{"old.dat"}, "2024-07-01", "2024-07-01"},
      {{"b.csv", "a.csv"}, std::nullopt, "2024-03-15"}, {{"none.dat", "b.csv"}, std::nullopt, "2024-02-04"},
      {{"dated.csv"}, std::nullopt, "2021-05"},         {{"undated.csv"}, std::nullopt, ""},
      {{"undated.csv", "b.csv"}, std::nullopt, ""},     {{"old.dat", "undated.csv"}, std::nullopt, "2022-10"},
  };
  for (const auto& c : cases) {
    std::vector<std::filesystem::path> paths;
    for (const auto& s : c.sources) paths.push_back(dir / s);
    ImportSummary s = ImportLocationData(paths, dir / "out.mdb", c.option);
    EXPECT_EQ(s.date, c.date) << c.sources[0];
    EXPECT_EQ(ReadDatabaseInfo(dir / "out.mdb").date, c.date) << c.sources[0];
    EXPECT_EQ(s.rowsWritten, c.sources.size());
  }
}

TEST(ImportTest, SourcesOver1GBAreRefusedUnreadAndNothingIsWritten) {
  TempDir dir;
  test::WriteFile(dir / "huge.csv", "NUM\n1380016\n");
  std::filesystem::resize_file(dir / "huge.csv", (1ull << 30) + 1);
  try {
    ImportLocationData({dir / "huge.csv"}, dir / "out.mdb", std::nullopt);
    FAIL() << "no error";
  } catch (const InputFileError& e) {
    EXPECT_EQ(e.Kind(), InputFailure::TooBig);
    EXPECT_NE(std::string(e.what()).find((dir / "huge.csv").string()), std::string::npos) << e.what();
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "out.mdb"));
}

TEST(ImportTest, ProgressRisesToTheEndAndACancelAtAnyReportLeavesTheTargetAsItWas) {
  TempDir dir;
  std::string csv = "NUM,PROVINCE\n";
  for (int k = 0; k < 20000; ++k) csv += std::to_string(1300000 + k) + ",new\n";
  test::WriteFile(dir / "big.csv", csv);
  test::WriteFile(dir / "small.dat", SampleDat().bytes);
  const std::vector<std::filesystem::path> sources = {dir / "small.dat", dir / "big.csv"};
  WriteLocationDatabase(dir / "Data.mdb", {Row("1380013", "old")}, "2020-01");
  const std::string before = test::ReadFile(dir / "Data.mdb");
  const auto listing = Listing(dir.path());

  std::vector<double> reports;
  ImportLocationData(sources, dir / "scratch.mdb", std::nullopt, [&](double done) {
    reports.push_back(done);
    return true;
  });
  // Both sources, the merge, and the rows written in several steps.
  ASSERT_GE(reports.size(), 6u);
  EXPECT_EQ(reports.front(), 0.0);
  EXPECT_LT(reports.back(), 1.0);
  EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
  std::filesystem::remove(dir / "scratch.mdb");
  std::filesystem::remove(dir / "scratch.mdb.cache");

  for (std::size_t stopAt = 0; stopAt < reports.size(); ++stopAt) {
    std::size_t seen = 0;
    EXPECT_THROW(ImportLocationData(sources, dir / "Data.mdb", std::nullopt,
                                    [&](double) { return seen++ < stopAt; }),
                 ImportCancelled)
        << stopAt;
    EXPECT_EQ(seen, stopAt + 1);
    EXPECT_EQ(test::ReadFile(dir / "Data.mdb"), before) << stopAt;
    EXPECT_EQ(Listing(dir.path()), listing) << stopAt;
  }
}

// A phone.dat cut where its index begins, a bare header or a table with
// its header alone give no row: the import fails and the database stays.
TEST(ImportTest, SourcesThatGiveNoRowFailAndLeaveTheDatabase) {
  TempDir dir;
  const Dat sample = SampleDat();
  test::WriteFile(dir / "noindex.dat", sample.bytes.substr(0, sample.indexAt));
  std::string header(8, '\0');
  PutLe32(header, 4, 8);
  test::WriteFile(dir / "header.dat", "2210" + header.substr(4));
  test::WriteFile(dir / "head.csv", "NUM,PROVINCE,CITY\r\n");
  test::WriteFile(dir / "blank.csv", "NUM\n\n,\n");
  WriteLocationDatabase(dir / "Data.mdb", {Row("1380013", "old")}, "2020-01");
  const std::string before = test::ReadFile(dir / "Data.mdb");
  const auto listing = Listing(dir.path());

  const std::vector<std::vector<std::string>> cases = {
      {"noindex.dat"}, {"header.dat"}, {"head.csv"}, {"blank.csv"}, {"head.csv", "noindex.dat"}};
  for (const auto& c : cases) {
    std::vector<std::filesystem::path> paths;
    for (const auto& name : c) paths.push_back(dir / name);
    const std::string msg = ErrorOf([&] { ImportLocationData(paths, dir / "Data.mdb", std::nullopt); });
    for (const auto& name : c) EXPECT_NE(msg.find((dir / name).string()), std::string::npos) << msg;
    EXPECT_NE(msg.find("nothing to import"), std::string::npos) << msg;
    try {
      ImportLocationData(paths, dir / "Data.mdb", std::nullopt);
    } catch (const ImportError& e) {
      for (const auto& name : c) EXPECT_NE(e.UserText().find("文件“" + (dir / name).string() + "”"), std::string::npos);
      EXPECT_NE(e.UserText().find("没有可导入的号码段"), std::string::npos) << e.UserText();
    }
    EXPECT_EQ(msg.find('\n'), std::string::npos) << msg;
    EXPECT_EQ(test::ReadFile(dir / "Data.mdb"), before) << c[0];
    EXPECT_EQ(Listing(dir.path()), listing) << c[0];
  }
}

// Replacing a database by one with less than half its rows is asked first;
// a no leaves it as it was. Nothing there to lose is not asked about.
TEST(ImportTest, ADatabaseShrinkingBelowHalfIsAskedAbout) {
  TempDir dir;
  auto rowsCsv = [](int n) {
    std::string csv = "NUM\n";
    for (int k = 0; k < n; ++k) csv += std::to_string(1300000 + k) + "\n";
    return csv;
  };
  struct Case {
    int before;  // rows of the existing database; -1 none, -2 a file that is no database
    int after;
    bool asked;
  };
  const std::vector<Case> cases = {
      {10, 4, true}, {10, 5, false}, {10, 10, false}, {3, 1, true}, {1, 1, false}, {-1, 1, false}, {-2, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.before) + " -> " + std::to_string(c.after));
    const auto db = dir / "Data.mdb";
    std::filesystem::remove(db);
    std::filesystem::remove(dir / "Data.mdb.cache");
    if (c.before == -2) test::WriteFile(db, std::string(4096, 'x'));
    if (c.before > 0) {
      std::vector<LocationRow> rows;
      for (int k = 0; k < c.before; ++k) rows.push_back(Row(std::to_string(1500000 + k)));
      WriteLocationDatabase(db, rows, "2020-01");
    }
    test::WriteFile(dir / "new.csv", rowsCsv(c.after));
    const std::string before = c.before == -1 ? std::string() : test::ReadFile(db);

    std::vector<std::pair<std::size_t, std::size_t>> asked;
    auto refuse = [&](std::size_t b, std::size_t a) {
      asked.emplace_back(b, a);
      return false;
    };
    if (c.asked) {
      try {
        ImportLocationData({dir / "new.csv"}, db, std::nullopt, {}, {}, refuse);
        ADD_FAILURE() << "no refusal";
      } catch (const ImportShrinkRefused& e) {
        EXPECT_EQ(e.rowsBefore, static_cast<std::size_t>(c.before));
        EXPECT_EQ(e.rowsAfter, static_cast<std::size_t>(c.after));
      }
      EXPECT_EQ(test::ReadFile(db), before);
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0], std::make_pair(static_cast<std::size_t>(c.before), static_cast<std::size_t>(c.after)));
      // Agreed to, it replaces the database.
      ImportLocationData({dir / "new.csv"}, db, std::nullopt, {}, {}, [](std::size_t, std::size_t) { return true; });
    } else {
      ImportLocationData({dir / "new.csv"}, db, std::nullopt, {}, {}, refuse);
      EXPECT_TRUE(asked.empty());
    }
    EXPECT_EQ(ReadDatabaseInfo(db).rows, static_cast<std::size_t>(c.after));
  }
}

// Sources are read in pieces of about a megabyte; tables larger than that,
// in every encoding and with a quoted field running over a piece's end,
// read as the whole file does.
TEST(ImportTest, TablesReadInPiecesGiveWhatTheWholeFileGives) {
  TempDir dir;
  // Rows of about 40 bytes, numbered from first; line is a row's text.
  auto rows = [](std::size_t first, std::size_t count, const std::string& city, const char* eol) {
    std::string t;
    for (std::size_t k = first; k < first + count; ++k)
      t += std::to_string(1300000 + k) + ",江苏," + city + std::to_string(k % 97) + ",0519,213000" + eol;
    return t;
  };
  const std::string head = "NUM,PROVINCE,CITY,AREACODE,POSTCODE\n";
  const std::string body = rows(0, 36000, "常州", "\n");
  std::string quoted = head + rows(0, 25000, "常州", "\n") + "1399999,\"";
  for (int i = 0; i < 30000; ++i) quoted += "多行\r\n";
  quoted += "\",x\n" + rows(25000, 5000, "常州", "\n");
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::vector<Case> cases = {
      {"UTF-8", head + body},
      {"UTF-8 with BOM, CR LF", "\xEF\xBB\xBF" + head + rows(0, 36000, "常州", "\r\n")},
      {"GBK", Utf8ToGbk(head + body)},
      {"ASCII for a megabyte, then GBK", head + rows(0, 36000, "x", "\n") + Utf8ToGbk(rows(36000, 10, "常州", "\n"))},
      {"UTF-8 and GBK lines", head + body + Utf8ToGbk(rows(36000, 10, "淮安", "\n")) + rows(36010, 10, "无锡", "\n")},
      {"UTF-16 with BOM", Utf16Le(head + rows(0, 36000, "常州", "\r\n"))},
      {"a quoted field over the end of a piece", quoted},
      {"no line break at the end", head + body + "1399998,江苏,末行,0519,213000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_GT(c.bytes.size(), 1u << 20);
    test::WriteFile(dir / "big.csv", c.bytes);
    std::string pieces;
    std::size_t count = 0;
    SourceText text(dir / "big.csv", 1u << 30);
    for (std::string piece; text.Next(piece); ++count) pieces += piece;
    EXPECT_GT(count, 1u);
    EXPECT_EQ(pieces, DecodeText(c.bytes));

    std::vector<LocationRow> want = ParseLocationCsv(c.bytes, "big.csv").rows;
    std::sort(want.begin(), want.end(), [](const LocationRow& a, const LocationRow& b) { return a.num < b.num; });
    ImportLocationData({dir / "big.csv"}, dir / "out.mdb", std::nullopt);
    EXPECT_TRUE(ReadLocationRows(dir / "out.mdb") == want);
  }
}

// An import source opens like every input file: a FIFO is refused at once
// with the reason the batch gives, and nothing is written.
TEST(ImportTest, SourcesThatAreNoRegularFilesAreRefused) {
  TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe.csv").c_str(), 0644), 0);
  struct Case {
    std::filesystem::path source;
    InputFailure kind;
  } cases[] = {{dir / "pipe.csv", InputFailure::NotRegular},
               {dir / "missing.csv", InputFailure::Missing},
               {dir.path(), InputFailure::Folder}};
  for (const Case& c : cases) {
    try {
      ImportLocationData({c.source}, dir / "out.mdb", std::nullopt);
      ADD_FAILURE() << "no error for " << c.source;
    } catch (const InputFileError& e) {
      EXPECT_EQ(e.Kind(), c.kind) << e.what();
      EXPECT_EQ(e.Reason(), InputFailureReason(c.kind)) << e.what();
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "out.mdb"));
  }
}

}  // namespace
}  // namespace phoneloc
