#pragma once
// The one rule for what a location column shows for a number, used by the
// grid, the filters, the statistics, the exports and the command line.
#include <cstddef>
#include <string_view>

#include "core/base/Text.h"
#include "core/lookup/LocationTable.h"
#include "core/lookup/NumberMatch.h"
#include "core/lookup/Segments.h"

namespace phoneloc {

inline constexpr char kLandlineCardType[] = "固话号码";
// Positions of a location column; a longer value is cut (see CutPositions).
inline constexpr std::size_t kLocationFieldSize = 20;

// What a location column shows of a value of the location table: the value
// cut to kLocationFieldSize positions. Every answer goes through here, those
// made once per combination of the table included, so that one number has
// one answer whichever way it is asked.
inline std::string_view ShownLocation(std::string_view value) {
  return value.size() > kLocationFieldSize ? CutPositions(value, kLocationFieldSize) : value;
}

// The text of field for what the lookup found: the location row's value,
// with "固话号码" as a fixed-line number's card type; for a mobile number
// known only by its segment the card type alone; nothing when nothing was
// found or locations is null. Cut to kLocationFieldSize positions.
// (Inline: the grid, the filters and the exports ask it for every cell.)
inline std::string_view LocationText(const LocationTable* locations, NumberMatch match, LocField field) {
  std::string_view v;
  switch (match.kind) {
    case MatchKind::None: return {};
    case MatchKind::Segment:
      if (field != LocField::RunComp) return {};
      v = SegmentCardType(match.index);
      break;
    case MatchKind::Landline:
      if (field == LocField::RunComp) return kLandlineCardType;
      [[fallthrough]];
    case MatchKind::Mobile:
      if (!locations) return {};
      v = locations->Field(match.index, field);
      break;
  }
  return ShownLocation(v);
}

}  // namespace phoneloc
