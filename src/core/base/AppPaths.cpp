#include "core/base/AppPaths.h"

#include "core/base/Os.h"

namespace phoneloc {

std::filesystem::path ExecutableDir() {
  const std::filesystem::path exe = os::ExecutablePath();
  if (exe.empty()) return std::filesystem::current_path();
  return exe.parent_path();
}

}  // namespace phoneloc
