#pragma once
// The order of the result rows sorted by one column, computed fast enough
// for a million rows: keys are made once per row (or once per distinct
// value) and only integers are compared where possible. Equal values keep
// their table order.
#include <cstdint>
#include <vector>

#include "core/lookup/ResultTable.h"

namespace phoneloc::ui {

// Display position -> table row. Chinese texts follow the Chinese
// collation (pinyin); texts of ASCII characters only compare by their
// bytes, so numbers of equal length sort by value.
std::vector<std::uint32_t> SortedRows(const phoneloc::ResultTable& table, std::size_t field,
                                      bool descending);

}  // namespace phoneloc::ui
