#include "core/results/ExportGroups.h"

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace phoneloc {

std::optional<SplitBy> SplitByName(std::string_view name) {
  if (name == "none") return SplitBy::None;
  if (name == "province") return SplitBy::Province;
  if (name == "city") return SplitBy::City;
  if (name == "card-type") return SplitBy::CardType;
  return std::nullopt;
}

const char* SplitByCaption(SplitBy by) {
  switch (by) {
    case SplitBy::None: return "不分组";
    case SplitBy::Province: return "按省份";
    case SplitBy::City: return "按城市";
    case SplitBy::CardType: return "按卡类型";
  }
  return "";
}

std::vector<ExportGroup> GroupRows(const ResultTable& table, SplitBy by, std::span<const std::uint32_t> tableRows) {
  if (by == SplitBy::None) throw std::invalid_argument("no grouping asked for");
  const LocField field = by == SplitBy::Province ? LocField::Province
                         : by == SplitBy::City   ? LocField::City
                                                 : LocField::RunComp;
  const std::size_t n = tableRows.empty() ? table.RowCount() : tableRows.size();
  std::vector<ExportGroup> groups;
  // The values are views of the location table and the segment table, which
  // outlive this; a few hundred at most.
  std::unordered_map<std::string_view, std::uint32_t> index;
  std::string_view lastValue;
  std::uint32_t lastGroup = UINT32_MAX;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t row = tableRows.empty() ? i : tableRows[i];
    if (row >= table.RowCount()) throw std::out_of_range("a row the table does not have");
    std::string_view value = table.LocationValue(row, field);
    if (value.empty()) value = kUnknownGroupName;
    if (lastGroup == UINT32_MAX || value != lastValue) {
      auto [it, added] = index.try_emplace(value, static_cast<std::uint32_t>(groups.size()));
      if (added) groups.push_back({std::string(value), {}});
      lastGroup = it->second;
      lastValue = value;
    }
    groups[lastGroup].rows.push_back(static_cast<std::uint32_t>(i));
  }
  std::stable_sort(groups.begin(), groups.end(),
                   [](const ExportGroup& a, const ExportGroup& b) { return a.rows.size() > b.rows.size(); });
  return groups;
}

}  // namespace phoneloc
