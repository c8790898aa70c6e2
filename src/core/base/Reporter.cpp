#include "core/base/Reporter.h"

namespace phoneloc {

void RecordingReporter::ShowBox(BoxIcon icon, std::string_view text, std::string_view caption) {
  boxes.push_back({icon, std::string(text), std::string(caption)});
}

}  // namespace phoneloc
