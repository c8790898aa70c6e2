#include "core/web/WebSettings.h"

#include "core/base/Config.h"
#include "core/web/WebAddress.h"

namespace phoneloc {
namespace {

std::string ReadAddress(const Settings& settings, WebKey key) {
  std::string value = settings.Web(key);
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
  const Settings settings(appDir);
  WebSettings s;
  s.site = ReadAddress(settings, WebKey::Site);
  // The pages are appended with their own "/".
  while (!s.site.empty() && s.site.back() == '/') s.site.pop_back();
  if (!IsWebAddress(s.site)) s.site.clear();
  s.idCardSite = ReadAddress(settings, WebKey::IdCardSite);
  s.warehouseSite = ReadAddress(settings, WebKey::WarehouseSite);
  s.smsSite = ReadAddress(settings, WebKey::SmsSite);
  s.memberSite = ReadAddress(settings, WebKey::MemberSite);
  s.crmSite = ReadAddress(settings, WebKey::CrmSite);
  s.inventorySite = ReadAddress(settings, WebKey::InventorySite);
  s.chatPage = ReadAddress(settings, WebKey::ChatPage);
  return s;
}

}  // namespace phoneloc
