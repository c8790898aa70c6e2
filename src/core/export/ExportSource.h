#pragma once
// What an export writes: the columns and rows as the user sees them in the
// grid, already sorted and filtered. Writers read every cell once or twice
// and in any order, so implementations must be random access and cheap.
#include <cstddef>
#include <string>
#include <string_view>

#include "core/base/CellKind.h"

namespace phoneloc {

class ExportSource {
 public:
  virtual ~ExportSource() = default;
  virtual std::size_t ColumnCount() const = 0;
  virtual std::string_view Caption(std::size_t col) const = 0;
  virtual std::size_t RowCount() const = 0;
  // UTF-8. The view only has to stay valid until the next call, so an
  // implementation may return text it converts on the fly.
  virtual std::string_view Cell(std::size_t row, std::size_t col) const = 0;
  // Whether any cell is a number or a date (see CellKind); the workbook
  // writers ask Kind only then, so a source of texts costs nothing more.
  virtual bool HasTypedCells() const { return false; }
  virtual CellKind Kind(std::size_t /*row*/, std::size_t /*col*/) const { return CellKind::Text; }
};

// One sheet of a workbook written sheet by sheet: its name, already valid
// under Excel's rules and unique in the workbook (see WorkbookSheetNames in
// Export.h), and its rows, which must fit on one sheet.
struct ExportSheet {
  std::string name;
  const ExportSource* source = nullptr;
};

}  // namespace phoneloc
