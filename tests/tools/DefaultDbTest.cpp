// Checks the Data.mdb that phoneloc-mkdb writes into the application folder:
// the rows users will see for well-known numbers, and the consistency rules
// every row must keep (one area code and postcode per city, postcodes inside
// their province's range, short place names, known operators, no place that
// no longer exists). Also runs phoneloc-mkdb on a small made-up geocoder
// table, for the rules the installed data does not exercise.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "TestPaths.h"
#include "support/TempDir.h"

namespace {

using Row = std::vector<std::string>;

class DefaultDb : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const std::filesystem::path file = std::filesystem::path(PHONELOC_APP_DIR) / "Data.mdb";
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  }
  static void TearDownTestSuite() {
    sqlite3_close(db_);
    db_ = nullptr;
  }

  static std::vector<Row> Query(const std::string& sql, const std::vector<std::string>& params = {}) {
    std::vector<Row> rows;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db_);
    if (st == nullptr) return rows;
    for (std::size_t i = 0; i < params.size(); ++i)
      sqlite3_bind_text(st, static_cast<int>(i + 1), params[i].c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
      Row r;
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        const unsigned char* text = sqlite3_column_text(st, c);
        r.emplace_back(text ? reinterpret_cast<const char*>(text) : "<null>");
      }
      rows.push_back(std::move(r));
    }
    sqlite3_finalize(st);
    return rows;
  }

  static sqlite3* db_;
};

sqlite3* DefaultDb::db_ = nullptr;

// Two-digit postcode ranges of the 31 provinces. 内蒙古 also holds 13 and 75
// because 兴安盟 (乌兰浩特 137400) and 阿拉善盟 (巴彦浩特 750300) are served
// from the neighbouring postal areas.
const std::map<std::string, std::set<std::string>> kPostcodeRanges{
    {"北京", {"10"}},
    {"上海", {"20"}},
    {"天津", {"30"}},
    {"重庆", {"40"}},
    {"河北", {"05", "06", "07"}},
    {"山西", {"03", "04"}},
    {"内蒙古", {"01", "02", "13", "75"}},
    {"辽宁", {"11", "12"}},
    {"吉林", {"13"}},
    {"黑龙江", {"15", "16"}},
    {"江苏", {"21", "22"}},
    {"浙江", {"31", "32"}},
    {"安徽", {"23", "24"}},
    {"福建", {"35", "36"}},
    {"江西", {"33", "34"}},
    {"山东", {"25", "26", "27"}},
    {"河南", {"45", "46", "47"}},
    {"湖北", {"43", "44"}},
    {"湖南", {"41", "42"}},
    {"广东", {"51", "52"}},
    {"广西", {"53", "54"}},
    {"海南", {"57"}},
    {"四川", {"61", "62", "63", "64"}},
    {"贵州", {"55", "56"}},
    {"云南", {"65", "66", "67"}},
    {"西藏", {"85", "86"}},
    {"陕西", {"71", "72"}},
    {"甘肃", {"73", "74"}},
    {"青海", {"81"}},
    {"宁夏", {"75"}},
    {"新疆", {"83", "84"}},
};

TEST_F(DefaultDb, HoldsHundredsOfThousandsOfPrefixesInAscendingOrder) {
  auto count = Query("SELECT COUNT(*), COUNT(DISTINCT NUM), MIN(NUM), MAX(NUM) FROM T_L_MOBILEDB");
  ASSERT_EQ(count.size(), 1u);
  const int rows = std::stoi(count[0][0]);
  EXPECT_GT(rows, 300000);
  EXPECT_LT(rows, 700000);
  EXPECT_EQ(count[0][1], count[0][0]) << "a prefix appears twice";
  EXPECT_GE(count[0][2], "1300000");
  EXPECT_LE(count[0][3], "1999999");

  auto outOfOrder = Query(
      "SELECT COUNT(*) FROM T_L_MOBILEDB a JOIN T_L_MOBILEDB b ON b.rowid = a.rowid + 1 WHERE b.NUM <= a.NUM");
  EXPECT_EQ(outOfOrder[0][0], "0");
  auto malformed = Query("SELECT NUM FROM T_L_MOBILEDB WHERE length(NUM) <> 7 OR NUM GLOB '*[^0-9]*' LIMIT 5");
  EXPECT_TRUE(malformed.empty()) << malformed[0][0];
}

