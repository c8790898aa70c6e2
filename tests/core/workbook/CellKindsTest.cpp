// A sheet keeps what each cell was (a number, a date, a text) beside its
// text, also when the cells come out of order or one replaces another.
#include <gtest/gtest.h>

#include <string>

#include "core/workbook/SheetData.h"

namespace phoneloc {
namespace {

std::string Describe(const SheetData& s) {
  std::string out;
  for (std::size_t r = 1; r <= s.RowCount(); ++r) {
    for (std::size_t c = 1; c <= s.ColumnCount(); ++c)
      out += std::string(s.Cell(r, c)) + "/" + "TND"[static_cast<int>(s.Kind(r, c))] + " ";
    out += "\n";
  }
  return out;
}

TEST(CellKindsTest, KindsStayWithTheirCells) {
  for (const bool inOrder : {true, false}) {
    SheetBuilder b;
    if (!inOrder) b.Set(2, 3, "later", CellKind::Number);  // replaced below, and out of order
    b.Set(1, 1, "1234.5", CellKind::Number);
    b.Set(1, 2, "0713");
    b.Set(1, 3, "2024-05-01", CellKind::Date);
    b.Set(2, 1, "abc");
    b.Set(2, 2, std::string(70, '9'), CellKind::Number);  // too long to mark: text
    b.Set(2, 3, "08:30:15", CellKind::Date);
    b.Set(3, 1, "", CellKind::Number);  // an empty cell is nothing
    const SheetData s = b.Finish({}, 48);
    SCOPED_TRACE(inOrder);
    EXPECT_EQ(Describe(s), "1234.5/N 0713/T 2024-05-01/D \nabc/T " + std::string(70, '9') + "/T 08:30:15/D \n");
    EXPECT_EQ(s.CellTextBytes(), 6u + 4 + 10 + 3 + 70 + 8);
  }
}

}  // namespace
}  // namespace phoneloc
