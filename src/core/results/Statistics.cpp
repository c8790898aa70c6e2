#include "core/results/Statistics.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/base/Text.h"
#include "core/lookup/LocationText.h"
#include "core/lookup/Segments.h"

namespace phoneloc {
namespace {

// Location values are short (a province, a city, a carrier): a hash of
// their length and first and last bytes spreads them well and costs a
// fraction of a general string hash.
std::size_t ShortHash(std::string_view v) {
  const std::size_t n = v.size();
  std::uint64_t a = 0, b = 0;
  if (n >= 8) {
    std::memcpy(&a, v.data(), 8);
    std::memcpy(&b, v.data() + n - 8, 8);
  } else if (n >= 4) {
    std::uint32_t x, y;
    std::memcpy(&x, v.data(), 4);
    std::memcpy(&y, v.data() + n - 4, 4);
    a = x;
    b = y;
  } else if (n > 0) {
    a = static_cast<unsigned char>(v[0]) | static_cast<std::uint64_t>(static_cast<unsigned char>(v[n / 2])) << 8 |
        static_cast<std::uint64_t>(static_cast<unsigned char>(v[n - 1])) << 16;
  }
  std::uint64_t h = (a ^ (b * 0x9E3779B97F4A7C15ULL) ^ n) * 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ULL;
  h ^= h >> 29;
  return static_cast<std::size_t>(h);
}

// Distinct values of one field and their counts, by open addressing over
// views of the location table: a few hundred values, whatever the rows.
class ValueCounter {
 public:
  void Add(std::string_view value, std::size_t count) {
    // Neighbouring location rows mostly share their province and city.
    if (!values_.empty() && values_[last_].first == value) {
      values_[last_].second += count;
      return;
    }
    if ((values_.size() + 1) * 2 > slots_.size()) Grow();
    std::size_t i = ShortHash(value) & (slots_.size() - 1);
    while (slots_[i] != kFree) {
      if (values_[slots_[i]].first == value) {
        values_[slots_[i]].second += count;
        last_ = slots_[i];
        return;
      }
      i = (i + 1) & (slots_.size() - 1);
    }
    slots_[i] = last_ = static_cast<std::uint32_t>(values_.size());
    values_.emplace_back(value, count);
  }

  std::vector<ValueCount> Sorted() const {
    std::vector<ValueCount> out;
    out.reserve(values_.size());
    for (const auto& [value, count] : values_) out.push_back({std::string(value), count});
    std::sort(out.begin(), out.end(), [](const ValueCount& a, const ValueCount& b) {
      return a.Count != b.Count ? a.Count > b.Count : a.Value < b.Value;
    });
    return out;
  }

 private:
  static constexpr std::uint32_t kFree = 0xFFFFFFFFu;
  void Grow() {
    std::vector<std::uint32_t> slots(std::max<std::size_t>(64, slots_.size() * 2), kFree);
    for (std::uint32_t v = 0; v < values_.size(); ++v) {
      std::size_t i = ShortHash(values_[v].first) & (slots.size() - 1);
      while (slots[i] != kFree) i = (i + 1) & (slots.size() - 1);
      slots[i] = v;
    }
    slots_ = std::move(slots);
  }

  std::vector<std::uint32_t> slots_;
  std::vector<std::pair<std::string_view, std::size_t>> values_;
  std::uint32_t last_ = 0;
};

// Positions of a UTF-8 text as a terminal shows them: CJK and other wide
// characters take two.
std::size_t Columns(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) ++n;
    else if (c >= 0xE0) n += 2;  // three- and four-byte sequences: wide
    else if (c >= 0xC0) ++n;
  }
  return n;
}

void Pad(std::string& out, std::string_view text, std::size_t width) {
  out += text;
  for (std::size_t w = Columns(text); w < width; ++w) out += ' ';
}

void PadLeft(std::string& out, std::string_view text, std::size_t width) {
  for (std::size_t w = Columns(text); w < width; ++w) out += ' ';
  out += text;
}

void Line(std::string& out, std::string_view name, std::size_t count, std::size_t total) {
  out += "  ";
  Pad(out, name.empty() ? std::string_view("（空）") : name, 24);
  PadLeft(out, std::to_string(count), 10);
  PadLeft(out, SharePercent(count, total), 9);
  out += '\n';
}

