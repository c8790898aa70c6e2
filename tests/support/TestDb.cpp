#include "support/TestDb.h"

#include <sqlite3.h>

#include <stdexcept>

#include <gtest/gtest.h>

namespace phoneloc::test {

void ExecSql(const std::filesystem::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("open failed");
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  std::string msg = err ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("sql failed: " + msg);
}

namespace {
std::string Quote(const std::string& s) {
  std::string r = "'";
  for (char c : s) {
    if (c == '\'') r += '\'';
    r += c;
  }
  return r + "'";
}
}  // namespace

void MakeTestDatabase(const std::filesystem::path& file, const std::vector<LocRow>& rows,
                      const char* date) {
  std::string sql =
      "BEGIN;CREATE TABLE T_L_MOBILEDB(NUM TEXT, PROVINCE TEXT, CITY TEXT, AREACODE TEXT, "
      "POSTCODE TEXT, RUNCOMP TEXT);CREATE TABLE UPDATEDATE(UPDATEDATE TEXT);";
  for (const auto& r : rows)
    sql += "INSERT INTO T_L_MOBILEDB VALUES(" + Quote(r.num) + "," + Quote(r.province) + "," +
           Quote(r.city) + "," + Quote(r.areaCode) + "," + Quote(r.postCode) + "," +
           Quote(r.runComp) + ");";
  if (date) sql += "INSERT INTO UPDATEDATE VALUES(" + Quote(date) + ");";
  sql += "COMMIT;";
  ExecSql(file, sql);
}

std::vector<LocRow> SampleRows() {
  return {
      {"1380013", "北京", "北京", "010", "100000", "中国移动"},
      {"1391234", "江苏", "常州", "0519", "213000", "中国移动"},
      {"1300000", "山东", "济南", "0531", "250000", "中国联通"},
      {"1890755", "广东", "深圳", "0755", "518000", "中国电信"},
      {"1330755", "广东", "东莞", "0755", "523000", "中国电信"},
  };
}

std::unique_ptr<AppCore> OpenSampleCore(const std::filesystem::path& dir, Reporter& reporter) {
  MakeTestDatabase(dir / "Data.mdb", SampleRows());
  auto core = std::make_unique<AppCore>(dir, reporter);
  if (!core->Start()) {
    ADD_FAILURE() << "the sample database did not load";
    return nullptr;
  }
  return core;
}

}  // namespace phoneloc::test