TEST_F(DefaultDb, KnownPrefixesGiveTheExpectedPlaces) {
  // NUM, PROVINCE, CITY, AREACODE, POSTCODE, RUNCOMP
  const std::vector<Row> cases{
      {"1380013", "北京", "北京", "010", "100000", "中国移动"},
      {"1390149", "江苏", "常州", "0519", "213000", "中国移动"},
      {"1390077", "广西", "南宁", "0771", "530000", "中国移动"},
      {"1390004", "内蒙古", "呼和浩特", "0471", "010000", "中国移动"},
      {"1390000", "新疆", "乌鲁木齐", "0991", "830000", "中国移动"},
      {"1390890", "西藏", "拉萨", "0891", "850000", "中国移动"},
      {"1390095", "宁夏", "银川", "0951", "750000", "中国移动"},
      {"1390231", "广东", "深圳", "0755", "518000", "中国移动"},
      {"1300000", "山东", "济南", "0531", "250000", "中国联通"},
      // An autonomous prefecture loses the ethnic group names with the suffix.
      {"1390443", "吉林", "延边", "0433", "133000", "中国移动"},
      // Merged dialling areas: the shared code, not the city's old one.
      {"1390410", "辽宁", "铁岭", "024", "112000", "中国移动"},
      {"1390852", "贵州", "遵义", "0851", "563000", "中国移动"},
      // Two codes of its own; the seat's one wins.
      {"1390003", "新疆", "伊犁", "0999", "835000", "中国移动"},
      // Virtual operators split 170 by its fourth digit; 1349 is not 134.
      {"1700000", "北京", "北京", "010", "100000", "中国电信虚拟运营商"},
      {"1705000", "北京", "北京", "010", "100000", "中国移动虚拟运营商"},
      {"1709000", "北京", "北京", "010", "100000", "中国联通虚拟运营商"},
      {"1349045", "福建", "泉州", "0595", "362000", "中国电信"},
      // The geocoder still says 巢湖, 襄樊 and 莱芜; the current cities answer.
      {"1300002", "安徽", "合肥", "0551", "230000", "中国联通"},
      {"1303520", "湖北", "襄阳", "0710", "441000", "中国联通"},
      {"1356340", "山东", "济南", "0531", "250000", "中国移动"},
  };
  for (const Row& expected : cases) {
    auto rows = Query("SELECT NUM, PROVINCE, CITY, AREACODE, POSTCODE, RUNCOMP FROM T_L_MOBILEDB WHERE NUM = ?",
                      {expected[0]});
    ASSERT_EQ(rows.size(), 1u) << expected[0];
    EXPECT_EQ(rows[0], expected) << expected[0];
  }
}

TEST_F(DefaultDb, LeavesOutPrefixesPlacedOnlyInTheCountryOrByAWholeSegment) {
  // The geocoder knows 1400000 and 1990000 only as "中国".
  for (const char* num : {"1400000", "1990000"})
    EXPECT_TRUE(Query("SELECT NUM FROM T_L_MOBILEDB WHERE NUM = ?", {num}).empty()) << num;
}

