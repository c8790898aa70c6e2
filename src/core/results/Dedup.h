#pragma once
// Removing repeated numbers from the result table: a row goes when its
// phone text, compared without regard to letter case and otherwise exactly
// as stored, already occurred on an earlier row. The second way compares
// the numbers as the lookup sees them (see CleanNumber), so that one number
// written with blanks, dashes or a country code counts once.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/lookup/BatchRun.h"
#include "core/lookup/ResultTable.h"
#include "core/results/ResultHistory.h"

namespace phoneloc {

inline constexpr char kNothingToDedup[] = "无待去重数据！";
inline constexpr char kNoPhoneColumn[] = "未正确获得去重号码列！";

// What two phone texts must share to be one number: the text as stored, or
// the number the lookup's cleaning makes of it. Letter case never counts.
enum class DedupBy { Text, Number };

// The summary box's text for the count of rows removed.
std::string DedupSummary(std::size_t removed);

// Unicode simple case folding of a UTF-8 text (ASCII without a library call).
std::string FoldCase(std::string_view utf8);

// Removes the later rows with an already seen text (or number) in the given
// field, keeping the table's order, as a step of history when one is given.
// Returns the number of rows removed.
std::size_t RemoveDuplicateRows(ResultTable& table, std::size_t field, ResultHistory* history = nullptr,
                                DedupBy by = DedupBy::Text);

// The de-duplication command: the checks and their warnings, the pass with
// the window's grid suspended, and the count reported. Returns the number
// removed, or -1 when a check stopped it.
long DeduplicateNumbers(ResultTable& table, BatchHost& host, ResultHistory* history = nullptr,
                        DedupBy by = DedupBy::Text);

}  // namespace phoneloc
