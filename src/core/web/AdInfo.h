#pragma once
// ad_info.ini: the promotion settings as the maker's site last sent them,
// kept in the application folder (the user's state folder when installed). Each version reads its own section, so
// one file on the server can serve several versions.
#include <filesystem>
#include <string>
#include <string_view>

namespace phoneloc {

inline constexpr char kAdInfoFile[] = "ad_info.ini";

std::filesystem::path AdInfoPath(const std::filesystem::path& appDir);

// The text with every line ended by CR LF, the last one included; lines
// end at CR LF, LF or CR, and the bytes of each line stay as they are.
std::string WithCrLfLines(std::string_view text);

// Replaces ad_info.ini with the page's lines (WithCrLfLines) through a
// temporary file and a rename. Throws std::system_error when the folder
// cannot be written; an earlier file then stays as it was.
void SaveAdInfo(const std::filesystem::path& appDir, std::string_view page);

}  // namespace phoneloc
