#pragma once
// The promotion settings that the maker's site sends at every start, and
// what they switch on in the main window for the rest of the run.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/base/Reporter.h"
#include "core/web/FetchPage.h"
#include "core/web/PopupNotice.h"
#include "core/web/Ticker.h"
#include "core/web/WebSettings.h"

namespace phoneloc {

inline constexpr int kDefaultTickerInterval = 10000;
inline constexpr char kForcedUpdateCaption[] = "警告";

// "发现新版本，此版本不能使用，请至" + host + "下载新版本！"
std::string ForcedUpdateText(const std::string& siteHost);

// A browser view that a switch shows.
struct WebView {
  bool visible = false;
  std::string caption;
  std::string address;  // empty unless an http or https address
};

// Everything off is what the window shows when nothing could be loaded.
struct Promotions {
  // The settings page came and was stored as ad_info.ini.
  bool loaded = false;
  // ZS_NEEDUPDATE was 1 while a newer version was known: the user has been
  // warned and the application asked to end.
  bool forcedUpdate = false;

  // Ticker (tmrTG, lblURL). The interval is set whenever ZS_GDZM_KQ is 1;
  // the timer runs when the ticker page also came. An interval of 0 or less
  // means a timer that never fires.
  bool tickerOn = false;
  int tickerInterval = 0;
  bool tickerRunning = false;
  std::vector<TickerEntry> tickerEntries;  // addresses kept only when http or https
  bool TickerFires() const { return tickerRunning && tickerInterval > 0; }

  WebView tab;         // tabZYYQ with wbZYYQ
  WebView pane;        // grpDBWY with wbDBWY
  int paneHeight = 0;  // from ZS_DBWY_WIDTH, never negative

  bool popupEnabled = false;  // tmrPopup, 20 s
  PopupSettings popup;        // as read now; the popup reads them again when created
};

// Loads the promotion settings: fetches the settings page, stores it as
// ad_info.ini, reads the keys of this version's section, and fetches the
// ticker page when the ticker is switched on. Without a site, or with a
// blank page, nothing is fetched or written and all stays off.
//
// When ZS_NEEDUPDATE is 1 and newVersionFound holds, it shows the
// forced-update warning through the reporter and, once that is closed,
// calls requestQuit, then goes on loading.
//
// An error writing or reading ad_info.ini propagates (std::system_error);
// the window then keeps everything off.
Promotions LoadPromotions(const std::filesystem::path& appDir, const WebSettings& web,
                          bool newVersionFound, Reporter& reporter,
                          const std::function<void()>& requestQuit,
                          const PageFetcher& fetch = DefaultPageFetcher());

}  // namespace phoneloc
