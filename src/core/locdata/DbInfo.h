#pragma once
// Reading a location database back: what it covers, and all of its rows.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/locdata/DbImport.h"

namespace phoneloc {

inline constexpr int kFirstSegment = 130;
inline constexpr int kLastSegment = 199;
inline constexpr int kPrefixesPerSegment = 10000;

struct DatabaseInfo {
  std::size_t rows = 0;
  bool hasDate = false;
  std::string date;  // the first UPDATEDATE row, as the program shows it
  // RUNCOMP values and their row counts, most frequent first.
  std::vector<std::pair<std::string, std::size_t>> cardTypes;
  // Distinct seven-digit prefixes per three-digit segment, 130 to 199.
  std::array<std::uint32_t, kLastSegment - kFirstSegment + 1> segments{};
  // Rows whose NUM is no seven-digit prefix of those segments.
  std::size_t otherKeys = 0;
};

// Opens the database read-only. Throws DatabaseError when it cannot be
// opened or has no T_L_MOBILEDB table with a NUM column.
DatabaseInfo ReadDatabaseInfo(const std::filesystem::path& db);

// All rows of T_L_MOBILEDB ordered by NUM (rows with equal NUM in table
// order); missing columns read as empty. With date, also the first
// UPDATEDATE row (empty when there is none), read through the same
// connection so that both come from one state of the file. Throws
// DatabaseError.
std::vector<LocationRow> ReadLocationRows(const std::filesystem::path& db, std::string* date = nullptr);

}  // namespace phoneloc
