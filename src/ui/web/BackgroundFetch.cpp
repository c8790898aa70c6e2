#include "ui/web/BackgroundFetch.h"

namespace phoneloc::ui {

BackgroundFetches::~BackgroundFetches() {
  // The fetches give up; the group then waits for their threads.
  abort_->store(true);
}

}  // namespace phoneloc::ui
