#pragma once
// Who makes the program and where users reach the maker. Kept in one place
// so that the About dialog, the status bar and the web features agree.
#include <QString>

#include "core/base/Version.h"
#include "core/web/WebSettings.h"

namespace phoneloc::ui {

inline constexpr char kMakerBrand[] = "Tolmera";
inline constexpr char kMakerCompany[] = "Tolmera软件工作室";
inline constexpr char kMakerSiteName[] = "Tolmera官方网站";
inline constexpr char kMakerSiteUrl[] = "http://www.tolmera.com/";
inline constexpr char kMakerSiteHost[] = "www.tolmera.com";
inline constexpr char kMakerQQ[] = "800012021";
inline constexpr char kMakerChatUrl[] = "http://www.tolmera.com/contact.html";
inline constexpr char kProductVersion[] = PHONELOC_VERSION_LABEL;

// The caption of the maker's site as the status bar's link and the About
// dialog show it: the name, and the configured host when there is one.
inline QString SiteLinkCaption(const phoneloc::WebSettings& web) {
  QString caption = QString::fromUtf8(kMakerSiteName);
  if (web.HasSite()) caption += QStringLiteral("：") + QString::fromStdString(web.SiteHost());
  return caption;
}

}  // namespace phoneloc::ui
