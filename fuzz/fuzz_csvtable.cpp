// A CSV table read as a sheet (the .csv input of a batch) from memory, and
// the decision between a table and a list for files read by their content.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/base/Codec.h"
#include "core/workbook/ContentKind.h"
#include "core/workbook/CsvReader.h"

using namespace phoneloc;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)KindOfContent(bytes);
  try {
    SheetData sheet = ReadCsvBytes(bytes);
    (void)LooksLikeCsvTable(DecodeText(bytes));
    // The decoded text is valid UTF-8 and is cut only at ASCII separators
    // (and at character boundaries past the cell limit): so is every cell.
    for (std::size_t r = 1; r <= sheet.RowCount() && r <= 2000; ++r)
      for (std::size_t c = 1; c <= sheet.ColumnCount() && c <= 64; ++c)
        if (!IsValidUtf8(sheet.Cell(r, c))) std::abort();
  } catch (const WorkbookError&) {
  }
  return 0;
}
