#include "core/results/RowFilter.h"

#include <algorithm>
#include <cstdint>

#include "core/base/Text.h"
#include "core/lookup/Segments.h"

namespace phoneloc {
namespace {

unsigned char Lower(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Of a number known only by its segment the card type alone is known: a
// match on another field leaves it out, as the statistics' counts of
// provinces and cities do, however empty those columns look.
bool Known(bool segment, LocField field) { return !segment || field == LocField::RunComp; }

// Decides once per location row and fixed-line flag, or per segment (a
// slot), what the location columns contribute, however many rows share it.
class SlotVerdicts {
 public:
  SlotVerdicts(const ResultTable& table, const RowFilter& filter, const std::string& lowerText)
      : table_(table), filter_(filter), lowerText_(lowerText) {
    const LocationTable* locations = table.Locations();
    rowSlots_ = locations ? locations->RowCount() * 2 : 0;
    verdicts_.assign(rowSlots_ + SegmentEntries().size(), 0);
    for (std::size_t f = table.InputFieldCount(); f < table.Fields().size(); ++f)
      if (table.Fields()[f].IsLocation) locationColumns_.push_back(table.Fields()[f].Location);
  }

  // Decides every slot used by the first n rows of order (or of the table),
  // in the location table's order: its texts are then read front to back.
  // For() may then be asked about those rows only.
  void DecideFor(std::span<const std::uint32_t> order, std::size_t n) {
    std::vector<std::uint32_t> example(verdicts_.size(), kNone);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t row = order.empty() ? i : order[i];
      if (row >= table_.RowCount()) continue;
      const std::size_t slot = Slot(row);
      if (slot < example.size() && example[slot] == kNone) example[slot] = static_cast<std::uint32_t>(row);
    }
    for (std::size_t slot = 0; slot < example.size(); ++slot)
      if (example[slot] != kNone) verdicts_[slot] = Decide(example[slot]);
  }

  // Bit 1: the location matches hold; bit 2: a location column holds the text.
  unsigned char For(std::size_t row) const {
    const std::size_t slot = Slot(row);
    return slot < verdicts_.size() ? verdicts_[slot] : NotFound();
  }

 private:
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
  std::size_t Slot(std::size_t row) const {
    const NumberMatch m = table_.Match(row);
    switch (m.kind) {
      case MatchKind::None: return SIZE_MAX;
      case MatchKind::Segment: return rowSlots_ + static_cast<std::size_t>(m.index);
      default: {
        const std::size_t slot = static_cast<std::size_t>(m.index) * 2 + (m.IsLandline() ? 1 : 0);
        return slot < rowSlots_ ? slot : SIZE_MAX;
      }
    }
  }
  unsigned char NotFound() const {
    // No location: only a filter without location matches lets the row by.
    return filter_.Locations().empty() ? 1 : 0;
  }
  // A row of the slot decides for all of them: they show the same values.
  unsigned char Decide(std::size_t row) const {
    const bool segment = table_.Match(row).kind == MatchKind::Segment;
    for (const LocationMatch& m : filter_.Locations())
      if (!Known(segment, m.Field) || table_.LocationValue(row, m.Field) != m.Value) return 0;
    unsigned char v = 1;
    if (!lowerText_.empty())
      for (LocField f : locationColumns_)
        if (ContainsFolded(table_.LocationValue(row, f), lowerText_)) {
          v |= 2;
          break;
        }
    return v;
  }

  const ResultTable& table_;
  const RowFilter& filter_;
  const std::string& lowerText_;
  std::size_t rowSlots_ = 0;  // the slots of location rows come first
  std::vector<unsigned char> verdicts_;
  std::vector<LocField> locationColumns_;
};

bool InputHolds(const ResultTable& table, std::size_t row, const std::string& lowerText) {
  for (std::size_t f = 0; f < table.InputFieldCount(); ++f)
    if (ContainsFolded(table.Value(row, f), lowerText)) return true;
  if (const auto check = table.Check(row)) return ContainsFolded(NumberCheckCaption(*check), lowerText);
  return false;
}

}  // namespace

void RowFilter::SetLocation(LocField field, std::string value) {
  for (LocationMatch& m : locations_)
    if (m.Field == field) {
      m.Value = std::move(value);
      return;
    }
  locations_.push_back({field, std::move(value)});
}

void RowFilter::RemoveLocation(LocField field) {
  std::erase_if(locations_, [field](const LocationMatch& m) { return m.Field == field; });
}

void RowFilter::SetText(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  text_.assign(text);
  foldedText_ = text_;
  for (char& c : foldedText_) c = static_cast<char>(Lower(static_cast<unsigned char>(c)));
}

void RowFilter::SetChecks(std::vector<NumberCheck> checks) {
  std::sort(checks.begin(), checks.end());
  checks.erase(std::unique(checks.begin(), checks.end()), checks.end());
  checks_ = std::move(checks);
}

bool RowFilter::PassesCheck(const ResultTable& table, std::size_t row) const {
  if (checks_.empty()) return true;
  const auto check = table.Check(row);
  return check && std::find(checks_.begin(), checks_.end(), *check) != checks_.end();
}

void RowFilter::Clear() {
  checks_.clear();
  locations_.clear();
  text_.clear();
  foldedText_.clear();
}

bool RowFilter::Matches(const ResultTable& table, std::size_t row) const {
  if (!PassesCheck(table, row)) return false;
  const NumberMatch found = table.Match(row);
  const bool segment = found.kind == MatchKind::Segment;
  const bool known = segment || (found.HasRow() && table.Locations());
  for (const LocationMatch& m : locations_)
    if (!known || !Known(segment, m.Field) || table.LocationValue(row, m.Field) != m.Value) return false;
  if (foldedText_.empty()) return true;
  for (std::size_t f = 0; f < table.Fields().size(); ++f)
    if (ContainsFolded(table.Value(row, f), foldedText_)) return true;
  return false;
}

std::vector<std::uint32_t> FilterRows(const ResultTable& table, const RowFilter& filter,
                                      std::span<const std::uint32_t> order) {
  const std::size_t n = order.empty() ? table.RowCount() : order.size();
  std::vector<std::uint32_t> out;
  out.reserve(filter.IsActive() ? std::min<std::size_t>(n, 1u << 16) : n);
  std::string lowerText(filter.Text());
  for (char& c : lowerText) c = static_cast<char>(Lower(static_cast<unsigned char>(c)));
  SlotVerdicts slots(table, filter, lowerText);
  slots.DecideFor(order, n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t row = order.empty() ? static_cast<std::uint32_t>(i) : order[i];
    if (row >= table.RowCount() || !filter.PassesCheck(table, row)) continue;
    const unsigned char v = slots.For(row);
    if (!(v & 1)) continue;
    if (!lowerText.empty() && !(v & 2) && !InputHolds(table, row, lowerText)) continue;
    out.push_back(row);
  }
  return out;
}

bool ContainsFolded(std::string_view text, std::string_view part) {
  if (part.empty()) return true;
  if (text.size() < part.size()) return false;
  // Without letters the library's search does: it skips ahead by memchr.
  if (std::none_of(part.begin(), part.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
    return text.find(part) != std::string_view::npos;
  const auto first = static_cast<unsigned char>(part[0]);
  const unsigned char firstUpper = first >= 'a' && first <= 'z' ? static_cast<unsigned char>(first - 32) : first;
  const std::size_t last = text.size() - part.size();
  for (std::size_t i = 0; i <= last; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c != first && c != firstUpper) continue;
    std::size_t k = 1;
    while (k < part.size() && Lower(static_cast<unsigned char>(text[i + k])) == static_cast<unsigned char>(part[k])) ++k;
    if (k == part.size()) return true;
  }
  return false;
}

const char* LocationFieldCaption(LocField field) {
  switch (field) {
    case LocField::Province: return "省份";
    case LocField::City: return "城市";
    case LocField::AreaCode: return "区号";
    case LocField::PostCode: return "邮编";
    case LocField::RunComp: return "卡类型";
  }
  return "";
}

}  // namespace phoneloc
