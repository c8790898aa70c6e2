#pragma once
// What a cell copied from a workbook was in its sheet: its shown text is
// all the program keeps, and the kind lets a workbook export write it back
// as a number or a date instead of as text. Everything typed or read from a
// text file is Text.
#include <cstdint>

namespace phoneloc {

enum class CellKind : std::uint8_t {
  Text = 0,
  // A number shown in the General format (FormatNumber in
  // core/workbook/CellText.h): "1234.5", "1E+15".
  Number = 1,
  // A date, date and time or time shown as "yyyy-mm-dd", "yyyy-mm-dd
  // hh:mm:ss" or "hh:mm:ss" (FormatSerialDate).
  Date = 2,
};

}  // namespace phoneloc
