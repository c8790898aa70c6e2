#pragma once
// Where the maker's web site and the other linked pages are. The program
// ships without any address: until config.ini names the site, nothing is
// fetched and the buttons that open the maker's pages stay disabled.
#include <filesystem>
#include <string>
#include <string_view>

namespace phoneloc {

// Pages of the maker's site, relative to its address.
inline constexpr char kVersionPagePath[] = "/update.htm";
inline constexpr char kUpgradePagePath[] = "/updatenew.htm";
inline constexpr char kPromotionPagePath[] = "/varnosk.htm";
inline constexpr char kIpPagePath[] = "/ip.html";
inline constexpr char kDaiChaPagePath[] = "/daicha.html";

// The pages that the toolbar, its menu and the status bar open.
enum class WebLink {
  DaiCha,     // btnDaiCha: the maker's lookup service
  Ip,         // btnIP: the maker's IP lookup page
  IdCard,     // btnSFZXC
  Warehouse,  // btnCK
  Sms,        // btnSMS
  Member,     // btnHY
  Crm,        // btnCRM
  Inventory,  // btnJXC
  Chat,       // img9
};

struct WebSettings {
  // Each address is empty unless config.ini holds an http or https address.
  std::string site;  // without a trailing "/"
  std::string idCardSite, warehouseSite, smsSite, memberSite, crmSite, inventorySite;
  std::string chatPage;

  bool HasSite() const { return !site.empty(); }
  // site + path, or empty when there is no site.
  std::string SitePage(std::string_view path) const;
  std::string VersionPage() const { return SitePage(kVersionPagePath); }
  std::string UpgradePage() const { return SitePage(kUpgradePagePath); }
  std::string PromotionPage() const { return SitePage(kPromotionPagePath); }
  // The site's host (with its port) as the forced-update message names it.
  std::string SiteHost() const;
  // The address a link control opens; empty means the control is disabled.
  std::string LinkAddress(WebLink link) const;
};

// Reads section Web of config.ini now (see Settings::Web).
WebSettings ReadWebSettings(const std::filesystem::path& appDir);

}  // namespace phoneloc
