#pragma once
// The location database: opening Data.mdb and reading its whole location
// table (AppCore::LoadLocationDatabase), and the database date for the
// window's caption (AppCore::ShowDatabaseDate); the texts they show.
#include "core/lookup/AppCore.h"

namespace phoneloc {

inline constexpr char kDatabaseLoadFailed[] = "装载本地数据库失败，请联系管理员！";
inline constexpr char kDateCaptionPrefix[] = "    数据库更新日期至：";

}  // namespace phoneloc
