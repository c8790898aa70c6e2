/*
 * Reads a location database back. ReadTable opens the connection and loads all of T_L_MOBILEDB,
 * refusing a file whose table is missing or has no NUM column; ReadDate then reads the first
 * UPDATEDATE row through the same connection. ReadDatabaseInfo counts rows per RUNCOMP value and
 * distinct seven-digit prefixes per segment, while ReadLocationRows copies every row out, sorted
 * by NUM. Each call opens its own DBConnection, which lives only until the call returns.
 */
#include "core/locdata/DbInfo.h"

#include <algorithm>
#include <map>

#include "core/lookup/DBPkg.h"

namespace phoneloc {
namespace {

ResultSet ReadTable(DBConnection& c, const std::filesystem::path& db) {
  c.Open(db);
  ResultSet r;
  try {
    r = ResultSet::Run(c.Handle(), "select * from T_L_MOBILEDB");
  } catch (const DatabaseError& e) {
    // The error is thrown again with the file's name in front, so the message says which database
    // failed.
    throw DatabaseError(db.string() + " is not a location database: " + e.what());
  }
  if (r.FieldIndex("NUM") < 0)
    throw DatabaseError(db.string() + " is not a location database: T_L_MOBILEDB has no NUM column");
  return r;
}

// False when the database has no date.
bool ReadDate(DBConnection& c, std::string& date) {
  try {
    ResultSet d = ResultSet::Run(c.Handle(), "select * from UPDATEDATE");
    int col = d.FieldIndex("UPDATEDATE");
    // An empty date table or one without the UPDATEDATE column also gives false, and date is left
    // as it was.
    if (d.RowCount() > 0 && col >= 0) {
      date = std::string(d.Value(0, static_cast<std::size_t>(col)));
      return true;
    }
  } catch (const DatabaseError&) {
    // A database without the date table still serves lookups.
  }
  return false;
}

}  // namespace

DatabaseInfo ReadDatabaseInfo(const std::filesystem::path& db) {
  DBConnection c;
  const ResultSet r = ReadTable(c, db);
  DatabaseInfo info;
  info.rows = r.RowCount();
  info.hasDate = ReadDate(c, info.date);

  const auto numCol = static_cast<std::size_t>(r.FieldIndex("NUM"));
  const int typeCol = r.FieldIndex("RUNCOMP");
  std::map<std::string, std::size_t, std::less<>> types;
  // kFirst is 130 * 10000 = 1300000 and kEnd is 200 * 10000 = 2000000, so seen holds 700000 marks,
  // one per prefix from 1300000 to 1999999.
  constexpr std::uint32_t kFirst = kFirstSegment * kPrefixesPerSegment;
  constexpr std::uint32_t kEnd = (kLastSegment + 1) * kPrefixesPerSegment;
  std::vector<bool> seen(kEnd - kFirst, false);
  for (std::size_t i = 0; i < r.RowCount(); ++i) {
    // Without a RUNCOMP column, every row is counted under the empty type.
    std::string_view type = typeCol < 0 ? std::string_view{} : r.Value(i, static_cast<std::size_t>(typeCol));
    auto it = types.find(type);
    if (it == types.end()) types.emplace(std::string(type), 1);
    else ++it->second;

    std::string_view num = r.Value(i, numCol);
    std::uint32_t v = 0;
    // For "1380013", v becomes 1380013; its mark is seen[80013], and it counts in segments[8],
    // which is segment 138.
    bool digits = num.size() == 7;
    for (char ch : num) {
      if (ch < '0' || ch > '9') {
        digits = false;
        break;
      }
      v = v * 10 + static_cast<std::uint32_t>(ch - '0');
    }
    // Keys that are not exactly seven digits, or that lie outside 1300000 to 1999999, are only
    // counted in otherKeys. A repeated key still counts in rows but not a second time in its
    // segment.
    if (!digits || v < kFirst || v >= kEnd) {
      ++info.otherKeys;
      continue;
    }
    if (!seen[v - kFirst]) {
      seen[v - kFirst] = true;
      ++info.segments[(v - kFirst) / kPrefixesPerSegment];
    }
  }
  info.cardTypes.assign(types.begin(), types.end());
  // Because the sort is stable, types with equal counts keep the map's order, which is ascending
  // by name.
  std::stable_sort(info.cardTypes.begin(), info.cardTypes.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  return info;
}

std::vector<LocationRow> ReadLocationRows(const std::filesystem::path& db, std::string* date) {
  DBConnection c;
  const ResultSet r = ReadTable(c, db);
  // When the database has no date, *date keeps whatever the caller put there.
  if (date) ReadDate(c, *date);
  const int cols[6] = {r.FieldIndex("NUM"),      r.FieldIndex("PROVINCE"), r.FieldIndex("CITY"),
                       r.FieldIndex("AREACODE"), r.FieldIndex("POSTCODE"), r.FieldIndex("RUNCOMP")};
  auto get = [&](std::size_t row, int k) {
    int c = cols[k];
    return c < 0 ? std::string() : std::string(r.Value(row, static_cast<std::size_t>(c)));
  };
  std::vector<LocationRow> rows;
  rows.reserve(r.RowCount());
  for (std::size_t i = 0; i < r.RowCount(); ++i)
    rows.push_back({get(i, 0), get(i, 1), get(i, 2), get(i, 3), get(i, 4), get(i, 5)});
  // The sort is stable, so rows with equal NUM keep their table order. The comparison is on
  // strings, so keys that are not digits sort byte by byte among the rest.
  std::stable_sort(rows.begin(), rows.end(),
                   [](const LocationRow& a, const LocationRow& b) { return a.num < b.num; });
  return rows;
}

}  // namespace phoneloc
