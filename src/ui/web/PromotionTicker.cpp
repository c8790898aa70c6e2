#include "ui/web/PromotionTicker.h"

#include "ui/web/LinkLabel.h"

namespace phoneloc::ui {

void PromotionTicker::SetEntries(std::vector<phoneloc::TickerEntry> entries) {
  ticker_ = phoneloc::Ticker(std::move(entries));
}

void PromotionTicker::Step() {
  if (const phoneloc::TickerEntry* e = ticker_.Step())
    SetLinkLabel(label_, QString::fromStdString(e->caption), QString::fromStdString(e->address));
}

}  // namespace phoneloc::ui
