#pragma once
// The window shows the user Chinese only. An exception that reaches a box or
// a label gives the user's text here, the Chinese text a core error carries;
// its own text, often English from a library (SQLite, libzip, libcurl, the
// C library), is for the error log alone.
#include <exception>
#include <string>
#include <string_view>

namespace phoneloc::ui {

// Says where the English detail went, for errors without a Chinese text.
inline constexpr char kDetailInLog[] = "详细原因已记入ErrorLog.txt。";

// The user's text for e; fallback when e carries none the user can read.
std::string UserErrorText(const std::exception& e, std::string_view fallback = kDetailInLog);

}  // namespace phoneloc::ui
