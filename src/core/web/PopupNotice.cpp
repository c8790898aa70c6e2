#include "core/web/PopupNotice.h"

#include <algorithm>

#include "core/base/IniFile.h"
#include "core/web/AdInfo.h"
#include "core/web/VersionNumber.h"
#include "core/web/WebAddress.h"

namespace phoneloc {

PopupSettings ReadPopupSettings(const std::filesystem::path& appDir) {
  IniFile ini(AdInfoPath(appDir));
  const std::string section = VersionSection();
  PopupSettings s;
  s.caption = ini.ReadString(section, "ZS_GGTP_CAPTION", "");
  std::string web = ini.ReadString(section, "ZS_GGTP_WEB", "");
  if (IsWebAddress(web)) s.address = web;
  s.width = std::max(0, ini.ReadInteger(section, "ZS_GGTP_WIDTH", 0));
  s.height = std::max(0, ini.ReadInteger(section, "ZS_GGTP_HEIGHT", 0));
  s.border = ini.ReadInteger(section, "ZS_GGTP_BORDER", 1) == 1;
  s.closeBox = ini.ReadInteger(section, "ZS_GGTP_CLOSE", 1) == 1;
  s.closeOnNewWindow = ini.ReadInteger(section, "ZS_GGTP_CLICK", 0) == 1;
  return s;
}

PopupPlacement PlacePopup(int windowWidth, int windowHeight, int screenWidth, int screenHeight,
                          int taskbarHeight) {
  return {screenWidth - windowWidth, screenHeight - windowHeight - taskbarHeight - kPopupTaskbarGap};
}

int BottomTaskbarHeight(int screenTop, int screenHeight, int availableTop, int availableHeight) {
  return std::max(0, (screenTop + screenHeight) - (availableTop + availableHeight));
}

}  // namespace phoneloc
