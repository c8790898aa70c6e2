#pragma once
// Errors that escape an event handler end that handler only: they are
// written to the error log and nothing is shown. Not even a failing log may
// end the program.
#include <exception>
#include <filesystem>
#include <string_view>
#include <utility>

namespace phoneloc::ui {

// The folder whose ErrorLog.txt receives the errors of event handlers.
void SetErrorLogFolder(const std::filesystem::path& appDir);
std::filesystem::path ErrorLogFolder();

// Writes one line to the error log; swallows every failure of the log.
void LogHandlerError(std::string_view message) noexcept;

// Logs the exception currently being handled.
void LogCurrentException() noexcept;

// Runs an event handler's body; whatever it throws is logged.
template <class F>
bool Guarded(F&& body) noexcept {
  try {
    std::forward<F>(body)();
    return true;
  } catch (...) {
    LogCurrentException();
    return false;
  }
}

}  // namespace phoneloc::ui
