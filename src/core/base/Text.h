#pragma once
// Text helpers. All text inside the program is UTF-8. Where positions or
// field sizes are counted, an ASCII character counts one position and any
// other character two, as in the GBK code page the data came from.
#include <cstddef>
#include <cstdint>
#include <string>
#include <concepts>
#include <string_view>
#include <type_traits>
#include <vector>

namespace phoneloc {

// A count as the user reads it: decimal digits grouped by three with
// commas ("1,000,000"), as Chinese texts write large numbers. Every count
// the user sees goes through here, so that no message writes it another way.
std::string GroupedCount(std::uint64_t magnitude, bool negative);
template <std::integral T>
std::string GroupedCount(T n) {
  if constexpr (std::is_signed_v<T>)
    if (n < 0) return GroupedCount(static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(n), true);
  return GroupedCount(static_cast<std::uint64_t>(n), false);
}

// Removes leading and trailing characters of code 0 to 32.
std::string_view TrimCtl(std::string_view s);

// Turns a to z into A to Z; every other byte passes unchanged.
std::string UpperAscii(std::string_view s);

// Equality after TrimCtl and UpperAscii of both sides.
bool SameName(std::string_view a, std::string_view b);

// Number of positions of a UTF-8 text (ASCII one, anything else two).
std::size_t Positions(std::string_view utf8);

// The longest head of the text that takes at most maxPositions positions
// and does not split a character.
std::string_view CutPositions(std::string_view utf8, std::size_t maxPositions);

// Length in bytes of the UTF-8 sequence that starts with lead byte c
// (1 for ASCII and for stray bytes).
inline std::size_t Utf8SeqLen(unsigned char c) {
  if (c < 0xC0) return 1;
  if (c < 0xE0) return 2;
  if (c < 0xF0) return 3;
  return 4;
}

// The characters beyond ASCII that the cleaning of a telephone number
// (core/lookup/LookupNumber) folds or removes: the no-break space (U+00A0),
// the zero-width characters (U+200B-U+200D, U+2060, U+FEFF), the dashes
// (U+2010-U+2015), the minus sign (U+2212), the ideographic space (U+3000),
// "一" written as a dash (U+4E00) and the full-width forms (U+FF01-U+FF5E).
// Telling the encoding of a list relies on it: such characters make a line
// of numbers, never of text.
bool IsNumberFormCharacter(char32_t cp);

// Splits text into lines ending at CR, LF or CR LF. A final line break adds
// no empty line; an empty text has no lines.
std::vector<std::string_view> SplitLines(std::string_view text);

// Reads a 32-bit integer the way the settings file stores them: an optional
// sign, then decimal digits or a hexadecimal number after "$", "0x" or "0X".
// Returns false for anything else (blanks included) and for values outside
// the 32-bit range.
bool ParseInt32(std::string_view s, std::int32_t& out);

// Appends the text with every control character (code 0 to 31: TAB, CR, LF
// and the rest) turned into one blank, for output where a cell must stay on
// its line and in its column: TAB-separated lines and blank-padded columns.
void AppendOnOneLine(std::string& out, std::string_view text);

// Appends a CSV field (RFC 4180): quoted when it holds a comma, a quote, CR
// or LF, with quotes doubled inside. Guarding fields against spreadsheet
// formulas is the caller's choice.
void AppendCsvField(std::string& out, std::string_view field);

}  // namespace phoneloc
