// phoneloc-mkdb: writes the Data.mdb that ships with the program.
//
//   phoneloc-mkdb --segments data/segments.tsv --postcodes data/postcodes.tsv
//                 [--renames data/renames.tsv] [--geocoder-data zh/86.txt]
//                 [--date yyyy-mm-dd] -o Data.mdb
//
// Every 7-digit mobile prefix from 1300000 to 1999999 that libphonenumber's
// geocoder places in a province and city becomes one row. The operator comes
// from the segment table, the postcode from the postcode table, the area code
// from the geocoder's own fixed-line data; a place that no longer exists is
// replaced by the city that holds it now, with that city's area code and
// postcode, as the rename table says. A city without a postcode or area
// code, or a prefix without an operator, fails the build: gaps in the hand
// kept tables are cheaper to fix here than to discover in the lookup window.
//
// The geocoder's table writes a run of prefixes of one city as one shorter
// prefix: ten or a hundred 7-digit prefixes in one line is how its data is
// kept, and they are spread over their prefixes. A line that places a whole
// segment (four digits or fewer, a thousand prefixes and more) in one city
// is not: such lines name where a nationwide block is registered (the 1349
// satellite numbers in 北京), not where its numbers live. They are counted
// in the output.

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <unordered_map>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "AreaCodes.h"
#include "DataFiles.h"
#include "Geocoder.h"
#include "PlaceNames.h"
#include "core/lookup/LocationCache.h"

#ifndef PHONELOC_GEOCODER_DATA_DATE
#define PHONELOC_GEOCODER_DATA_DATE "unknown"
#endif

namespace {

using namespace mkdb;

constexpr std::uint64_t kFirstPrefix = 1300000;
constexpr std::uint64_t kLastPrefix = 1999999;
// A table line with this many digits or fewer covers a whole three-digit
// segment (10,000 prefixes or more). Four-digit lines are kept: the data
// places real blocks such as 1851 and 1861 (北京) that way.
constexpr std::size_t kWholeSegmentDigits = 3;
constexpr std::size_t kPrefixDigits = 7;

struct Options {
  std::string segments;
  std::string postcodes;
  std::string renames;
  std::string geocoderData;
  std::string output;
  std::string date = PHONELOC_GEOCODER_DATA_DATE;
};

struct City {
  Place place;
  std::string areaCode;
  std::string postcode;
};

struct Row {
  std::string num;
  const City* city;
  std::string runcomp;
};

[[noreturn]] void Usage(const std::string& problem) {
  std::cerr << "phoneloc-mkdb: " << problem << "\n"
            << "usage: phoneloc-mkdb --segments FILE --postcodes FILE [--renames FILE]\n"
               "                     [--geocoder-data FILE] [--date TEXT] -o OUT\n";
  std::exit(2);
}

Options ParseArgs(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) Usage(std::string(arg) + " needs a value");
      return argv[++i];
    };
    if (arg == "--segments")
      o.segments = value();
    else if (arg == "--postcodes")
      o.postcodes = value();
    else if (arg == "--renames")
      o.renames = value();
    else if (arg == "--geocoder-data")
      o.geocoderData = value();
    else if (arg == "-o" || arg == "--output")
      o.output = value();
    else if (arg == "--date")
      o.date = value();
    else
      Usage("unknown argument " + std::string(arg));
  }
  if (o.segments.empty() || o.postcodes.empty() || o.output.empty())
    Usage("--segments, --postcodes and -o are required");
  if (o.date.empty()) Usage("--date must not be empty");
  return o;
}

