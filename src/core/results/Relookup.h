#pragma once
// Looking a result's numbers up again in newer location data, on the
// user's word: the rows then show the new data, as one step that can be
// undone.
#include <cstddef>
#include <memory>

#include "core/lookup/LocationTable.h"
#include "core/lookup/ResultTable.h"
#include "core/results/ResultHistory.h"

namespace phoneloc {

// Whether the table was looked up in other data than locations: it has a
// number column and rows, and holds another location table.
bool LookedUpElsewhere(const ResultTable& table, const std::shared_ptr<const LocationTable>& locations);

// Finds every row's number again in locations, recording the step in
// history. Returns the number of rows whose shown location values or
// number check changed.
std::size_t RelookupRows(ResultTable& table, std::shared_ptr<const LocationTable> locations, ResultHistory& history);

}  // namespace phoneloc
