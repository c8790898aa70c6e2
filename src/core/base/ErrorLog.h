#pragma once
// The maintainer's log: one line per message, appended to a file in the
// application folder (the user's state folder when installed: see
// AppFolders): date, TAB, time, TAB, message, CR LF.
#include <filesystem>
#include <string_view>

namespace phoneloc {

inline constexpr char kErrorLogFile[] = "ErrorLog.txt";

// Appends the message unless it is blank after trimming (then the file is
// neither created nor opened). The date is written in the short date format
// and the time in the long time format of the current locale (LC_TIME).
// Throws std::system_error when the file cannot be opened or written; the
// file is closed on every path.
void WriteErrorLog(const std::filesystem::path& appDir, std::string_view fileName,
                   std::string_view message);

// Log and go on: appends the message to ErrorLog.txt in appDir as
// WriteErrorLog does, and a log that cannot be written is ignored, for the
// places that note a problem the user need not see and carry on.
void LogAndContinue(const std::filesystem::path& appDir, std::string_view message) noexcept;

}  // namespace phoneloc