class Database {
 public:
  explicit Database(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
      Fail("cannot create " + path);
  }
  ~Database() {
    sqlite3_finalize(insert_);
    sqlite3_close(db_);
  }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void Exec(const char* sql) {
    if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sql);
  }

  void Prepare(const char* sql) {
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    if (sqlite3_prepare_v2(db_, sql, -1, &insert_, nullptr) != SQLITE_OK) Fail(sql);
  }

  void Insert(const std::vector<std::string_view>& values) {
    sqlite3_reset(insert_);
    for (std::size_t i = 0; i < values.size(); ++i)
      sqlite3_bind_text(insert_, static_cast<int>(i + 1), values[i].data(), static_cast<int>(values[i].size()),
                        SQLITE_STATIC);
    if (sqlite3_step(insert_) != SQLITE_DONE) Fail("insert");
  }

  void Close() {
    sqlite3_finalize(insert_);
    insert_ = nullptr;
    if (sqlite3_close(db_) != SQLITE_OK) Fail("close");
    db_ = nullptr;
  }

 private:
  [[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("sqlite: " + what + ": " + (db_ ? sqlite3_errmsg(db_) : "out of memory"));
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
};

void WriteDatabase(const std::string& path, const std::vector<Row>& rows, const std::string& date) {
  std::filesystem::remove(path);
  Database db(path);
  // The file is written once from scratch and renamed into place, so a crash
  // leaves only the temporary file behind; a journal would buy nothing.
  db.Exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
  db.Exec(
      "CREATE TABLE T_L_MOBILEDB(NUM TEXT, PROVINCE TEXT, CITY TEXT, AREACODE TEXT, POSTCODE TEXT, RUNCOMP TEXT);"
      "CREATE TABLE UPDATEDATE(UPDATEDATE TEXT);");
  db.Exec("BEGIN");
  db.Prepare("INSERT INTO UPDATEDATE(UPDATEDATE) VALUES(?)");
  db.Insert({date});
  db.Prepare("INSERT INTO T_L_MOBILEDB(NUM, PROVINCE, CITY, AREACODE, POSTCODE, RUNCOMP) VALUES(?,?,?,?,?,?)");
  for (const Row& r : rows)
    db.Insert({r.num, r.city->place.province, r.city->place.city, r.city->areaCode, r.city->postcode, r.runcomp});
  db.Exec("COMMIT");
  db.Close();
}

// The geocoder's mobile lines by their digits, with the 7-digit prefixes
// that lines longer than a prefix split.
class PrefixTable {
 public:
  explicit PrefixTable(std::vector<PrefixEntry> entries) : entries_(std::move(entries)) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
      const std::string& d = entries_[i].digits;
      if (!byDigits_.emplace(d, i).second) throw std::runtime_error("the geocoder data lists " + d + " twice");
      if (d.size() > kPrefixDigits) finer_[d.substr(0, kPrefixDigits)].push_back(i);
    }
  }

  // The line that covers the whole prefix: the longest one of at most seven
  // digits that begins it.
  const PrefixEntry* Covering(const std::string& num) const {
    for (std::size_t len = kPrefixDigits; len >= 1; --len) {
      auto it = byDigits_.find(num.substr(0, len));
      if (it != byDigits_.end()) return &entries_[it->second];
    }
    return nullptr;
  }

  // Lines that place parts of the prefix; empty for almost every prefix.
  std::vector<const PrefixEntry*> Finer(const std::string& num) const {
    std::vector<const PrefixEntry*> out;
    auto it = finer_.find(num);
    if (it != finer_.end())
      for (std::size_t i : it->second) out.push_back(&entries_[i]);
    return out;
  }

 private:
  std::vector<PrefixEntry> entries_;
  std::unordered_map<std::string, std::size_t> byDigits_;
  std::unordered_map<std::string, std::vector<std::size_t>> finer_;
};

