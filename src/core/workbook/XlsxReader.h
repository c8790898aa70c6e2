#pragma once
// Excel 2007 and later workbooks (.xlsx, .xlsm): the sheet shown first when
// the workbook opens. The sheet is streamed, never held as a document tree,
// and every size taken from the file is bounded, so a hostile file ends in
// a WorkbookError rather than in exhausted memory.
#include <filesystem>
#include <string_view>

#include "core/workbook/SheetData.h"

namespace phoneloc {

namespace xlsx {
struct Route;
}

// Throws WorkbookError when the file cannot be read.
SheetData ReadXlsx(const std::filesystem::path& file);

// The same from the bytes of a file already in memory.
SheetData ReadXlsxBytes(std::string_view bytes);

// The same with expat for every part: what the faster scanner of the big
// parts must agree with (tests and the fuzz target compare the two).
SheetData ReadXlsxBytesWithExpat(std::string_view bytes);

// The same along a narrower route (core/workbook/XlsxRoute.h): how the
// tests and the benchmark of the reading paths force one of them.
SheetData ReadXlsxAlong(const std::filesystem::path& file, const xlsx::Route& route);
SheetData ReadXlsxBytesAlong(std::string_view bytes, const xlsx::Route& route);

}  // namespace phoneloc
