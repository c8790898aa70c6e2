#pragma once
// Reading the location table from the database on two threads: each reads
// half of the table's rowid range on a connection of its own, and the
// halves are joined in table order. Both connections read the same image of
// the file, so a database replaced meanwhile cannot give a table made of
// two files. This is the slow start, the one without
// a snapshot, so it pays to use both processors.
#include <filesystem>

#include "core/lookup/LocationTable.h"

namespace phoneloc {

// False, with table closed, whenever the table cannot be split safely (no
// rowid, an index that could change the scan order, too few rows) or any
// step fails; the caller then reads it the usual way.
bool LoadLocationsInParallel(const DatabaseImage& database, LocationTable& table);

}  // namespace phoneloc