void Section(std::string& out, std::string_view title, const std::vector<ValueCount>& list,
             std::size_t limit, std::size_t total) {
  out += title;
  out += '\n';
  if (list.empty()) out += "  （无）\n";
  for (std::size_t i = 0; i < list.size() && i < limit; ++i) Line(out, list[i].Value, list[i].Count, total);
}

}  // namespace

TableStatistics CountTable(const ResultTable& table) {
  TableStatistics s;
  const std::size_t n = table.RowCount();
  s.Rows = n;
  const LocationTable* locations = table.Locations();
  // Rows by their location row first (mobile and fixed-line apart: their
  // card types differ); the field values are then looked at once per
  // location row used, not once per row, and in the location table's
  // order, which reads its texts front to back.
  const std::size_t locRows = locations ? locations->RowCount() : 0;
  std::vector<std::uint32_t> uses(locRows * 2, 0);
  std::vector<std::uint32_t> segmentUses(SegmentEntries().size(), 0);
  for (std::size_t r = 0; r < n; ++r) {
    const NumberMatch m = table.Match(r);
    if (m.kind == MatchKind::Segment && static_cast<std::size_t>(m.index) < segmentUses.size()) {
      ++s.CardTypeOnly;
      ++segmentUses[static_cast<std::size_t>(m.index)];
      continue;
    }
    if (!m.HasRow() || static_cast<std::size_t>(m.index) >= locRows) {
      ++s.NotFound;
      continue;
    }
    const bool landline = m.IsLandline();
    if (landline) ++s.Landline;
    else ++s.Mobile;
    ++uses[static_cast<std::size_t>(m.index) * 2 + (landline ? 1 : 0)];
  }
  ValueCounter provinces, cities, cards;
  for (std::size_t slot = 0; slot < uses.size(); ++slot) {
    const std::size_t count = uses[slot];
    if (count == 0) continue;
    const NumberMatch m = NumberMatch::Row(static_cast<std::int32_t>(slot / 2), (slot & 1) != 0);
    provinces.Add(LocationText(locations, m, LocField::Province), count);
    cities.Add(LocationText(locations, m, LocField::City), count);
    cards.Add(LocationText(locations, m, LocField::RunComp), count);
  }
  for (std::size_t e = 0; e < segmentUses.size(); ++e)
    if (segmentUses[e] != 0)
      cards.Add(LocationText(locations, NumberMatch::Segment(static_cast<int>(e)), LocField::RunComp), segmentUses[e]);
  if (table.HasCheck()) {
    std::size_t counts[kNumberCheckCount] = {};
    for (std::size_t r = 0; r < n; ++r)
      if (const auto check = table.Check(r)) ++counts[static_cast<int>(*check)];
    s.HasChecks = true;
    for (int c = 0; c < kNumberCheckCount; ++c)
      s.Checks.push_back({std::string(NumberCheckCaption(static_cast<NumberCheck>(c))), counts[c]});
  }
  s.Provinces = provinces.Sorted();
  s.Cities = cities.Sorted();
  s.CardTypes = cards.Sorted();
  return s;
}

std::string SharePercent(std::size_t count, std::size_t total) {
  // Tenths of a percent, rounded half up, in integers.
  const std::uint64_t tenths = total == 0 ? 0 : (static_cast<std::uint64_t>(count) * 2000 + total) / (2 * total);
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + "%";
}

std::string FormatStatistics(const TableStatistics& s, std::size_t topCities) {
  std::string out;
  out += "统计\n";
  Line(out, "总行数", s.Rows, s.Rows);
  Line(out, "手机号码", s.Mobile, s.Rows);
  Line(out, "固话号码", s.Landline, s.Rows);
  Line(out, kCardTypeOnlyCaption, s.CardTypeOnly, s.Rows);
  Line(out, "未查到", s.NotFound, s.Rows);
  Section(out, "按省份", s.Provinces, s.Provinces.size(), s.Found());
  Section(out, "按卡类型", s.CardTypes, s.CardTypes.size(), s.WithCardType());
  Section(out, "城市（前" + std::to_string(topCities) + "）", s.Cities, topCities, s.Found());
  if (s.HasChecks) Section(out, "号码检查", s.Checks, s.Checks.size(), s.Rows);
  return out;
}

}  // namespace phoneloc
