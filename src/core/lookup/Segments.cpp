#include "core/lookup/Segments.h"

namespace phoneloc {
namespace {

constexpr SegmentEntry kEntries[] = {
#include "SegmentData.inc"
};
constexpr auto kEntryCount = static_cast<int>(std::size(kEntries));
static_assert(kEntryCount < INT16_MAX);

// Worked out by the compiler: a lookup is then one array read. The first
// entry of four digits that matches wins, else the first of three.
constexpr std::array<std::int16_t, 1000> BuildSegmentOfFour() {
  std::array<std::int16_t, 1000> out{};
  out.fill(-1);
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t length : {std::size_t{4}, std::size_t{3}}) {
    for (int e = 0; e < kEntryCount; ++e) {
      const std::string_view d = kEntries[e].digits;
      if (d.size() != length || d[0] != '1' || !digit(d[1]) || !digit(d[2]) || (length == 4 && !digit(d[3]))) continue;
      const int head = (d[1] - '0') * 100 + (d[2] - '0') * 10;
      for (int last = 0; last < 10; ++last) {
        if (length == 4 && last != d[3] - '0') continue;
        std::int16_t& slot = out[static_cast<std::size_t>(head + last)];
        if (slot < 0) slot = static_cast<std::int16_t>(e);
      }
    }
  }
  return out;
}

}  // namespace

namespace detail {
constinit const std::array<std::int16_t, 1000> kSegmentOfFour = BuildSegmentOfFour();
}  // namespace detail

std::span<const SegmentEntry> SegmentEntries() { return kEntries; }

int FindSegment(std::string_view number) {
  if (number.size() < 4 || number[0] != '1') return -1;
  std::size_t v = 0;
  for (std::size_t i = 1; i < 4; ++i) {
    const unsigned d = static_cast<unsigned char>(number[i]) - '0';
    if (d > 9) return -1;
    v = v * 10 + d;
  }
  return detail::kSegmentOfFour[v];
}

std::string_view SegmentCardType(int entry) {
  return entry < 0 || entry >= kEntryCount ? std::string_view{} : kEntries[entry].cardType;
}

}  // namespace phoneloc
