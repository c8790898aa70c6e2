#include "core/lookup/LocationTable.h"

#include "core/lookup/LocationLoader.h"
#include "core/lookup/LocationText.h"
#include "core/lookup/Segments.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/base/Text.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

namespace phoneloc {
namespace {

// Rows chosen so that combinations repeat apart from each other, NUM keys
// repeat (first row wins), an area code first appears in the second of two
// combinations holding it, and keys take every path of the index.
std::vector<test::LocRow> Rows() {
  return {
      {"1380013", "北京", "北京", "010", "100000", "中国移动"},
      {"1380014", "广东", "深圳", "0755", "518000", "中国电信"},
      {"1380015", "北京", "北京", "010", "100000", "中国移动"},
      {"1380013", "上海", "上海", "021", "200000", "中国联通"},
      {"1330755", "广东", "东莞", "0755", "523000", "中国电信"},
      {"abcdefg", "字母", "字母", "", "", ""},
      {"ABCDEFG", "大写", "大写", "", "", ""},
      {"13912345678", "过长", "过长", "0519", "", ""},
      {"7551234", "", "", "", "", ""},
      {"1380016", "北京", "北京", "010", "100000", "中国移动"},
  };
}

std::string_view Want(const test::LocRow& r, LocField f) {
  switch (f) {
    case LocField::Province: return r.province;
    case LocField::City: return r.city;
    case LocField::AreaCode: return r.areaCode;
    case LocField::PostCode: return r.postCode;
    case LocField::RunComp: return r.runComp;
  }
  return {};
}

// Compares every field and every search with a plain scan of the rows.
void ExpectAnswersLikeTheRows(const LocationTable& t, const std::vector<test::LocRow>& rows) {
  ASSERT_TRUE(t.IsOpen());
  ASSERT_EQ(t.RowCount(), rows.size());
  auto firstRow = [&](auto member, std::string_view key) {
    for (std::size_t r = 0; r < rows.size(); ++r)
      if (SameName(rows[r].*member, key)) return static_cast<std::int32_t>(r);
    return -1;
  };
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto row = static_cast<std::int32_t>(r);
    EXPECT_EQ(t.Num(row), rows[r].num);
    for (LocField f : {LocField::Province, LocField::City, LocField::AreaCode, LocField::PostCode, LocField::RunComp})
      EXPECT_EQ(t.Field(row, f), Want(rows[r], f)) << "row " << r;
    EXPECT_EQ(t.FindNum(rows[r].num), firstRow(&test::LocRow::num, rows[r].num)) << rows[r].num;
    EXPECT_EQ(t.FindAreaCode(rows[r].areaCode), firstRow(&test::LocRow::areaCode, rows[r].areaCode))
        << rows[r].areaCode;
  }
  EXPECT_EQ(t.FindNum("1390000"), -1);
  EXPECT_EQ(t.FindAreaCode("0999"), -1);
  EXPECT_EQ(t.Field(-1, LocField::City), "");
}

class CompactLocationTableTest : public ::testing::Test {
 protected:
  LocationTable FromQuery(const std::string& sql) {
    test::MakeTestDatabase(dir_ / "Data.mdb", Rows());
    DBConnection c;
    c.Open(dir_ / "Data.mdb");
    LocationTable t;
    t.Assign(ResultSet::Run(c.Handle(), sql));
    return t;
  }
  test::TempDir dir_;
};

TEST_F(CompactLocationTableTest, CompactTableAndItsImageAnswerLikeTheRows) {
  LocationTable t = FromQuery("select * from T_L_MOBILEDB");
  ExpectAnswersLikeTheRows(t, Rows());
  EXPECT_EQ(t.CombinationCount(), 8u);  // 10 rows, Beijing three times

  std::string image;
  t.AppendBytes(image);
  LocationTable copy;
  ASSERT_TRUE(copy.FromBytes(image));
  ExpectAnswersLikeTheRows(copy, Rows());

  // A table without rows has empty arrays in its image.
  LocationTable empty;
  empty.Assign(ResultSet{});
  image.clear();
  empty.AppendBytes(image);
  ASSERT_TRUE(copy.FromBytes(image));
  EXPECT_EQ(copy.RowCount(), 0u);
  EXPECT_EQ(copy.FindNum("1380013"), -1);
}

TEST_F(CompactLocationTableTest, MissingColumnsReadAsEmptyAndAreNotSearched) {
  LocationTable t = FromQuery("select CITY from T_L_MOBILEDB");
  ASSERT_TRUE(t.IsOpen());
  EXPECT_EQ(t.Field(0, LocField::City), "北京");
  EXPECT_EQ(t.Field(0, LocField::Province), "");
  EXPECT_EQ(t.Num(0), "");
  EXPECT_EQ(t.FindNum(""), -1);
  EXPECT_EQ(t.FindAreaCode(""), -1);

  std::string image;
  t.AppendBytes(image);
  LocationTable copy;
  ASSERT_TRUE(copy.FromBytes(image));
  EXPECT_EQ(copy.FindNum(""), -1);
  EXPECT_EQ(copy.FindAreaCode(""), -1);
  EXPECT_EQ(copy.Field(1, LocField::City), "深圳");
}

TEST_F(CompactLocationTableTest, DamagedImagesAreRejected) {
  LocationTable t = FromQuery("select * from T_L_MOBILEDB");
  std::string image;
  t.AppendBytes(image);
  LocationTable copy;
  for (std::size_t n = 0; n < image.size(); ++n) {
    EXPECT_FALSE(copy.FromBytes(std::string_view(image).substr(0, n))) << n;
    EXPECT_FALSE(copy.IsOpen());
  }
  EXPECT_FALSE(copy.FromBytes(image + '\0'));

  // A row pointing past the combinations, found by its known value.
  std::string bad = image;
  const std::uint32_t combo = 7, huge = 1000;
  std::size_t at = bad.rfind(std::string(reinterpret_cast<const char*>(&combo), 4));
  ASSERT_NE(at, std::string::npos);
  bad.replace(at, 4, reinterpret_cast<const char*>(&huge), 4);
  EXPECT_FALSE(copy.FromBytes(bad));
  EXPECT_TRUE(copy.FromBytes(image));
}

// 40,000 rows over 40 places, with gaps in the rowids and a repeated NUM in
// the second half, so that the split and the join both matter.
void MakeBigDatabase(const std::filesystem::path& file, const std::string& tableOptions = "") {
  test::ExecSql(file,
                "CREATE TABLE T_L_MOBILEDB(NUM TEXT, PROVINCE TEXT, CITY TEXT, AREACODE TEXT, POSTCODE TEXT, "
                "RUNCOMP TEXT" + std::string(tableOptions.empty() ? ")" : ", PRIMARY KEY(NUM, CITY))" + tableOptions) +
                    ";"
                    "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 39999) "
                    "INSERT INTO T_L_MOBILEDB SELECT printf('13%05d', i), 'P' || (i * 7 % 40 / 10), "
                    "'C' || (i * 7 % 40), printf('0%d', 100 + i * 7 % 40), '100000', 'R' || (i % 3) FROM n;"
                    "INSERT INTO T_L_MOBILEDB VALUES('1300001', 'late', 'late', '0999', '', '');");
}

std::string Image(const LocationTable& t) {
  std::string out;
  t.AppendBytes(out);
  return out;
}

LocationTable ReadWhole(const std::filesystem::path& file) {
  DBConnection c;
  c.Open(file);
  LocationTable t;
  t.Assign(ResultSet::Run(c.Handle(), "select * from T_L_MOBILEDB"));
  return t;
}

TEST(ParallelLoadTest, GivesTheSameTableAsOneQuery) {
  test::TempDir dir;
  MakeBigDatabase(dir / "Data.mdb");
  test::ExecSql(dir / "Data.mdb", "DELETE FROM T_L_MOBILEDB WHERE rowid % 1000 = 7;");
  LocationTable parallel;
  ASSERT_TRUE(LoadLocationsInParallel(DatabaseImage(dir / "Data.mdb"), parallel));
  LocationTable whole = ReadWhole(dir / "Data.mdb");
  EXPECT_EQ(parallel.RowCount(), 39961u);
  EXPECT_EQ(Image(parallel), Image(whole));
  EXPECT_EQ(parallel.FindNum("1300001"), 1);  // the first of two rows
  EXPECT_EQ(parallel.FindAreaCode("0999"), static_cast<std::int32_t>(parallel.RowCount() - 1));
}

TEST(ParallelLoadTest, DeclinesWhatItCannotSplitSafely) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
  } cases[] = {
      {"few rows", [](const auto& f) { test::MakeTestDatabase(f, test::SampleRows()); }},
      {"an index", [](const auto& f) { MakeBigDatabase(f); test::ExecSql(f, "CREATE INDEX i ON T_L_MOBILEDB(CITY);"); }},
      {"no rowid", [](const auto& f) { MakeBigDatabase(f, " WITHOUT ROWID"); }},
      {"no table", [](const auto& f) { test::ExecSql(f, "CREATE TABLE other(x);"); }},
      {"no database", [](const auto& f) { test::WriteFile(f, std::string(4096, 'x')); }},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    c.make(dir / "Data.mdb");
    LocationTable t;
    EXPECT_FALSE(LoadLocationsInParallel(DatabaseImage(dir / "Data.mdb"), t)) << c.name;
    EXPECT_FALSE(t.IsOpen()) << c.name;
  }
}

