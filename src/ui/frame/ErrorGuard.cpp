#include "ui/frame/ErrorGuard.h"

#include <mutex>
#include <string>

#include "core/base/ErrorLog.h"

namespace phoneloc::ui {
namespace {

std::mutex& FolderLock() {
  static std::mutex m;
  return m;
}

std::filesystem::path& Folder() {
  static std::filesystem::path p;
  return p;
}

}  // namespace

void SetErrorLogFolder(const std::filesystem::path& appDir) {
  std::lock_guard lock(FolderLock());
  Folder() = appDir;
}

std::filesystem::path ErrorLogFolder() {
  std::lock_guard lock(FolderLock());
  return Folder();
}

void LogHandlerError(std::string_view message) noexcept {
  try {
    std::filesystem::path dir = ErrorLogFolder();
    if (!dir.empty()) LogAndContinue(dir, message);
  } catch (...) {
    // Not even the folder's name could be copied: nowhere left to report.
  }
}

void LogCurrentException() noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    LogHandlerError(e.what());
  } catch (...) {
    LogHandlerError("Unknown error");
  }
}

}  // namespace phoneloc::ui
