#pragma once
// Excel 97-2003 workbooks (.xls, and the older Excel 5/95 ones): the sheet
// shown first when the workbook opens.
#include <filesystem>
#include <string_view>

#include "core/workbook/SheetData.h"

namespace phoneloc {

// Throws WorkbookError when the file cannot be read.
SheetData ReadXls(const std::filesystem::path& file);

// The same from the bytes of a file already in memory.
SheetData ReadXlsBytes(std::string_view bytes);

}  // namespace phoneloc
