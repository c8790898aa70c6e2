// One input text of a list or a cell looked up in a small table.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/lookup/LookupNumber.h"
#include "core/lookup/Segments.h"

using namespace phoneloc;

namespace {
const LocationTable& Table() {
  static const LocationTable table = [] {
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) != SQLITE_OK) std::abort();
    const char* sql =
        "create table T_L_MOBILEDB(NUM text, PROVINCE text, CITY text, AREACODE text, POSTCODE text, RUNCOMP text);"
        "insert into T_L_MOBILEDB values('1380013','北京','北京','010','100000','中国移动');"
        "insert into T_L_MOBILEDB values('1391234','江苏','常州','0519','213000','中国移动');"
        "insert into T_L_MOBILEDB values('8613800','x','x','755','','');"
        "insert into T_L_MOBILEDB values('','广东','深圳','0755','518000','');"
        "insert into T_L_MOBILEDB values('abcdefghij','广东','东莞','0769','523000','');";
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
    LocationTable t;
    t.Assign(ResultSet::Run(db, "select * from T_L_MOBILEDB"));
    sqlite3_close(db);
    return t;
  }();
  return table;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string buffer;
  std::string_view clean = CleanNumber(text, buffer);
  (void)clean.size();
  const NumberMatch m = LookupNumber(Table(), text);
  if (m.HasRow()) {
    if (m.index < 0 || static_cast<std::size_t>(m.index) >= Table().RowCount()) std::abort();
    (void)Table().Field(m.index, LocField::City).size();
  } else if (m.kind == MatchKind::Segment) {
    if (SegmentCardType(m.index).empty()) std::abort();
  } else if (m.index != -1) {
    std::abort();
  }
  return 0;
}
