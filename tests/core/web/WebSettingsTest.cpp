#include "core/web/WebSettings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/Config.h"
#include "support/TempDir.h"

namespace phoneloc {
namespace {

using test::TempDir;
using test::WriteFile;

TEST(WebSettingsTest, WithoutSettingsThereIsNoSiteAndNoLink) {
  TempDir dir;  // no config.ini at all
  WebSettings web = ReadWebSettings(dir.path());
  EXPECT_FALSE(web.HasSite());
  EXPECT_EQ(web.VersionPage(), "");
  EXPECT_EQ(web.UpgradePage(), "");
  EXPECT_EQ(web.PromotionPage(), "");
  EXPECT_EQ(web.SiteHost(), "");
  for (WebLink link : {WebLink::DaiCha, WebLink::Ip, WebLink::IdCard, WebLink::Warehouse,
                       WebLink::Sms, WebLink::Member, WebLink::Crm, WebLink::Inventory,
                       WebLink::Chat})
    EXPECT_EQ(web.LinkAddress(link), "") << static_cast<int>(link);
}

TEST(WebSettingsTest, PagesAreBuiltFromTheSite) {
  TempDir dir;
  WriteFile(ConfigPath(dir.path()),
            "[Version]\r\nSkinName=x\r\n"
            "[web]\r\n"
            "site = \"http://127.0.0.1:8080/\"\r\n"
            "IdCardSite=http://id.example/\r\n"
            "WarehouseSite=http://ck.example/\r\n"
            "SmsSite=https://sms.example/\r\n"
            "MemberSite=http://hy.example/\r\n"
            "CrmSite=http://crm.example/\r\n"
            "InventorySite=http://jxc.example/\r\n"
            "ChatPage=http://chat.example/?uin=1\r\n");
  WebSettings web = ReadWebSettings(dir.path());
  ASSERT_TRUE(web.HasSite());
  EXPECT_EQ(web.site, "http://127.0.0.1:8080");
  EXPECT_EQ(web.SiteHost(), "127.0.0.1:8080");
  EXPECT_EQ(web.VersionPage(), "http://127.0.0.1:8080/update.htm");
  EXPECT_EQ(web.UpgradePage(), "http://127.0.0.1:8080/updatenew.htm");
  EXPECT_EQ(web.PromotionPage(), "http://127.0.0.1:8080/varnosk.htm");
  const std::vector<std::pair<WebLink, std::string>> links = {
      {WebLink::DaiCha, "http://127.0.0.1:8080/daicha.html"},
      {WebLink::Ip, "http://127.0.0.1:8080/ip.html"},
      {WebLink::IdCard, "http://id.example/"},
      {WebLink::Warehouse, "http://ck.example/"},
      {WebLink::Sms, "https://sms.example/"},
      {WebLink::Member, "http://hy.example/"},
      {WebLink::Crm, "http://crm.example/"},
      {WebLink::Inventory, "http://jxc.example/"},
      {WebLink::Chat, "http://chat.example/?uin=1"},
  };
  for (const auto& [link, address] : links) EXPECT_EQ(web.LinkAddress(link), address);
}

TEST(WebSettingsTest, AddressesThatAreNotWebAddressesCountAsUnset) {
  TempDir dir;
  WriteFile(ConfigPath(dir.path()),
            "[Web]\n"
            "Site=file:///etc\n"
            "SmsSite=/usr/bin/xterm\n"
            "ChatPage=javascript:alert(1)\n"
            "CrmSite=http://crm.example/\n");
  WebSettings web = ReadWebSettings(dir.path());
  EXPECT_FALSE(web.HasSite());
  EXPECT_EQ(web.LinkAddress(WebLink::DaiCha), "");
  EXPECT_EQ(web.LinkAddress(WebLink::Ip), "");
  EXPECT_EQ(web.LinkAddress(WebLink::Sms), "");
  EXPECT_EQ(web.LinkAddress(WebLink::Chat), "");
  EXPECT_EQ(web.LinkAddress(WebLink::Crm), "http://crm.example/");
}

TEST(WebSettingsTest, ASiteOfSlashesOnlyIsNoSite) {
  TempDir dir;
  WriteFile(ConfigPath(dir.path()), "[Web]\nSite=http:///\n");
  EXPECT_FALSE(ReadWebSettings(dir.path()).HasSite());
}

}  // namespace
}  // namespace phoneloc
