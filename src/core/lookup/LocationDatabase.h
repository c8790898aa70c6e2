#pragma once
// The location database: opening Data.mdb and reading its whole location
// table (AppCore::LoadLocationDatabase), and the database date for the
// window's caption (AppCore::ShowDatabaseDate); the texts they show.
#include "core/lookup/AppCore.h"

namespace phoneloc {

inline constexpr char kDatabaseLoadFailed[] = "装载本地数据库失败，请联系管理员！";
// True for the database the user imported into an installed copy: removing
// it brings the shipped one back.
bool IsUsersOwnDatabase(const std::filesystem::path& db, const std::filesystem::path& appDir);

// For a database the user imported into an installed copy.
inline constexpr char kDatabaseDamaged[] = "文件已损坏或不是号码库";
inline constexpr char kRemoveOwnDatabase[] = "这是您自己导入的号码库；删除这个文件即可改用随程序安装的号码库。";
inline constexpr char kDateCaptionPrefix[] = "    数据库更新日期至：";

}  // namespace phoneloc
