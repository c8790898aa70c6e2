#pragma once
// Comma-separated tables (.csv) read as a sheet, so that a list kept as CSV
// goes the road of a workbook: its first record is the header row, the
// column headed "手机" holds the numbers and the others are copied. The
// bytes are decoded as every text file of the program is (a BOM decides,
// then UTF-8, then GBK: see DecodeText). Fields follow RFC 4180: a quoted
// field may hold the separator, line breaks and doubled quotes. Files
// written by a spreadsheet set to another locale separate by semicolons,
// and exports of databases by tabs: the first record tells which.
#include <filesystem>
#include <string_view>

#include "core/workbook/SheetData.h"

namespace phoneloc {

// Throws WorkbookError (in Chinese, with the detail for the log) when the
// file cannot be read, is empty or holds binary data.
SheetData ReadCsv(const std::filesystem::path& file);

// The same from the bytes of a file already in memory.
SheetData ReadCsvBytes(std::string_view bytes);

// The same from text already decoded to UTF-8.
SheetData ReadCsvText(std::string_view utf8);

// The separator of the text's first record: a comma when it holds one
// outside quotes, else a tab, else a semicolon, else a comma.
char CsvSeparator(std::string_view utf8);

// Whether decoded text of unknown kind is a table rather than a list of
// numbers one a line: its first record holds a separator outside quotes,
// or is the caption "手机" alone.
bool LooksLikeCsvTable(std::string_view utf8);

}  // namespace phoneloc
