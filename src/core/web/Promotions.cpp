#include "core/web/Promotions.h"

#include <algorithm>

#include "core/base/IniFile.h"
#include "core/base/Text.h"
#include "core/web/AdInfo.h"
#include "core/web/VersionNumber.h"
#include "core/web/WebAddress.h"

namespace phoneloc {
namespace {

bool SwitchOn(const IniFile& ini, const std::string& section, const char* key) {
  return ini.ReadInteger(section, key, 0) == 1;
}

std::string WebAddressOrEmpty(std::string address) {
  return IsWebAddress(address) ? address : std::string();
}

WebView ReadView(const IniFile& ini, const std::string& section, const char* captionKey,
                 const char* webKey) {
  WebView v;
  v.visible = true;
  v.caption = ini.ReadString(section, captionKey, "");
  v.address = WebAddressOrEmpty(ini.ReadString(section, webKey, ""));
  return v;
}

}  // namespace

std::string ForcedUpdateText(const std::string& siteHost) {
  return "发现新版本，此版本不能使用，请至" + siteHost + "下载新版本！";
}

Promotions LoadPromotions(const std::filesystem::path& appDir, const WebSettings& web,
                          bool newVersionFound, Reporter& reporter,
                          const std::function<void()>& requestQuit, const PageFetcher& fetch) {
  Promotions p;
  if (!web.HasSite()) return p;
  const std::string page = fetch(web.PromotionPage());
  // A blank page is taken for an unreachable site: an ad_info.ini from an
  // earlier run stays as it is and is not read.
  if (TrimCtl(page).empty()) return p;

  SaveAdInfo(appDir, page);
  const IniFile ini(AdInfoPath(appDir));
  const std::string section = VersionSection();
  p.loaded = true;

  if (SwitchOn(ini, section, "ZS_NEEDUPDATE") && newVersionFound) {
    p.forcedUpdate = true;
    reporter.ShowWarningBox(ForcedUpdateText(web.SiteHost()), kForcedUpdateCaption);
    // The remaining steps still run; the program ends when control returns
    // to the event loop.
    if (requestQuit) requestQuit();
  }

  if (SwitchOn(ini, section, "ZS_GDZM_KQ")) {
    p.tickerOn = true;
    p.tickerInterval = ini.ReadInteger(section, "ZS_GDZM_INTERVAL", kDefaultTickerInterval);
    const std::string tickerPage =
        WebAddressOrEmpty(ini.ReadString(section, "ZS_GDZM_WEB", ""));
    const std::string body = tickerPage.empty() ? std::string() : fetch(tickerPage);
    // Not trimmed here: a page of blanks runs the ticker over no entries.
    if (!body.empty()) {
      p.tickerEntries = ParseTickerPage(body);
      for (TickerEntry& e : p.tickerEntries) e.address = WebAddressOrEmpty(std::move(e.address));
      p.tickerRunning = true;
    }
  }

  if (SwitchOn(ini, section, "ZS_ZYYQ_KQ")) p.tab = ReadView(ini, section, "ZS_ZYYQ_CAPTION", "ZS_ZYYQ_WEB");

  if (SwitchOn(ini, section, "ZS_DBWY_KQ")) {
    p.pane = ReadView(ini, section, "ZS_DBWY_CAPTION", "ZS_DBWY_WEB");
    // The key says width, but the pane spans the result area's full width
    // and the value is its height.
    p.paneHeight = std::max(0, ini.ReadInteger(section, "ZS_DBWY_WIDTH", 0));
  }

  p.popupEnabled = SwitchOn(ini, section, "ZS_GGTP_KQ");
  p.popup = ReadPopupSettings(appDir);
  return p;
}

}  // namespace phoneloc
