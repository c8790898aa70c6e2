// An .xls workbook (compound file, BIFF5 and BIFF8) from memory.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/workbook/XlsReader.h"

using namespace phoneloc;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    SheetData sheet = ReadXlsBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    // Touch every cell the way the batch run does.
    for (std::size_t r = 1; r <= sheet.RowCount() && r <= 2000; ++r)
      for (std::size_t c = 1; c <= sheet.ColumnCount() && c <= 64; ++c) (void)sheet.Cell(r, c).size();
    (void)sheet.ColumnWidthPoints(1);
  } catch (const WorkbookError&) {
  }
  return 0;
}
