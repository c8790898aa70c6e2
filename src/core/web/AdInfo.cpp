#include "core/web/AdInfo.h"

#include "core/base/AppFolders.h"
#include "core/base/AtomicFile.h"
#include "core/base/Text.h"

namespace phoneloc {

std::filesystem::path AdInfoPath(const std::filesystem::path& appDir) {
  return UserFolderOf(appDir, UserFolder::State) / kAdInfoFile;
}

std::string WithCrLfLines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16 + 2);
  for (std::string_view line : SplitLines(text)) {
    out += line;
    out += "\r\n";
  }
  return out;
}

void SaveAdInfo(const std::filesystem::path& appDir, std::string_view page) {
  WriteFileAtomic(MadeUserFolder(appDir, UserFolder::State) / kAdInfoFile, WithCrLfLines(page));
}

}  // namespace phoneloc