int Run(const Options& o) {
  const SegmentTable segments = SegmentTable::Load(o.segments);
  const PostcodeTable postcodes = PostcodeTable::Load(o.postcodes);
  const RenameTable renames = o.renames.empty() ? RenameTable() : RenameTable::Load(o.renames);
  const Geocoder geocoder;
  const AreaCodeIndex areaCodes(geocoder);
  // The library's own table is checked against its answers below, so that
  // a misread table fails the build instead of filling the database.
  const bool fromLibrary = o.geocoderData.empty();
  const PrefixTable table(fromLibrary ? geocoder.MobileEntries() : Geocoder::ReadMobileEntries(o.geocoderData));

  // The geocoder answers with a few hundred distinct texts; each is resolved
  // once. std::map keeps the City addresses stable for the rows.
  std::map<std::string, City> cities;
  std::set<std::string> provinceOnly;
  std::set<std::string> problems;
  std::set<std::string> uncovered;  // 4-digit segments without an operator
  std::set<std::string> wholeSegments;  // lines not spread
  std::size_t leftOutOfSegments = 0;
  std::size_t splitPrefixes = 0;
  std::size_t skippedProvinceOnly = 0;
  std::size_t disagreements = 0;
  std::vector<Row> rows;
  rows.reserve(400000);

  for (std::uint64_t prefix = kFirstPrefix; prefix <= kLastPrefix; ++prefix) {
    std::string num = std::to_string(prefix);
    const PrefixEntry* covering = table.Covering(num);
    const std::vector<const PrefixEntry*> finer = table.Finer(num);
    if (covering != nullptr && covering->digits.size() <= kWholeSegmentDigits && finer.empty()) {
      wholeSegments.insert(covering->digits);
      ++leftOutOfSegments;
      continue;
    }
    std::string description;
    if (!finer.empty()) {
      // A prefix split between places has no one row to give; one whose
      // parts all name the same place has.
      description = finer.front()->description;
      bool same = covering == nullptr || covering->digits.size() <= kWholeSegmentDigits ||
                  covering->description == description;
      for (const PrefixEntry* e : finer) same = same && e->description == description;
      if (!same) {
        ++splitPrefixes;
        continue;
      }
    } else if (covering != nullptr) {
      description = covering->description;
    }
    if (description == "中国") description.clear();  // the country only
    if (fromLibrary && finer.empty() && geocoder.Describe(prefix * 10000) != description) {
      if (++disagreements <= 5)
        problems.insert("the geocoder's table gives \"" + description + "\" for " + num + ", its answer is \"" +
                        geocoder.Describe(prefix * 10000) + "\"");
      continue;
    }
    if (description.empty()) continue;

    auto found = cities.find(description);
    if (found == cities.end()) {
      if (provinceOnly.contains(description)) {
        ++skippedProvinceOnly;
        continue;
      }
      std::optional<Place> place = SplitDescription(description);
      if (!place) {
        problems.insert("no known province in geocoder text \"" + description + "\"");
        continue;
      }
      if (place->city.empty()) {
        // Without a city there is no area code or postcode to give; such a
        // prefix is better left out than shown half-filled.
        provinceOnly.insert(description);
        ++skippedProvinceOnly;
        continue;
      }
      City city;
      if (const Rename* rename = renames.Find(*place)) {
        city = City{rename->current, rename->areaCode, rename->postcode};
        const std::string name = place->city + " -> " + rename->current.city;
        if (areaCodes.CandidatesFor(rename->current) != nullptr &&
            areaCodes.CodeFor(rename->current) != rename->areaCode)
          problems.insert("rename " + name + ": the geocoder gives " + rename->current.city + " area code " +
                          areaCodes.CodeFor(rename->current).value_or("") + ", the rename table " +
                          rename->areaCode);
        if (std::optional<std::string> own = postcodes.PostcodeFor(rename->current); own && *own != rename->postcode)
          problems.insert("rename " + name + ": postcode " + rename->postcode + " in " + o.renames + ", " + *own +
                          " in " + o.postcodes);
      } else {
        city = City{*place, areaCodes.CodeFor(*place).value_or(""), postcodes.PostcodeFor(*place).value_or("")};
      }
      std::string name = place->province + " " + place->city + " (" + description + ")";
      if (city.areaCode.empty()) problems.insert("no area code for " + name);
      if (city.postcode.empty())
        problems.insert("no postcode for " + name + " in " + o.postcodes);
      found = cities.emplace(description, std::move(city)).first;
    }

    std::optional<std::string> op = segments.OperatorFor(num);
    if (!op) {
      uncovered.insert(num.substr(0, 4));
      continue;
    }
    rows.push_back(Row{std::move(num), &found->second, std::move(*op)});
  }
  if (disagreements > 5)
    problems.insert("... and " + std::to_string(disagreements - 5) + " more prefixes where they disagree");

  // Name whole 3-digit segments where all ten 4-digit ones are missing, so
  // a missing line reads as one problem, not ten.
  for (auto it = uncovered.begin(); it != uncovered.end();) {
    std::string three = it->substr(0, 3);
    auto end = uncovered.lower_bound(three + ":");  // ':' sorts right after '9'
    bool whole = std::distance(it, end) == 10;
    for (; it != end; ++it)
      if (!whole) problems.insert("no operator for segment " + *it + " in " + o.segments);
    if (whole) problems.insert("no operator for segment " + three + " in " + o.segments);
  }
  if (!problems.empty()) {
    for (const std::string& p : problems) std::cerr << "phoneloc-mkdb: " << p << "\n";
    std::cerr << "phoneloc-mkdb: " << problems.size() << " problem(s), nothing written\n";
    return 1;
  }
  if (rows.empty()) {
    std::cerr << "phoneloc-mkdb: the geocoder placed no prefix at all, nothing written\n";
    return 1;
  }
  for (const auto& [place, code] : postcodes.Unused())
    std::cerr << "phoneloc-mkdb: note: postcode entry not used: " << place.province << " " << place.city << "\n";
  for (const auto& [place, rename] : renames.Unused())
    std::cerr << "phoneloc-mkdb: note: the geocoder no longer names " << place.province << " " << place.city
              << "; its rename is not needed\n";
  if (splitPrefixes > 0)
    std::cerr << "phoneloc-mkdb: note: left out " << splitPrefixes
              << " prefixes the geocoder splits between several places\n";
  if (skippedProvinceOnly > 0)
    std::cerr << "phoneloc-mkdb: note: left out " << skippedProvinceOnly
              << " prefixes the geocoder places only in a province\n";

  const std::string temp = o.output + ".tmp";
  WriteDatabase(temp, rows, o.date);
  std::filesystem::rename(temp, o.output);
  // The program's first start then reads the snapshot, not every record.
  phoneloc::WriteLocationSnapshot(o.output);

  std::set<Place> distinct;
  for (const auto& [text, city] : cities) distinct.insert(city.place);
  std::cout << "phoneloc-mkdb: " << wholeSegments.size() << " geocoder entries placing a whole segment in one city"
            << " not spread over their prefixes";
  if (!wholeSegments.empty()) {
    std::cout << " (";
    std::size_t shown = 0;
    for (const std::string& segment : wholeSegments) {
      if (shown == 10) {
        std::cout << ", ...";
        break;
      }
      std::cout << (shown++ ? ", " : "") << segment;
    }
    std::cout << "; " << leftOutOfSegments << " prefixes left out)";
  }
  std::cout << "\n";
  std::cout << "phoneloc-mkdb: wrote " << rows.size() << " prefixes in " << distinct.size() << " cities to "
            << o.output << " (data of " << o.date << ")\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseArgs(argc, argv);
  try {
    return Run(options);
  } catch (const std::exception& e) {
    std::cerr << "phoneloc-mkdb: " << e.what() << "\n";
    return 1;
  }
}
