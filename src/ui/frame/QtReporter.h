#pragma once
// The core's message boxes shown as real Qt message boxes, owned by the
// window the user is working in.
#include "core/base/Reporter.h"

namespace phoneloc::ui {

class QtReporter : public phoneloc::Reporter {
 public:
  void ShowBox(phoneloc::BoxIcon icon, std::string_view text, std::string_view caption) override;
};

}  // namespace phoneloc::ui
