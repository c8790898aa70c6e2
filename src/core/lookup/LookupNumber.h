#pragma once
// Turning one input text into a location: clean it into a bare number, then
// find it by its seven-character prefix (mobile) or, unless it begins with
// "1", by its four- or three-character area code (fixed line).
#include <cstdint>
#include <string>
#include <string_view>

#include "lookup/LocationTable.h"

namespace phoneloc {

// The text after trimming, the removal of "-", "一", " ", "+86", "+" (in
// that order) and of one leading "86". buffer may be used for the result.
std::string_view CleanNumber(std::string_view text, std::string& buffer);

// The row found for the text, or -1. isLandline tells whether the match was
// made by area code. The table must be open.
std::int32_t LookupNumber(const LocationTable& table, std::string_view text, bool& isLandline);

}  // namespace phoneloc
