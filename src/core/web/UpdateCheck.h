#pragma once
// Asking the maker's site whether a newer version exists. The check only
// tells and opens the upgrade page in the user's browser; it never
// downloads or runs anything.
#include <functional>
#include <string>
#include <string_view>

#include "core/base/Reporter.h"
#include "core/web/FetchPage.h"
#include "core/web/WebSettings.h"

namespace phoneloc {

inline constexpr char kUpdateCaption[] = "提示";
inline constexpr char kNewVersionText[] = "发现新版本，确定进入升级页面！";
inline constexpr char kNoNewVersionText[] = "未发现新版本！";
inline constexpr char kUpdateUnreachableText[] = "无法连接升级服务器，请稍后再试！";

// Mode of a check the user asked for; any other mode is quiet.
inline constexpr int kUpdateModeAsked = 1;
inline constexpr int kUpdateModeQuiet = 0;

enum class UpdateOutcome { NewVersion, NoNewVersion, Unreachable };

// The outcome for a version page's body: blank means the server was not
// reached, a number above the running version means a new version.
UpdateOutcome UpdateOutcomeOf(std::string_view versionPageBody);

// Fetches the version page; without a site the server counts as unreachable
// and nothing is fetched.
UpdateOutcome CheckUpdate(const WebSettings& web, const PageFetcher& fetch = DefaultPageFetcher());

// The box a check shows, if any, and whether the upgrade page opens after it.
struct UpdateNotice {
  bool show = false;
  BoxIcon icon = BoxIcon::Information;
  std::string text;
  std::string caption;
  bool openUpgradePage = false;
};
UpdateNotice UpdateNoticeFor(UpdateOutcome outcome, int mode);

// Opens an address in the user's browser (the desktop's "open").
using OpenAddress = std::function<void(const std::string& address)>;

// The whole check: fetch, box through the reporter, then the upgrade page
// through open (only an http or https address ever reaches it). Returns the
// outcome; the caller remembers NewVersion for the rest of the run.
UpdateOutcome CheckForUpdate(const WebSettings& web, int mode, Reporter& reporter,
                             const OpenAddress& open,
                             const PageFetcher& fetch = DefaultPageFetcher());

}  // namespace phoneloc