// Tab-separated data lines of a table under data/, header and comments
// left out.
std::vector<std::vector<std::string>> DataTable(const std::string& name) {
  std::ifstream in(std::filesystem::path(PHONELOC_DATA_DIR) / name);
  EXPECT_TRUE(in) << name;
  std::vector<std::vector<std::string>> rows;
  std::string line;
  for (bool header = true; std::getline(in, line); header = false) {
    if (header || line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    rows.push_back(std::move(fields));
  }
  return rows;
}

TEST_F(DefaultDb, NoRetiredPlaceNameIsLeft) {
  const auto renames = DataTable("renames.tsv");
  ASSERT_GE(renames.size(), 3u);
  for (const auto& r : renames) {
    ASSERT_EQ(r.size(), 7u);
    auto old = Query("SELECT COUNT(*) FROM T_L_MOBILEDB WHERE PROVINCE = ? AND CITY = ?", {r[0], r[1]});
    EXPECT_EQ(old[0][0], "0") << r[0] << " " << r[1] << " is still in the database";
    auto now = Query("SELECT DISTINCT AREACODE, POSTCODE FROM T_L_MOBILEDB WHERE PROVINCE = ? AND CITY = ?",
                     {r[2], r[3]});
    ASSERT_EQ(now.size(), 1u) << r[3];
    EXPECT_EQ(now[0], (Row{r[4], r[5]})) << r[3];
  }
}

TEST_F(DefaultDb, EveryCityHasOneWellFormedAreaCodeAndPostcode) {
  const std::regex areaCode("0[0-9]{2,3}");
  const std::regex postcode("[0-9]{6}");
  auto cities = Query(
      "SELECT PROVINCE, CITY, MIN(AREACODE), COUNT(DISTINCT AREACODE), MIN(POSTCODE), COUNT(DISTINCT POSTCODE) "
      "FROM T_L_MOBILEDB GROUP BY PROVINCE, CITY");
  EXPECT_GT(cities.size(), 300u);
  for (const Row& c : cities) {
    const std::string where = c[0] + " " + c[1];
    EXPECT_FALSE(c[1].empty()) << where;
    EXPECT_TRUE(std::regex_match(c[2], areaCode)) << where << " " << c[2];
    EXPECT_EQ(c[3], "1") << where << " has several area codes";
    EXPECT_TRUE(std::regex_match(c[4], postcode)) << where << " " << c[4];
    EXPECT_EQ(c[5], "1") << where << " has several postcodes";
    auto range = kPostcodeRanges.find(c[0]);
    ASSERT_NE(range, kPostcodeRanges.end()) << "unknown province " << c[0];
    EXPECT_TRUE(range->second.contains(c[4].substr(0, 2))) << where << " " << c[4];
  }
}

TEST_F(DefaultDb, UsesShortNamesForAllThirtyOneProvinces) {
  std::set<std::string> provinces;
  for (const Row& r : Query("SELECT DISTINCT PROVINCE FROM T_L_MOBILEDB")) provinces.insert(r[0]);
  std::set<std::string> expected;
  for (const auto& [name, ranges] : kPostcodeRanges) expected.insert(name);
  EXPECT_EQ(provinces, expected);

  for (const char* municipality : {"北京", "天津", "上海", "重庆"}) {
    auto cities = Query("SELECT DISTINCT CITY FROM T_L_MOBILEDB WHERE PROVINCE = ?", {municipality});
    ASSERT_EQ(cities.size(), 1u) << municipality;
    EXPECT_EQ(cities[0][0], municipality);
  }

  // The administrative suffixes are dropped everywhere.
  for (const char* suffix : {"省", "市", "地区", "自治州", "自治区", "盟", "族"}) {
    auto rows = Query("SELECT DISTINCT PROVINCE, CITY FROM T_L_MOBILEDB WHERE PROVINCE LIKE ?1 OR CITY LIKE ?1",
                      {std::string("%") + suffix});
    EXPECT_TRUE(rows.empty()) << suffix << ": " << rows[0][0] << " " << rows[0][1];
  }
}

TEST_F(DefaultDb, NamesOnlyKnownOperators) {
  const std::set<std::string> allowed{
      "中国移动", "中国联通", "中国电信", "中国广电",
      "中国移动虚拟运营商", "中国联通虚拟运营商", "中国电信虚拟运营商",
  };
  for (const Row& r : Query("SELECT DISTINCT RUNCOMP FROM T_L_MOBILEDB"))
    EXPECT_TRUE(allowed.contains(r[0])) << r[0];
  // Spot checks per network.
  const std::vector<std::pair<std::string, std::string>> segments{
      {"134", "中国移动"}, {"139", "中国移动"}, {"130", "中国联通"}, {"186", "中国联通"},
      {"133", "中国电信"}, {"189", "中国电信"},
  };
  for (const auto& [segment, op] : segments) {
    auto ops = Query("SELECT DISTINCT RUNCOMP FROM T_L_MOBILEDB WHERE NUM LIKE ? AND NUM NOT LIKE '1349%'",
                     {segment + "%"});
    ASSERT_EQ(ops.size(), 1u) << segment;
    EXPECT_EQ(ops[0][0], op) << segment;
  }
}

TEST_F(DefaultDb, IsDatedByItsLocationDataNotByThePackage) {
  auto rows = Query("SELECT UPDATEDATE FROM UPDATEDATE");
  ASSERT_EQ(rows.size(), 1u);
  // A day of data/geocoder-data-dates.tsv, or the library's version when the
  // table knows no release up to it.
  std::set<std::string> dates;
  for (const auto& r : DataTable("geocoder-data-dates.tsv")) dates.insert(r.at(1));
  EXPECT_TRUE(dates.contains(rows[0][0]) || rows[0][0].starts_with("libphonenumber ")) << rows[0][0];
}

// ---- the builder on a made-up geocoder table --------------------------------

struct Built {
  int status;
  std::string output;
};

Built RunBuilder(const std::filesystem::path& dir, const std::string& geocoderData) {
  auto write = [&](const char* name, const std::string& text) {
    std::ofstream(dir / name, std::ios::binary) << text;
  };
  write("86.txt", geocoderData);
  write("segments.tsv", "SEGMENT\tRUNCOMP\n130\t中国联通\n134\t中国移动\n");
  write("postcodes.tsv",
        "PROVINCE\tCITY\tPOSTCODE\n北京\t北京\t100000\n上海\t上海\t200000\n江苏\t常州\t213000\n"
        "山东\t济南\t250000\n湖北\t襄阳\t441000\n广东\t深圳\t518000\n");
  write("renames.tsv",
        "OLD_PROVINCE\tOLD_CITY\tPROVINCE\tCITY\tAREACODE\tPOSTCODE\tREASON\n"
        "湖北\t襄樊\t湖北\t襄阳\t0710\t441000\trenamed in 2010\n");
  const std::filesystem::path tool = std::filesystem::path(PHONELOC_APP_DIR) / "phoneloc-mkdb";
  const std::string command = "'" + tool.string() + "' --segments '" + (dir / "segments.tsv").string() +
                              "' --postcodes '" + (dir / "postcodes.tsv").string() + "' --renames '" +
                              (dir / "renames.tsv").string() + "' --geocoder-data '" + (dir / "86.txt").string() +
                              "' --date 2020-01-01 -o '" + (dir / "Data.mdb").string() + "' 2>&1";
  Built b{-1, {}};
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return b;
  char buf[512];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) b.output.append(buf, n);
  b.status = ::pclose(pipe);
  return b;
}

