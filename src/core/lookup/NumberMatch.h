#pragma once
// What the lookup of one number found: a row of the location table (by the
// seven-digit prefix or by the area code), only the card type of a mobile
// number's segment, or nothing.
#include <cstdint>

namespace phoneloc {

enum class MatchKind : std::uint8_t {
  None,      // the location columns stay empty
  Mobile,    // a location row, by the number's seven-digit prefix
  Landline,  // a location row, by the area code
  Segment,   // no row has the prefix; the segment gives the card type alone
};

struct NumberMatch {
  MatchKind kind = MatchKind::None;
  std::int32_t index = -1;  // the location row, or for Segment the segment entry

  static constexpr NumberMatch Row(std::int32_t row, bool landline) {
    return row < 0 ? NumberMatch{} : NumberMatch{landline ? MatchKind::Landline : MatchKind::Mobile, row};
  }
  static constexpr NumberMatch Segment(int entry) {
    return entry < 0 ? NumberMatch{} : NumberMatch{MatchKind::Segment, entry};
  }
  constexpr bool HasRow() const { return kind == MatchKind::Mobile || kind == MatchKind::Landline; }
  constexpr bool IsLandline() const { return kind == MatchKind::Landline; }
  constexpr bool Found() const { return kind != MatchKind::None; }
  bool operator==(const NumberMatch&) const = default;
};

}  // namespace phoneloc
