#include "ui/web/BackgroundFetch.h"

namespace phoneloc::ui {

BackgroundFetches::~BackgroundFetches() {
  abort_->store(true);
  for (std::thread& t : threads_)
    if (t.joinable()) t.join();
}

}  // namespace phoneloc::ui
