#pragma once
// Turning one input text into a location: clean it into a bare number, then
// find it by its seven-character prefix (mobile) or, unless it begins with
// "1", by its four- or three-character area code (fixed line). A mobile
// number whose prefix the table lacks gets its segment's card type.
#include <string>
#include <string_view>

#include "core/lookup/LocationTable.h"
#include "core/lookup/NumberMatch.h"

namespace phoneloc {

// The text as the searches see it:
// - full-width forms folded to ASCII, the ideographic space to a blank,
//   the other dashes and minus signs to "-"; invisible characters (zero
//   widths, word joiner, byte order mark, no-break space) dropped;
// - trimmed of control characters and blanks at both ends;
// - "-", "一", " ", "(", ")", "[", "]", ".", "/" removed, then every
//   "+86", then every "+";
// - a leading "0086", then one leading "86", taken off as a country code;
// - a carrier's call prefix (17951, 17911, 12593, 17909, 10193) taken off
//   an eleven-digit mobile number;
// - after a country code, the trunk zero put back before an area code
//   (a rest that begins with 2 to 9, or with Beijing's 10).
// countryCode, when given, tells whether a country code was taken off.
// buffer may be used for the result.
std::string_view CleanNumber(std::string_view text, std::string& buffer, bool* countryCode = nullptr);

// What the text is found as. The table must be open.
NumberMatch LookupNumber(const LocationTable& table, std::string_view text);

}  // namespace phoneloc
