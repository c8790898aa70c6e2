#pragma once
// The rotating link in the status bar: each step shows the next entry of
// the ticker page in the link label.
#include <vector>

#include "core/web/Ticker.h"

class QLabel;

namespace phoneloc::ui {

class PromotionTicker {
 public:
  explicit PromotionTicker(QLabel* label) : label_(label) {}

  void SetEntries(std::vector<phoneloc::TickerEntry> entries);
  void Clear() { ticker_ = phoneloc::Ticker(); }
  // One step of tmrTG; an empty list leaves the label as it is.
  void Step();
  int Index() const { return ticker_.Index(); }
  std::size_t Count() const { return ticker_.Entries().size(); }

 private:
  QLabel* label_;
  phoneloc::Ticker ticker_;
};

}  // namespace phoneloc::ui
