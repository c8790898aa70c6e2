#include "ui/web/PromotionsBinder.h"

#include <QGroupBox>
#include <QTabWidget>
#include <QTimer>
#include <QWebEngineView>
#include <algorithm>

#include "ui/web/PromotionTicker.h"
#include "ui/web/WebViews.h"

namespace phoneloc::ui {
namespace {

// Captions from the web are shown as they are, without "&" marking a key.
QString PlainCaption(const std::string& caption) {
  return QString::fromStdString(caption).replace(QLatin1Char('&'), QLatin1String("&&"));
}

}  // namespace

void HidePromotions(const PromotionControls& c) {
  c.pages->setTabVisible(c.pages->indexOf(c.tab), false);
  c.pane->hide();
  c.popupTimer->stop();
  c.tickerTimer->stop();
}

void ShowPromotions(const PromotionControls& c, const phoneloc::Promotions& p) {
  if (p.tickerOn) {
    c.tickerTimer->setInterval(std::max(0, p.tickerInterval));
    if (p.tickerRunning && c.ticker) {
      c.ticker->SetEntries(p.tickerEntries);
      // An interval of 0 asks for a timer that never fires; a Qt timer of 0
      // would fire all the time.
      if (p.TickerFires()) c.tickerTimer->start();
    }
  }
  if (p.tab.visible) {
    const int index = c.pages->indexOf(c.tab);
    c.pages->setTabText(index, PlainCaption(p.tab.caption));
    Navigate(EnsureWebView(*c.tabView), p.tab.address);
    c.pages->setTabVisible(index, true);
  }
  if (p.pane.visible) {
    c.pane->setTitle(PlainCaption(p.pane.caption));
    c.pane->setFixedHeight(p.paneHeight);
    c.pane->show();
    Navigate(EnsureWebView(*c.paneView), p.pane.address);
  }
  if (p.popupEnabled) c.popupTimer->start();
}

}  // namespace phoneloc::ui
