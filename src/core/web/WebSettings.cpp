#include "core/web/WebSettings.h"

#include "core/base/Config.h"
#include "core/base/IniFile.h"
#include "core/base/Text.h"
#include "core/web/WebAddress.h"

namespace phoneloc {
namespace {

std::string ReadAddress(const IniFile& ini, std::string_view key) {
  std::string value(TrimCtl(ini.ReadString(kWebSection, key, "")));
  return IsWebAddress(value) ? value : std::string();
}

}  // namespace

std::string WebSettings::SitePage(std::string_view path) const {
  if (site.empty()) return {};
  return site + std::string(path);
}

std::string WebSettings::SiteHost() const { return AddressHost(site); }

std::string WebSettings::LinkAddress(WebLink link) const {
  switch (link) {
    case WebLink::DaiCha:
      return SitePage(kDaiChaPagePath);
    case WebLink::Ip:
      return SitePage(kIpPagePath);
    case WebLink::IdCard:
      return idCardSite;
    case WebLink::Warehouse:
      return warehouseSite;
    case WebLink::Sms:
      return smsSite;
    case WebLink::Member:
      return memberSite;
    case WebLink::Crm:
      return crmSite;
    case WebLink::Inventory:
      return inventorySite;
    case WebLink::Chat:
      return chatPage;
  }
  return {};
}

WebSettings ReadWebSettings(const std::filesystem::path& appDir) {
  IniFile ini(ConfigPath(appDir));
  WebSettings s;
  s.site = ReadAddress(ini, "Site");
  // The pages are appended with their own "/".
  while (!s.site.empty() && s.site.back() == '/') s.site.pop_back();
  if (!IsWebAddress(s.site)) s.site.clear();
  s.idCardSite = ReadAddress(ini, "IdCardSite");
  s.warehouseSite = ReadAddress(ini, "WarehouseSite");
  s.smsSite = ReadAddress(ini, "SmsSite");
  s.memberSite = ReadAddress(ini, "MemberSite");
  s.crmSite = ReadAddress(ini, "CrmSite");
  s.inventorySite = ReadAddress(ini, "InventorySite");
  s.chatPage = ReadAddress(ini, "ChatPage");
  return s;
}

}  // namespace phoneloc
