#pragma once
// The running version and how the version page on the maker's site is read.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/base/Version.h"

namespace phoneloc {

// kVersionNumber (core/base/Version.h) also names the section of
// ad_info.ini this version reads.
inline std::string VersionSection() { return std::to_string(kVersionNumber); }

// The number the version page holds: blanks (code 32 only) may lead, then
// an optional sign and decimal digits, or hexadecimal digits after "$", "x"
// or "0x" (either case). Any other character, a trailing blank or line
// break included, or a value outside the 32-bit range reads as 0.
std::int32_t ReadVersionNumber(std::string_view body);

}  // namespace phoneloc
