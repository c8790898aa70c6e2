#pragma once
// Who makes the program and where users reach the maker. Kept in one place
// so that the About dialog, the status bar and the web features agree.
#include "core/base/Version.h"

namespace phoneloc::ui {

inline constexpr char kMakerBrand[] = "Tolmera";
inline constexpr char kMakerCompany[] = "Tolmera软件工作室";
inline constexpr char kMakerSiteName[] = "Tolmera官方网站";
inline constexpr char kMakerSiteUrl[] = "http://www.tolmera.com/";
inline constexpr char kMakerSiteHost[] = "www.tolmera.com";
inline constexpr char kMakerQQ[] = "800012021";
inline constexpr char kMakerChatUrl[] = "http://www.tolmera.com/contact.html";
inline constexpr char kProductVersion[] = PHONELOC_VERSION_LABEL;

}  // namespace phoneloc::ui
