#pragma once
// Dividing the rows to export by their province, city or card type, for an
// export in groups (see ExportGroupsTo).
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/export/Export.h"
#include "core/lookup/ResultTable.h"

namespace phoneloc {

enum class SplitBy { None, Province, City, CardType };

// The command line's names: "province", "city", "card-type"; "none" too.
std::optional<SplitBy> SplitByName(std::string_view name);
// The export dialog's entries: "不分组", "按省份", "按城市", "按卡类型".
const char* SplitByCaption(SplitBy by);

// The groups of the rows to export, given as table rows in the order they
// are written (an empty span: every row in table order). A row's group is
// the value its location column shows, whether or not the table has that
// column ("固话号码" as a fixed-line number's card type); rows without one
// form the group "未知". The largest group comes first, equal sizes in the
// order their first rows come; within a group the rows keep their order.
// Rows are counted as positions in tableRows (or table rows for an empty
// span), which is what the export source numbers them by.
std::vector<ExportGroup> GroupRows(const ResultTable& table, SplitBy by, std::span<const std::uint32_t> tableRows = {});

}  // namespace phoneloc