// What a location column shows, for every kind of match: the one rule the
// grid, the filters, the statistics, the exports and the command line share.
TEST(LocationTextTest, EachKindOfMatchShowsItsColumns) {
  test::TempDir dir;
  // Twelve characters take 24 positions: cut to the column's 20.
  test::MakeTestDatabase(dir / "Data.mdb",
                         {{"1380013", "北京", "一二三四五六七八九十甲乙", "010", "100000", "中国移动"}});
  DBConnection c;
  c.Open(dir / "Data.mdb");
  LocationTable t;
  t.Assign(ResultSet::Run(c.Handle(), "select * from T_L_MOBILEDB"));
  const int segment = FindSegment("19212345678");
  ASSERT_GE(segment, 0);
  struct Case {
    const char* name;
    NumberMatch match;
    const LocationTable* table;
    std::vector<std::string> want;  // province, city, area code, postcode, card type
  } cases[] = {
      {"mobile", NumberMatch::Row(0, false), &t, {"北京", "一二三四五六七八九十", "010", "100000", "中国移动"}},
      {"fixed line", NumberMatch::Row(0, true), &t, {"北京", "一二三四五六七八九十", "010", "100000", "固话号码"}},
      {"segment only", NumberMatch::Segment(segment), &t, {"", "", "", "", "中国广电"}},
      {"segment without a table", NumberMatch::Segment(segment), nullptr, {"", "", "", "", "中国广电"}},
      {"not found", NumberMatch{}, &t, {"", "", "", "", ""}},
      {"row without a table", NumberMatch::Row(0, true), nullptr, {"", "", "", "", "固话号码"}},
  };
  const LocField fields[] = {LocField::Province, LocField::City, LocField::AreaCode, LocField::PostCode,
                             LocField::RunComp};
  for (const Case& k : cases)
    for (std::size_t f = 0; f < 5; ++f)
      EXPECT_EQ(LocationText(k.table, k.match, fields[f]), k.want[f]) << k.name << " field " << f;
}

}  // namespace
}  // namespace phoneloc
