#include "core/results/Relookup.h"

#include <utility>
#include <vector>

#include "core/lookup/LocationText.h"
#include "core/lookup/LookupNumber.h"
#include "core/lookup/NumberCheck.h"

namespace phoneloc {

bool LookedUpElsewhere(const ResultTable& table, const std::shared_ptr<const LocationTable>& locations) {
  return table.IsOpen() && table.HasPhoneField() && table.RowCount() > 0 && table.SharedLocations() != locations;
}

std::size_t RelookupRows(ResultTable& table, std::shared_ptr<const LocationTable> locations, ResultHistory& history) {
  if (!locations) locations = std::make_shared<const LocationTable>();
  const std::size_t n = table.RowCount();
  const bool open = locations->IsOpen();
  MatchColumns fresh;
  fresh.index.resize(n);
  fresh.kind.resize(n);
  if (table.HasCheck()) fresh.check.resize(n);
  for (std::size_t r = 0; r < n; ++r) {
    // A row without a number (no phone column) has nothing to look up.
    const NumberMatch m = open && table.HasPhoneField() ? LookupNumber(*locations, table.PhoneText(r)) : NumberMatch{};
    fresh.index[r] = m.index;
    fresh.kind[r] = m.kind;
    if (table.HasCheck())
      fresh.check[r] = table.HasPhoneField() ? static_cast<std::uint8_t>(CheckNumber(*locations, table.PhoneText(r)))
                                             : ResultTable::kNoCheck;
  }
  // The rows that change, counted by what the grid shows of them.
  std::vector<LocField> shown;
  for (const FieldDef& f : table.Fields())
    if (f.IsLocation) shown.push_back(f.Location);
  std::size_t changed = 0;
  for (std::size_t r = 0; r < n; ++r) {
    const NumberMatch now{fresh.kind[r], fresh.index[r]};
    bool differs = false;
    if (table.HasCheck()) {
      const std::optional<NumberCheck> old = table.Check(r);
      differs = (old ? static_cast<std::uint8_t>(*old) : ResultTable::kNoCheck) != fresh.check[r];
    }
    for (std::size_t i = 0; !differs && i < shown.size(); ++i)
      differs = table.LocationValue(r, shown[i]) != LocationText(locations.get(), now, shown[i]);
    changed += differs;
  }
  fresh.locations = std::move(locations);
  table.SwapMatches(fresh);
  history.AddRematch(std::move(fresh));
  return changed;
}

}  // namespace phoneloc
