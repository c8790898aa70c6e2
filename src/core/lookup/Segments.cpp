#include "core/lookup/Segments.h"

namespace phoneloc {
namespace {

constexpr SegmentEntry kEntries[] = {
#include "SegmentData.inc"
};
constexpr auto kEntryCount = static_cast<int>(std::size(kEntries));
static_assert(kEntryCount < INT16_MAX);

// Worked out by the compiler: a lookup is then one array read.
constexpr std::array<std::int16_t, 1000> BuildSegmentOfFour() {
  std::array<std::int16_t, 1000> out{};
  for (int i = 0; i < 1000; ++i) {
    const char four[4] = {'1', static_cast<char>('0' + i / 100), static_cast<char>('0' + i / 10 % 10),
                          static_cast<char>('0' + i % 10)};
    int found = -1;
    for (int e = 0; e < kEntryCount && found < 0; ++e)
      if (kEntries[e].digits == std::string_view(four, 4)) found = e;
    for (int e = 0; e < kEntryCount && found < 0; ++e)
      if (kEntries[e].digits == std::string_view(four, 3)) found = e;
    out[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(found);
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
