#pragma once
// The card type of every mobile segment in use (the first three or four
// digits of a mobile number, the longer one winning), compiled in from
// data/segments.tsv. It answers for numbers whose seven-digit prefix the
// location table lacks: their operator is public knowledge even where
// their home location is not.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace phoneloc {

struct SegmentEntry {
  std::string_view digits;    // "130", "1349"
  std::string_view cardType;  // as RUNCOMP would hold it
};

std::span<const SegmentEntry> SegmentEntries();

namespace detail {
// The entry of each four-digit segment 1000 to 1999, by its last three
// digits; -1 where none is known.
extern const std::array<std::int16_t, 1000> kSegmentOfFour;
}  // namespace detail

// The entry for the prefix "1" followed by these six digits (0 to 999999),
// or -1.
inline int SegmentOfSlot(std::size_t sixDigits) { return detail::kSegmentOfFour[sixDigits / 1000]; }

// The entry for a number text beginning with "1" and at least three more
// digits, or -1.
int FindSegment(std::string_view number);

// Empty for -1.
std::string_view SegmentCardType(int entry);

}  // namespace phoneloc