std::vector<Row> ReadRows(const std::filesystem::path& file) {
  sqlite3* db = nullptr;
  std::vector<Row> rows;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT NUM, CITY, AREACODE, POSTCODE FROM T_L_MOBILEDB ORDER BY NUM", -1, &st, nullptr);
    while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
      Row r;
      for (int c = 0; c < 4; ++c) r.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
      rows.push_back(std::move(r));
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  return rows;
}

TEST(DefaultDbBuilder, SpreadsRunsOfPrefixesButNotWholeSegments) {
  phoneloc::test::TempDir dir;
  const Built b = RunBuilder(dir.path(),
                             "# made up\n"
                             "8610|北京市\n"                 // a landline area: not a mobile prefix
                             "8613000|江苏省常州市\n"        // 100 prefixes 1300000-1300099
                             "86130001|山东省济南市\n"       // ten of them: 1300010-1300019
                             "861300055|湖北省襄樊市\n"      // one, under its old name
                             "861301|北京市\n"               // a block of a thousand prefixes
                             "861301234|上海市\n"            // one prefix inside it
                             "86134|广东省深圳市\n"          // a whole three-digit segment
                             "861340000|中国\n");            // the country only
  ASSERT_EQ(b.status, 0) << b.output;
  EXPECT_NE(b.output.find("1 geocoder entries placing a whole segment in one city not spread over their "
                          "prefixes (134; 9999 prefixes left out)"),
            std::string::npos)
      << b.output;
  EXPECT_NE(b.output.find("wrote 1100 prefixes"), std::string::npos) << b.output;

  const std::vector<Row> rows = ReadRows(dir / "Data.mdb");
  ASSERT_EQ(rows.size(), 1100u);
  EXPECT_EQ(rows.front(), (Row{"1300000", "常州", "0519", "213000"}));
  EXPECT_EQ(rows[10], (Row{"1300010", "济南", "0531", "250000"}));
  EXPECT_EQ(rows[19], (Row{"1300019", "济南", "0531", "250000"}));
  EXPECT_EQ(rows[20], (Row{"1300020", "常州", "0519", "213000"}));
  EXPECT_EQ(rows[55], (Row{"1300055", "襄阳", "0710", "441000"}));
  EXPECT_EQ(rows[99], (Row{"1300099", "常州", "0519", "213000"}));
  EXPECT_EQ(rows[100], (Row{"1301000", "北京", "010", "100000"}));
  EXPECT_EQ(rows[334], (Row{"1301234", "上海", "021", "200000"}));
  EXPECT_EQ(rows.back(), (Row{"1301999", "北京", "010", "100000"}));
}

TEST(DefaultDbBuilder, APrefixSplitBetweenPlacesIsLeftOut) {
  phoneloc::test::TempDir dir;
  const Built b = RunBuilder(dir.path(),
                             "861300000|江苏省常州市\n"
                             "8613000010|江苏省常州市\n"     // finer, same place: kept
                             "8613000020|北京市\n"
                             "8613000021|上海市\n");         // 1300002 split: left out
  ASSERT_EQ(b.status, 0) << b.output;
  EXPECT_NE(b.output.find("left out 1 prefixes the geocoder splits between several places"), std::string::npos)
      << b.output;
  const std::vector<Row> rows = ReadRows(dir / "Data.mdb");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "1300000");
  EXPECT_EQ(rows[1], (Row{"1300001", "常州", "0519", "213000"}));
}

}  // namespace
