#pragma once
// The fixed links of the main window: the service button, the menu of the
// maker's other products (also in the hidden toolbar group), the chat
// picture and the link label's first address. Each is enabled only while
// config.ini gives it an address.
#include <QString>
#include <filesystem>

#include "core/web/WebSettings.h"

class QLabel;
class QMenu;
class QWidget;

namespace phoneloc::ui {

class RibbonGroup;

// Adds the product links to the drop-down menu (actions named btnIP,
// btnSFZXC, btnCK, btnSMS, btnHY, btnCRM, btnJXC) and the hidden group's
// buttons for btnIP, btnSFZXC, btnCK, btnHY and btnCRM (named with the
// prefix "bar3_"), which share the menu's actions.
void AddProductLinks(QMenu* menu, RibbonGroup* hiddenGroup, const std::filesystem::path& appDir);

// Enables btnDaiCha, the product links and img9 as the settings give them
// addresses, and gives the link label its first caption and address.
void EnableWebLinks(QWidget* window, const phoneloc::WebSettings& web);

// Opens the link's address as config.ini gives it now (nothing when none).
void OpenWebLink(const std::filesystem::path& appDir, phoneloc::WebLink link);

}  // namespace phoneloc::ui
