/*
 * Runs the phoneloc-cli db subcommands (import, info, export) end to end through the base
 * fixture's Run and checks exit codes, the exact stderr and stdout text, and the files left
 * behind. Each test starts in a temporary folder that holds SetUp's two sources: base.dat, built
 * in memory by MakeDat, and fix.csv. Results are checked by reading the written database directly,
 * through ReadDatabaseInfo and ReadLocationRows, or by loading it into AppCore and looking up
 * numbers. Exit code 1 marks wrong usage. Exit code 2 marks a failure, and Listing and ReadFile
 * comparisons then confirm that existing files stayed byte for byte the same.
 */
#include "cli/DbCommand.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <functional>
#include <sstream>

#include "support/CliRunner.h"
#include "core/base/Reporter.h"
#include "core/lookup/DBPkg.h"
#include "core/locdata/DbImport.h"
#include "core/locdata/DbInfo.h"
#include "core/lookup/LocationDatabase.h"
#include "support/InstalledApp.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

namespace phoneloc::cli {
namespace {

using Result = test::CliResult;

// A phone.dat with one record per entry: {prefix, "province|city|postcode|areacode", type}.
struct Entry {
  std::uint32_t prefix;
  std::string record;
  // Card type byte, stored as the last byte of each index entry. In SetUp, 9 comes back from
  // lookups as 未知.
  std::uint8_t type;
};
// Builds the file as: version text, then a little-endian offset of the index, then each record
// NUL-terminated, then one 9-byte index entry per record (prefix, record offset, type). The
// version is not padded, so callers pass four characters to keep the header at 8 bytes. Example:
// one record "北京|北京|100000|010" is 24 UTF-8 bytes plus its NUL, so the index starts at 33 and the
// file is 42 bytes long.
std::string MakeDat(std::string_view version, const std::vector<Entry>& entries) {
  // Least significant byte first, four bytes whatever the value.
  auto le32 = [](std::uint32_t v) {
    std::string b(4, '\0');
    for (int i = 0; i < 4; ++i) b[static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return b;
  };
  std::string records, index;
  for (const auto& e : entries) {
    // The offset is taken before the record is appended, so it points at the record's first byte.
    // The 8 skips the header.
    index += le32(e.prefix) + le32(static_cast<std::uint32_t>(8 + records.size())) + static_cast<char>(e.type);
    records += e.record + '\0';
  }
  return std::string(version) + le32(static_cast<std::uint32_t>(8 + records.size())) + records + index;
}

// Sorted file names, so two listings compare equal whatever order the directory yields. The tests
// use this to prove that a failed run left no extra or missing files.
std::vector<std::string> Listing(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class DbCommandTest : public test::CliTest {
 protected:
  // The folder starts without a database: the tests make their own.
  void SetUp() override {
    // Four rows with distinct prefixes. The last row's type 9 is the one the import reports as an
    // unknown card type.
    test::WriteFile(dir_ / "base.dat", MakeDat("2210", {{1391234, "江苏|常州|213000|0519", 1},
                                                        {1380013, "北京|北京|100000|010", 1},
                                                        {1300000, "山东|济南|250000|0531", 2},
                                                        {1890755, "广东|深圳|518000|0755", 9}}));
    // Corrections: a better city for 1380013, one new prefix, one repeated row.
    test::WriteFile(dir_ / "fix.csv",
                    "\xEF\xBB\xBF" "city,NUM,Province,AreaCode,PostCode,RunComp,note\r\n"
                    "北京东城,1380013,北京,010,100010,中国移动,\"fixed, 2023\"\r\n"
                    "淮安,1999999,江苏,0517,223000,中国广电,\r\n"
                    "重复,1999999,江苏,0517,223000,中国广电,\r\n");
  }
  // Absolute path of a name inside the test folder, as text for the command line.
  std::string P(std::string_view name) { return (dir_ / name).string(); }
};

TEST_F(DbCommandTest, ImportLayersTheSourcesAndTheProgramReadsTheResult) {
  // The import's report goes to stderr, one line per source and one for the output; stdout stays
  // empty.
  Result r = Run({"db", "import", P("base.dat"), P("fix.csv"), "-o", P("Data.mdb")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "");
  // 4 base rows plus the one new CSV prefix give 5 rows written. 1380013 appears in both sources,
  // so the later CSV row replaces the base row. The date comes from the "2210" version of
  // base.dat.
  EXPECT_EQ(r.err, P("base.dat") +
                       ": phone.dat, 4 rows read, 0 duplicate prefixes ignored, 1 with unknown card type (未知), "
                       "date 2022-10\n" +
                       P("fix.csv") + ": CSV, 3 rows read, 1 duplicate prefixes ignored\n" + P("Data.mdb") +
                       ": 5 rows written (1 replaced by later sources), date 2022-10\n");

  // Rows lie in NUM order in the table itself.
  DBConnection c;
  c.Open(dir_ / "Data.mdb");
  // No ORDER BY here, so the rows come back in stored order, and the assertion below checks that
  // the import wrote them sorted by NUM.
  ResultSet nums = ResultSet::Run(c.Handle(), "select NUM from T_L_MOBILEDB");
  std::vector<std::string> order;
  for (std::size_t i = 0; i < nums.RowCount(); ++i) order.emplace_back(nums.Value(i, 0));
  EXPECT_EQ(order, (std::vector<std::string>{"1300000", "1380013", "1391234", "1890755", "1999999"}));
  c.Close();

  RecordingReporter reporter;
  AppCore core(dir_.path(), reporter);
  core.InitGlobalObjects();
  // AppCore is pointed at the test folder, so it loads the Data.mdb just written there.
  ASSERT_TRUE(core.LoadLocationDatabase());
  struct Want {
    const char* number;
    const char* city;
    const char* runComp;
  };
  // 1890755 came from the type-9 row, so its carrier is 未知. 1999999 exists only in the CSV.
  for (const Want& w : {Want{"13800138000", "北京东城", "中国移动"}, Want{"13912345678", "常州", "中国移动"},
                        Want{"18907550000", "深圳", "未知"}, Want{"19999990000", "淮安", "中国广电"}}) {
    bool landline;
    ASSERT_TRUE(core.LookupNumber(w.number, landline)) << w.number;
    EXPECT_EQ(core.CurrentField(LocField::City), w.city) << w.number;
    EXPECT_EQ(core.CurrentField(LocField::RunComp), w.runComp) << w.number;
  }
  std::string caption;
  core.ShowDatabaseDate(caption);
  EXPECT_EQ(caption, "    数据库更新日期至：2022-10");

  // The other order: the data set overrides the corrections.
  ASSERT_EQ(Run({"db", "import", P("fix.csv"), P("base.dat"), "--output", P("Data.mdb")}).code, 0);
  // Reloaded because the second import replaced the file the core had already loaded.
  ASSERT_TRUE(core.LoadLocationDatabase());
  bool landline;
  ASSERT_TRUE(core.LookupNumber("13800138000", landline));
  EXPECT_EQ(core.CurrentField(LocField::City), "北京");
}

TEST_F(DbCommandTest, DateOptionOverridesTheSources) {
  Result r = Run({"db", "import", P("base.dat"), "--date", "2023-06-30", "-o", P("x.mdb")});
  ASSERT_EQ(r.code, 0) << r.err;
  // No "replaced" clause appears, because no source overrode another.
  EXPECT_NE(r.err.find("4 rows written, date 2023-06-30\n"), std::string::npos) << r.err;
  EXPECT_EQ(ReadDatabaseInfo(dir_ / "x.mdb").date, "2023-06-30");

  // Without dated sources the newest source file's day is used.
  const ::utimbuf times{1710504000, 1710504000};  // 2024-03-15 12:00 UTC
  // fix.csv has no date of its own, so its modification time is set to a known day to fix the
  // expected date.
  ASSERT_EQ(::utime((dir_ / "fix.csv").c_str(), &times), 0);
  ASSERT_EQ(Run({"db", "import", P("fix.csv"), "-o", P("y.mdb")}).code, 0);
  EXPECT_EQ(ReadDatabaseInfo(dir_ / "y.mdb").date, "2024-03-15");
}

TEST_F(DbCommandTest, FailedImportLeavesTheOldDatabaseWhole) {
  test::MakeTestDatabase(dir_ / "Data.mdb", test::SampleRows());
  const std::string before = test::ReadFile(dir_ / "Data.mdb");
  // The 42-byte file loses its last byte, so the single index entry starting at byte 33 is
  // incomplete.
  std::string truncated = MakeDat("2210", {{1380013, "北京|北京|100000|010", 1}});
  truncated.resize(truncated.size() - 1);
  test::WriteFile(dir_ / "cut.dat", truncated);
  // Six bytes cut off the header inside the 4-byte index offset.
  test::WriteFile(dir_ / "noindex.dat", MakeDat("2210", {{1380013, "北京|北京|100000|010", 1}}).substr(0, 6));
  // The record has three fields instead of four, so the index starts at 29 (20 bytes plus NUL plus
  // the 8-byte header) and its only entry is rejected.
  test::WriteFile(dir_ / "short.dat", MakeDat("2210", {{1380013, "北京|北京|100000", 1}}));
  // The third line's NUM has five digits.
  test::WriteFile(dir_ / "bad.csv", "NUM,CITY\n1380013,a\n13800,b\n");
  const std::vector<std::string> files = Listing(dir_.path());

  const std::vector<std::pair<std::string, std::string>> cases = {
      {"cut.dat", "cut.dat: byte 33: the file is truncated inside an index entry"},
      {"noindex.dat", "noindex.dat: byte 6: the file is truncated"},
      {"short.dat", "short.dat: byte 29: none of the 1 index entries is usable; the first: the record"},
      {"bad.csv", "bad.csv: line 3: NUM \"13800\" is not a seven-digit prefix"},
      {"missing.csv", "missing.csv"},
  };
  // base.dat is valid each time, so each failure comes from the second source alone. For
  // missing.csv only the file name is checked.
  for (const auto& [file, expected] : cases) {
    Result r = Run({"db", "import", P("base.dat"), P(file), "-o", P("Data.mdb")});
    EXPECT_EQ(r.code, 2) << file;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(expected), std::string::npos) << r.err;
    // The existing database is unchanged, and the listing check shows no temporary file was left
    // beside it.
    EXPECT_EQ(test::ReadFile(dir_ / "Data.mdb"), before) << file;
    EXPECT_EQ(Listing(dir_.path()), files) << file;
  }
  // An output folder that does not exist also ends with a single error line.
  Result r = Run({"db", "import", P("base.dat"), "-o", P("no/such/folder/Data.mdb")});
  EXPECT_EQ(r.code, 2);
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// Sources that are sound but give no row would empty the database.
TEST_F(DbCommandTest, AnImportWithoutRowsFailsAndKeepsTheDatabase) {
  test::MakeTestDatabase(dir_ / "Data.mdb", test::SampleRows());
  const std::string before = test::ReadFile(dir_ / "Data.mdb");
  const std::string dat = MakeDat("2210", {{1380013, "北京|北京|100000|010", 1}});
  // Dropping the last 9 bytes removes the only index entry but keeps the record, so the file is
  // well formed yet yields no row.
  test::WriteFile(dir_ / "noindex.dat", dat.substr(0, dat.size() - 9));
  // The index offset is 8, so the index starts right after the header and holds no record and no
  // entry.
  test::WriteFile(dir_ / "header.dat", dat.substr(0, 4) + std::string("\x08\0\0\0", 4));
  test::WriteFile(dir_ / "head.csv", "NUM,CITY\r\n");
  const std::vector<std::string> files = Listing(dir_.path());
  for (const char* file : {"noindex.dat", "header.dat", "head.csv"}) {
    Result r = Run({"db", "import", P(file), "-o", P("Data.mdb")});
    EXPECT_EQ(r.code, 2) << file;
    // The error line names the source, and the ending differs between phone.dat and CSV input.
    EXPECT_EQ(r.err, "phoneloc-cli: " + P(file) +
                         (std::string_view(file).ends_with(".dat") ? ": the index has no entries"
                                                                   : ": no rows below the header") +
                         "; nothing to import, the database is left as it was\n");
    EXPECT_EQ(test::ReadFile(dir_ / "Data.mdb"), before) << file;
    EXPECT_EQ(Listing(dir_.path()), files) << file;
  }
}

// A script cannot be asked whether a much smaller database should replace
// the one there: it is warned, and the import goes on.
TEST_F(DbCommandTest, ReplacingByLessThanHalfTheRowsWarns) {
  struct Case {
    const char* csv;
    bool warns;
  };
  // Against 5 existing rows, 2 new rows are below half (2.5) and warn, while 3 are not and stay
  // silent.
  const std::vector<Case> cases = {
      {"NUM\n1380013\n1380014\n", true},
      {"NUM\n1380013\n1380014\n1380015\n", false},
  };
  for (const Case& c : cases) {
    // Rebuilt each time so each case replaces a 5-row database, not the previous case's result.
    std::filesystem::remove(dir_ / "Data.mdb");
    test::MakeTestDatabase(dir_ / "Data.mdb", test::SampleRows());  // 5 rows
    test::WriteFile(dir_ / "few.csv", c.csv);
    Result r = Run({"db", "import", P("few.csv"), "-o", P("Data.mdb")});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::size_t rows = ReadDatabaseInfo(dir_ / "Data.mdb").rows;
    EXPECT_EQ(rows, c.warns ? 2u : 3u);
    const std::string warning = "phoneloc-cli: warning: " + P("Data.mdb") + " held 5 rows; the new database has " +
                                std::to_string(rows) + ", less than half\n";
    EXPECT_EQ(r.err.find(warning) != std::string::npos, c.warns) << r.err;
    // The warning is the only line containing "warning", so a quiet import reports none at all.
    EXPECT_EQ(r.err.find("warning") != std::string::npos, c.warns) << r.err;
  }
  // Into a new file there is nothing to lose.
  Result r = Run({"db", "import", P("few.csv"), "-o", P("new.mdb")});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.err.find("warning"), std::string::npos) << r.err;
}

// Postcodes a phone.dat carries without their leading zero get it back.
TEST_F(DbCommandTest, ImportedPostcodesHaveSixDigits) {
  // 63000 and 14000 have five digits and gain a leading zero. 810000 already has six and is kept
  // as it is.
  test::WriteFile(dir_ / "zip.dat", MakeDat("2210", {{1300000, "河北|唐山|63000|0315", 1},
                                                     {1300001, "青海|西宁|810000|0971", 1},
                                                     {1300002, "内蒙古|包头|14000|0472", 1}}));
  ASSERT_EQ(Run({"db", "import", P("zip.dat"), "-o", P("Data.mdb")}).code, 0);
  std::vector<std::string> codes;
  for (const auto& row : ReadLocationRows(dir_ / "Data.mdb")) codes.push_back(row.postCode);
  EXPECT_EQ(codes, (std::vector<std::string>{"063000", "810000", "014000"}));
}

TEST_F(DbCommandTest, ImportReportsSkippedIndexEntries) {
  // Entries 2 and 3 (bytes 8 + records + 9 and + 18) carry prefixes no
  // mobile number has; the rest imports.
  const std::vector<Entry> entries = {{1380013, "北京|北京|100000|010", 1},
                                      {2000000, "北京|北京|100000|010", 1},
                                      {9999999, "北京|北京|100000|010", 1},
                                      {1391234, "江苏|常州|213000|0519", 7}};
  const std::string dat = MakeDat("2306", entries);
  // Index entries are 9 bytes each at the end of the file, so entry k starts at indexAt + 9k. The
  // skipped second and third entries sit at +9 and +18.
  const std::size_t indexAt = dat.size() - 9 * entries.size();
  test::WriteFile(dir_ / "part.dat", dat);
  Result r = Run({"db", "import", P("part.dat"), "-o", P("Data.mdb")});
  ASSERT_EQ(r.code, 0) << r.err;
  // The type-7 entry still imports, so 2 of the 4 entries become rows. The date comes from the
  // "2306" version.
  EXPECT_EQ(r.err, P("part.dat") + ": phone.dat, 2 rows read, 0 duplicate prefixes ignored, 2 entries skipped (at bytes " +
                       std::to_string(indexAt + 9) + ", " + std::to_string(indexAt + 18) +
                       "; first: prefix 2000000 is not a mobile prefix from 1000000 to 1999999), date 2023-06\n" +
                       P("Data.mdb") + ": 2 rows written, date 2023-06\n");
  EXPECT_EQ(ReadDatabaseInfo(dir_ / "Data.mdb").rows, 2u);
}

TEST_F(DbCommandTest, InfoShowsCountsAndSegmentCoverage) {
  std::vector<LocationRow> rows;
  // 10000 prefixes fill segment 139. The 150 loop starts at 1, giving 9999 rows there.
  for (int i = 0; i < 10000; ++i) rows.push_back({std::to_string(1390000 + i), "", "", "", "", "中国移动"});
  for (int i = 1; i < 10000; ++i) rows.push_back({std::to_string(1500000 + i), "", "", "", "", "中国移动"});
  rows.push_back({"1300001", "", "", "", "", "中国联通"});
  // Rows total 10000 + 9999 + 2 + 1 + 1 = 20003, and 中国联通 counts 3 (both 1300001 rows and 0519).
  // Segment 130 still shows 1/10000 because prefixes present are counted, not rows.
  rows.push_back({"1300001", "", "", "", "", "中国联通"});  // the same prefix twice counts once
  rows.push_back({"1700000", "", "", "", "", ""});
  // Four digits falls outside 1300000-1999999, which gives the single "Rows outside" count.
  rows.push_back({"0519", "", "", "", "", "中国联通"});
  WriteLocationDatabase(dir_ / "Data.mdb", rows, "2022-10");

  Result r = Run({"db", "info"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string head = "Database:  " + P("Data.mdb") +
                           "\n"
                           "Rows:      20003\n"
                           "Date:      2022-10\n"
                           "Card types:\n"
                           "  中国移动            19999\n"
                           "  中国联通            3\n"
                           "  (empty)             1\n"
                           "Segments (prefixes present of 10000 each):\n"
                           "130      1/10000    0.0%\n"
                           "131      0/10000    0.0%\n";
  EXPECT_EQ(r.out.substr(0, head.size()), head);
  EXPECT_NE(r.out.find("\n139  10000/10000  100.0%\n"), std::string::npos) << r.out;
  // 9999/10000 is 99.99%, shown as 99.9%, so the percentage is expected to be cut off, not rounded
  // up to 100.0%.
  EXPECT_NE(r.out.find("\n150   9999/10000   99.9%\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n170      1/10000    0.0%\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\n199      0/10000    0.0%\nRows outside 1300000-1999999: 1\n"), std::string::npos)
      << r.out;
  // One line per segment from 130 to 199 gives 70 lines with a percent sign each, and no other '%'
  // in the output.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '%'), 70);

  // nullptr gives a database with no date, which info shows as "(none)".
  test::MakeTestDatabase(dir_ / "nodate.mdb", test::SampleRows(), nullptr);
  Result n = Run({"db", "info", "--db", P("nodate.mdb")});
  ASSERT_EQ(n.code, 0) << n.err;
  EXPECT_NE(n.out.find("Rows:      5\nDate:      (none)\n"), std::string::npos) << n.out;
}

TEST_F(DbCommandTest, ExportThenImportGivesTheSameTable) {
  // Table order differs from NUM order, and the values need quoting.
  test::MakeTestDatabase(dir_ / "Data.mdb",
                         {{"1391234", "江苏", "常州, 新北", "0519", "213000", "中国移动"},
                          {"1380013", "北\"京\"", "two\nlines", "010", "100000", "中国移动"},
                          {"1300000", "", "", "", "", ""}},
                         "2022-10-14");
  Result e = Run({"db", "export", "-o", P("out.csv")});
  ASSERT_EQ(e.code, 0) << e.err;
  // The expected text has a header row, rows sorted by NUM, CRLF row ends, and the database date
  // repeated in UPDATEDATE. Fields with a comma, quote or newline are quoted with inner quotes
  // doubled, and the embedded newline stays as it is.
  EXPECT_EQ(test::ReadFile(dir_ / "out.csv"),
            "\xEF\xBB\xBFNUM,PROVINCE,CITY,AREACODE,POSTCODE,RUNCOMP,UPDATEDATE\r\n"
            "1300000,,,,,,2022-10-14\r\n"
            "1380013,\"北\"\"京\"\"\",\"two\nlines\",010,100000,中国移动,2022-10-14\r\n"
            "1391234,江苏,\"常州, 新北\",0519,213000,中国移动,2022-10-14\r\n");

  Result i = Run({"db", "import", P("out.csv"), "-o", P("again.mdb")});
  ASSERT_EQ(i.code, 0) << i.err;
  // Re-importing the exported file must rebuild the same rows, quoting included.
  EXPECT_EQ(ReadLocationRows(dir_ / "again.mdb"), ReadLocationRows(dir_ / "Data.mdb"));
  // The date comes back with the table, not from the file's day; a
  // database without one gives one without one.
  const ::utimbuf times{1710504000, 1710504000};  // 2024-03-15 12:00 UTC
  struct Case {
    const char* date;
    bool hasDate;
  };
  // The file's time is moved to another day before import, so a matching date proves it was taken
  // from the UPDATEDATE column. Empty UPDATEDATE values must give a database without a date, not
  // one with the file's day.
  for (const Case& c : {Case{"2022-10-14", true}, Case{nullptr, false}}) {
    std::filesystem::remove(dir_ / "dated.mdb");
    test::MakeTestDatabase(dir_ / "dated.mdb", test::SampleRows(), c.date);
    ASSERT_EQ(Run({"db", "export", "--db", P("dated.mdb"), "-o", P("dated.csv")}).code, 0);
    ASSERT_EQ(::utime((dir_ / "dated.csv").c_str(), &times), 0);
    ASSERT_EQ(Run({"db", "import", P("dated.csv"), "-o", P("back.mdb")}).code, 0);
    const DatabaseInfo back = ReadDatabaseInfo(dir_ / "back.mdb");
    EXPECT_EQ(back.hasDate, c.hasDate);
    EXPECT_EQ(back.date, c.date ? c.date : "");
    EXPECT_EQ(ReadLocationRows(dir_ / "back.mdb"), ReadLocationRows(dir_ / "dated.mdb"));
  }
}

// db export -o /dev/full run as root once put a plain file in the device's
// place. A device, a FIFO or a folder as the output is refused untouched;
// through a link the linked file is written and the link stays.
TEST_F(DbCommandTest, ExportReplacesOnlyRegularFiles) {
  test::MakeTestDatabase(dir_ / "Data.mdb", test::SampleRows());
  // A FIFO and a folder can be created without privileges; a character device needs mknod, which
  // the test attempts only when running as root.
  ASSERT_EQ(::mkfifo(P("pipe.csv").c_str(), 0644), 0);
  std::filesystem::create_directory(dir_ / "folder.csv");
  std::vector<std::pair<std::string, std::string>> refused = {{"pipe.csv", "a FIFO"}, {"folder.csv", "a folder"}};
  if (::geteuid() == 0) {
    ASSERT_EQ(::mknod(P("full.csv").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    refused.push_back({"full.csv", "a device"});
  }
  for (const auto& [name, kind] : refused) {
    SCOPED_TRACE(name);
    struct stat before {};
    // lstat, not stat, so the node itself is compared; a changed st_mode would mean it was
    // replaced by another kind of file.
    ASSERT_EQ(::lstat(P(name).c_str(), &before), 0);
    const Result r = Run({"db", "export", "-o", P(name)});
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(r.err, "phoneloc-cli: Cannot write " + P(name) + ": it is " + kind + ", not a regular file\n");
    struct stat after {};
    ASSERT_EQ(::lstat(P(name).c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode);
  }
  std::filesystem::create_directory(dir_ / "real");
  // The link target is relative to the link's folder and does not exist yet, so export has to
  // create real/table.csv through the link.
  std::filesystem::create_symlink("real/table.csv", dir_ / "link.csv");
  const Result r = Run({"db", "export", "-o", P("link.csv")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "link.csv"));
  EXPECT_EQ(test::ReadFile(dir_ / "real" / "table.csv").substr(0, 10), "\xEF\xBB\xBFNUM,PRO");
}

// A database of the user's own that cannot be read names the reason and
// the way back to the shipped data.
TEST_F(DbCommandTest, ADamagedOwnDatabaseSaysWhyAndHowToGoBack) {
  // The installed layout places the user's own database where lookups prefer it over the shipped
  // data.
  test::InstalledApp installed(dir_.path());
  const std::filesystem::path own = installed.OwnDatabase();
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"not SQLite", [&] { test::WriteFile(own, std::string(4096, 'x')); }, "file is not a database"},
      {"a folder", [&] { std::filesystem::create_directories(own); }, "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared and its parent recreated before each case, so the folder case and the file case do
    // not see each other.
    std::filesystem::remove_all(own);
    std::filesystem::create_directories(own.parent_path());
    c.make();
    const Result r = test::RunCli({"lookup", "13800138000"}, installed.App());
    EXPECT_EQ(r.code, 2);
    const std::string head = "phoneloc-cli: cannot open the location database " + own.string() + ": ";
    // rfind with position 0 matches only at the start, so this checks the error begins with the
    // head.
    EXPECT_EQ(r.err.rfind(head, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_NE(
        r.err.find("\nphoneloc-cli: this is the database you imported; removing it returns to the shipped data\n"),
        std::string::npos)
        << r.err;
    // The reason must also reach the error log in the state folder, not only stderr.
    EXPECT_NE(test::ReadFile(installed.Folders().state / "ErrorLog.txt").find(c.reason), std::string::npos);
  }
  // Removing the damaged file must let the same lookup fall back to the shipped database and
  // succeed.
  std::filesystem::remove_all(own);
  const Result r = test::RunCli({"lookup", "13800138000"}, installed.App());
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST_F(DbCommandTest, WrongUsageAndUnreadableDatabases) {
  // Each of these is wrong usage: a missing or unknown subcommand, no source, -o without a value,
  // an unknown option, an extra argument, or export without -o. Each must give exit code 1 and a
  // hint to --help.
  const std::vector<std::vector<std::string>> usage = {
      {"db"},
      {"db", "frobnicate"},
      {"db", "import", "-o", P("x.mdb")},
      {"db", "import", P("base.dat"), "-o"},
      {"db", "import", P("base.dat"), "-o", P("x.mdb"), "--bogus"},
      {"db", "info", "extra"},
      {"db", "export"},
  };
  for (const auto& args : usage) {
    Result r = Run(args);
    EXPECT_EQ(r.code, 1) << args.back();
    EXPECT_NE(r.err.find("see phoneloc-cli --help"), std::string::npos) << r.err;
  }
  // x.mdb named in the usage cases must not be created by a rejected command.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "x.mdb"));

  test::WriteFile(dir_ / "junk.mdb", std::string(4096, 'x'));
  test::ExecSql(dir_ / "other.mdb", "CREATE TABLE T(A TEXT);");
  // A missing file, a non-SQLite file and a SQLite file without the location table each fail info
  // and export with exit code 2. Export must leave no out.csv behind.
  for (const std::string& db : {P("missing.mdb"), P("junk.mdb"), P("other.mdb")}) {
    Result info = Run({"db", "info", "--db", db});
    EXPECT_EQ(info.code, 2) << db;
    EXPECT_EQ(std::count(info.err.begin(), info.err.end(), '\n'), 1) << info.err;
    Result ex = Run({"db", "export", "--db", db, "-o", P("out.csv")});
    EXPECT_EQ(ex.code, 2) << db;
    EXPECT_FALSE(std::filesystem::exists(dir_ / "out.csv"));
  }
  // The help text must list the usage line of each db subcommand.
  Result help = Run({"--help"});
  for (const char* usageLine :
       {"db import SOURCE... [-o OUT] [--date TEXT]", "db info [--db PATH]", "db export [--db PATH] -o FILE.csv"})
    EXPECT_NE(help.out.find(usageLine), std::string::npos) << usageLine;
}

}  // namespace
}  // namespace phoneloc::cli
