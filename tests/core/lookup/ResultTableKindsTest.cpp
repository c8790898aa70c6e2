// The kinds of the cells a result table copied from a workbook: kept with
// the rows through removals and their undo, never on the phone field or on
// a value cut to the field's size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lookup/ResultTable.h"

namespace phoneloc {
namespace {

constexpr CellKind T = CellKind::Text, N = CellKind::Number, D = CellKind::Date;

ResultTable Table() {
  ResultTable t;
  t.AddInputField("COL1", "序号", 100);
  t.AddInputField("COL2", "手机", 100);
  t.AddInputField("COL3", "日期", 100);
  t.PhoneField = "COL2";
  t.Open(nullptr);
  return t;
}

void Append(ResultTable& t, std::string_view a, std::string_view phone, std::string_view c,
            std::vector<CellKind> kinds) {
  const std::string_view cells[] = {a, phone, c};
  t.AppendRow(cells, kinds, NumberMatch{});
}

std::vector<std::string> Shown(const ResultTable& t) {
  std::vector<std::string> rows;
  for (std::size_t r = 0; r < t.RowCount(); ++r) {
    std::string row;
    for (std::size_t f = 0; f < t.InputFieldCount(); ++f)
      row += std::string(t.Value(r, f)) + "/" + "TND"[static_cast<int>(t.Kind(r, f))] + " ";
    rows.push_back(row);
  }
  return rows;
}

TEST(ResultTableKindsTest, KindsTravelWithTheirRows) {
  ResultTable t = Table();
  Append(t, "1", "13800138000", "2024-05-01", {N, N, D});
  Append(t, "x", "13900139000", "", {T, T, T});
  Append(t, "3.5", "13700137000", "2024-05-01 08:30:15", {N, T, D});
  EXPECT_TRUE(t.HasTypedCells());
  const std::vector<std::string> all = {"1/N 13800138000/T 2024-05-01/D ", "x/T 13900139000/T /T ",
                                        "3.5/N 13700137000/T 2024-05-01 08:30:15/D "};
  ASSERT_EQ(Shown(t), all);
  // The location fields are never typed.
  EXPECT_EQ(t.Kind(0, t.InputFieldCount()), T);

  RemovedRows gone = t.RemoveRows({true, false, false});
  EXPECT_EQ(Shown(t), (std::vector<std::string>{all[1], all[2]}));
  t.RestoreRows(gone);
  EXPECT_EQ(Shown(t), all);
}

TEST(ResultTableKindsTest, ACutNumberIsText) {
  ResultTable t = Table();
  const std::string longNumber(120, '9');
  Append(t, longNumber, "13800138000", "", {N, T, T});
  EXPECT_EQ(t.Value(0, 0).size(), 100u);
  EXPECT_EQ(t.Kind(0, 0), T);
  EXPECT_FALSE(t.HasTypedCells());
}

TEST(ResultTableKindsTest, ATextListHasNoKinds) {
  ResultTable t = Table();
  const std::string_view cells[] = {"1", "13800138000", "2024-05-01"};
  t.AppendRow(cells, NumberMatch{});
  EXPECT_FALSE(t.HasTypedCells());
  EXPECT_EQ(t.Kind(0, 0), T);
  t.Reset();
  EXPECT_FALSE(t.HasTypedCells());
}

}  // namespace
}  // namespace phoneloc
