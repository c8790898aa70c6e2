#pragma once
// How the location table is loaded at start-up: the one place that decides,
// and the parallel reading it may choose.
//
//   way       serves                                   why it stays
//   --------  ---------------------------------------  ---------------------------------------
//   snapshot  a database whose snapshot (beside it, or  24 ms against 112 ms for a cold start
//             the spare) fits its bytes                 of the shipped database
//   parallel  no fitting snapshot, a plain rowid table  112 ms against 142 ms for one query
//             of kSplitAtLeast rows or more             (cold start of the shipped database,
//                                                       321,047 rows)
//   image     no fitting snapshot, a table the          the snapshot written next must stand
//             parallel reading declines (few rows, an   for the very bytes that were read, so
//             index, no rowid) or fails on              the query runs on the image, not the
//                                                       file
//   by name   a database too big to hold in memory, or  without an image there is nothing to
//             in WAL mode (its image would miss the     key a snapshot with: one query on the
//             log's pages)                              file, no snapshot
//
// Figures: medians of 21 alternating starts as bench/compare.sh's start step
// makes them, on a quiet 2-processor machine. After parallel and image, the
// snapshot is written for the next start.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "core/lookup/DBPkg.h"
#include "core/lookup/LocationCache.h"
#include "core/lookup/LocationTable.h"

namespace phoneloc {

enum class LoadWay { Failed, Snapshot, Parallel, Image, ByName };

// Fewer rows are read at once: two connections cost more than they save.
inline constexpr std::int64_t kSplitAtLeast = 20000;

// What a loading may use. The start-up allows everything; tests narrow it
// to force a way.
struct LoadRoute {
  bool snapshot = true;  // read a fitting snapshot
  bool parallel = true;
};

// What the loading needs from the start-up.
struct LoadSteps {
  // One query for the whole table on connection into table: finished, or
  // closed with the failure logged.
  std::function<void(DBConnection& connection, LocationTable& table)> scan;
  // Runs after the table was read from the database and before its snapshot
  // is written (tests replace the database there); may be empty.
  std::function<void()> beforeSnapshotSave;
  std::function<void(const std::string&)> log;
};

// Opens file on database (the start-up keeps it for its other queries) and
// fills table the way the table above says; the way taken, Failed when the
// table is closed. Throws what opening the database throws.
LoadWay LoadLocations(const std::filesystem::path& database, DBConnection& file, const LocationCache& cache,
                      const LoadRoute& route, const LoadSteps& steps, LocationTable& table);

// Reading the location table on two threads: each reads half of the
// table's rowid range on a connection of its own, and the halves are joined
// in table order. Both connections read the same image of the file, so a
// database replaced meanwhile cannot give a table made of two files.
// False, with table closed, whenever the table cannot be split safely (no
// rowid, an index that could change the scan order, too few rows) or any
// step fails.
bool LoadLocationsInParallel(const DatabaseImage& database, LocationTable& table);

}  // namespace phoneloc
