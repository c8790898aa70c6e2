#pragma once
// The popup notice window's settings and its place on the screen, apart
// from the window itself.
#include <filesystem>
#include <string>

namespace phoneloc {

// The ZS_GGTP_ keys of ad_info.ini, read by the popup window when it is
// created; a missing file or key gives the default.
struct PopupSettings {
  std::string caption;  // ZS_GGTP_CAPTION
  std::string address;  // ZS_GGTP_WEB, empty unless an http or https address
  int width = 0;        // ZS_GGTP_WIDTH, outer width in pixels (never negative)
  int height = 0;       // ZS_GGTP_HEIGHT, outer height in pixels (never negative)
  bool border = true;   // ZS_GGTP_BORDER is 1; when false there is no title bar either
  bool closeBox = true;  // ZS_GGTP_CLOSE is 1
  bool closeOnNewWindow = false;  // ZS_GGTP_CLICK is 1
  bool operator==(const PopupSettings&) const = default;
};

PopupSettings ReadPopupSettings(const std::filesystem::path& appDir);

// Space left between the window and the top of the taskbar.
inline constexpr int kPopupTaskbarGap = 24;

struct PopupPlacement {
  int left = 0;
  int top = 0;
  bool operator==(const PopupPlacement&) const = default;
};

// The window's outer top-left corner: at the screen's right edge, its lower
// edge kPopupTaskbarGap pixels above a taskbar at the bottom.
PopupPlacement PlacePopup(int windowWidth, int windowHeight, int screenWidth, int screenHeight,
                          int taskbarHeight);

// Height of a taskbar at the bottom of a screen: the screen's bottom minus
// the bottom of its available area (both as top plus height, so Qt's
// QRect::bottom(), one less, must not be used); 0 when nothing is there.
int BottomTaskbarHeight(int screenTop, int screenHeight, int availableTop, int availableHeight);

}  // namespace phoneloc
