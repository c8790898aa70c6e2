#pragma once
// Counts over the result table: how many rows were found as mobile or as
// fixed-line numbers, how many only by their segment's card type, how many
// not at all, and how the found rows spread over provinces, cities and
// card types. The window's statistics page and the
// command line's --stats show the same figures.
#include <cstddef>
#include <string>
#include <vector>

#include "core/lookup/ResultTable.h"

namespace phoneloc {

// The summary's name for the rows known only by their segment's card type.
inline constexpr char kCardTypeOnlyCaption[] = "仅知卡类型";

// One value of a location field and the number of found rows showing it.
struct ValueCount {
  std::string Value;
  std::size_t Count = 0;
};

struct TableStatistics {
  std::size_t Rows = 0;
  std::size_t Mobile = 0;        // found, not as a fixed-line number
  std::size_t Landline = 0;      // found as a fixed-line number
  std::size_t CardTypeOnly = 0;  // a mobile number's segment known, its prefix not
  std::size_t NotFound = 0;
  // Largest count first, equal counts by value. Provinces and cities count
  // the found rows; card types count these and the card-type-only rows. A
  // fixed-line number's card type is "固话号码".
  std::vector<ValueCount> Provinces;
  std::vector<ValueCount> Cities;
  std::vector<ValueCount> CardTypes;
  // With the number check column: the rows of each check value, in the
  // order of NumberCheck ("手机" first), zeros included; a row without a
  // number has no check. Empty without the column.
  bool HasChecks = false;
  std::vector<ValueCount> Checks;

  // Rows with a location.
  std::size_t Found() const { return Mobile + Landline; }
  // Rows with a card type: the total of CardTypes.
  std::size_t WithCardType() const { return Found() + CardTypeOnly; }
};

// Counts every row of the table in one pass; values are those a location
// column shows (cut to its size), whether or not the table has the column.
TableStatistics CountTable(const ResultTable& table);

// count as a share of total, in percent with one decimal ("12.5%"); "0.0%"
// when total is 0.
std::string SharePercent(std::size_t count, std::size_t total);

// The figures as a plain text table (UTF-8, columns aligned for a terminal):
// the totals, then each list with counts and shares (of the found rows, of
// the rows with a card type for the card types); at most topCities cities;
// with the check column last the rows per check value (shares of all rows).
std::string FormatStatistics(const TableStatistics& stats, std::size_t topCities = 20);

}  // namespace phoneloc
