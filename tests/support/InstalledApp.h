#pragma once
// An installed copy of the program inside a test's folder: the shipped
// database in DIR/share/phoneloc, and the user's XDG folders below DIR/home,
// both kept only while the object lives.
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/base/AppFolders.h"
#include "support/TestDb.h"

namespace phoneloc::test {

class InstalledApp {
 public:
  explicit InstalledApp(const std::filesystem::path& dir) : app_(dir / "share" / "phoneloc") {
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
      const char* was = std::getenv(name);
      saved_.emplace_back(name, was ? std::optional<std::string>(was) : std::nullopt);
      ::setenv(name, (dir / "home" / name).c_str(), 1);
    }
    std::filesystem::create_directories(app_);
    MakeTestDatabase(app_ / "Data.mdb", SampleRows(), "2026-11-01");
    KeepFolders(InstalledFolders(app_));
  }
  ~InstalledApp() {
    ForgetFolders(app_);
    for (const auto& [name, was] : saved_)
      if (was) ::setenv(name.c_str(), was->c_str(), 1);
      else ::unsetenv(name.c_str());
  }
  InstalledApp(const InstalledApp&) = delete;
  InstalledApp& operator=(const InstalledApp&) = delete;

  const std::filesystem::path& App() const { return app_; }
  AppFolders Folders() const { return FoldersOf(app_); }
  // Where the database the user imports goes, and is read from.
  std::filesystem::path OwnDatabase() const { return Folders().data / "Data.mdb"; }

 private:
  std::filesystem::path app_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace phoneloc::test
