#pragma once
// The location database: opening Data.mdb and reading its whole location
// table (AppCore::LoadLocationDatabase), and the database date for the
// window's caption (AppCore::ShowDatabaseDate); the texts they show.
#include "core/lookup/AppCore.h"

namespace phoneloc {

inline constexpr char kDatabaseLoadFailed[] = "装载本地数据库失败，请联系管理员！";
inline constexpr char kDateCaptionPrefix[] = "    数据库更新日期至：";

// The database the program reads: in an installed copy the one the user
// imported, when there is one; else Data.mdb in the application folder.
std::filesystem::path DatabaseIn(const std::filesystem::path& appDir);
// Where a database the user imports goes: over Data.mdb in the application
// folder, or into the user's data folder (made when missing) when installed.
std::filesystem::path ImportTargetIn(const std::filesystem::path& appDir);

}  // namespace phoneloc
