#pragma once
// What the promotion settings switch on in the main window: the tab with
// its browser, the pane under the grid, the ticker and the popup's timer.
#include "core/web/Promotions.h"

class QGroupBox;
class QTabWidget;
class QTimer;
class QWidget;

namespace phoneloc::ui {

class PromotionTicker;

struct PromotionControls {
  QTabWidget* pages = nullptr;   // pgc2
  QWidget* tab = nullptr;        // tabZYYQ
  QWidget** tabView = nullptr;   // wbZYYQ: a placeholder until the tab is switched on
  QGroupBox* pane = nullptr;     // grpDBWY
  QWidget** paneView = nullptr;  // wbDBWY: likewise
  QTimer* tickerTimer = nullptr;  // tmrTG
  QTimer* popupTimer = nullptr;   // tmrPopup
  PromotionTicker* ticker = nullptr;
};

// Before loading: tab and pane hidden, both timers off.
void HidePromotions(const PromotionControls& c);

// Shows what the settings switched on. The browsers are made here, so a run
// without promotions never starts the browser engine.
void ShowPromotions(const PromotionControls& c, const phoneloc::Promotions& p);

}  // namespace phoneloc::ui
