#pragma once
// What the workbook readers share: the text a spreadsheet shows for a stored
// value, date formats, column widths and opening the file.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/base/Codec.h"
#include "core/workbook/SheetData.h"

namespace phoneloc::cells {

// Room FormatNumber and FormatSerialDate may need.
inline constexpr std::size_t kNumberTextMax = 32;

// A number as the General format shows it in a column wide enough for 15
// digits: whole numbers below 1e15 with all their digits (13800138000, never
// 1.38E+10), at most 15 significant digits like the spreadsheet keeps, and
// scientific from 1e15 on and for tiny values (1E+15, 1.5E-12). Returns the
// length written to out.
std::size_t FormatNumber(double v, char* out);

// A date serial as yyyy-mm-dd, with " hh:mm:ss" when it has a time of day;
// a time alone (serial below 1) as hh:mm:ss. Returns 0 when the serial is no
// date the spreadsheet can show (negative, past 9999-12-31).
std::size_t FormatSerialDate(double serial, bool date1904, char* out);

// The value of a date cell of the strict format (t="d"), shown as the same
// moment stored as a serial is shown by FormatSerialDate: 2024-05-01T08:30:15
// as 2024-05-01 08:30:15, 10:59:59.9999 (a time alone) as 11:00:00, and a
// duration such as PT24H0M0.000S as the serial of that many days. Returns 0
// when the text is none of these; the cell then shows it as stored.
std::size_t FormatIsoDate(std::string_view iso, char* out);

// Whether a number format shows dates or times: the built-in ids (with the
// Chinese ones), or a format code using y, m, d, h or s outside quotes,
// brackets and escapes.
bool IsBuiltInDateFormat(int id);
bool IsDateFormatCode(std::string_view code);

// Column widths. Excel stores widths in characters of the maximum digit
// width (MDW) of the default font, padding included; 7 pixels is the MDW of
// Calibri 11 and Arial 10 on a 96-dpi screen, the defaults of the programs
// that make nearly all workbooks, so it is assumed. One pixel is 0.75 point.
double ColumnWidthPoints(double widthChars);
// The width of columns without their own width when the sheet gives only
// the digit count (baseColWidth, or DEFCOLWIDTH in .xls): 8 digits give
// 8*7+5 = 61 pixels, which Excel rounds up to a multiple of 8: 64 pixels.
double BaseColumnWidthPoints(double digits);

// The readers decode UTF-16 with the codec of the base folder.
using phoneloc::AppendUtf16;
using phoneloc::FlushUtf16;

// Cuts text longer than maxBytes at a character boundary.
void CapUtf8(std::string& text, std::size_t maxBytes);

inline constexpr std::size_t kMaxCellBytes = SheetData::kMaxCellBytes;

// Opens the file for reading and checks it is a regular file; throws
// WorkbookError with a message for the user otherwise. Returns the
// descriptor, which the caller closes.
int OpenWorkbookFile(const std::filesystem::path& path);

// Reads the whole file behind fd (at most maxBytes; more is an error).
std::string ReadAll(int fd, std::uint64_t maxBytes);

// Opens, reads whole and closes a workbook of a kind read from memory;
// throws WorkbookError with a message for the user, running out of memory
// included.
std::string ReadWorkbookBytes(const std::filesystem::path& path, std::uint64_t maxBytes);

}  // namespace phoneloc::cells
