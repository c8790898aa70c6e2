#include "core/base/AppFolders.h"

#include "core/base/Os.h"

#include <cerrno>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>

namespace phoneloc {
namespace {

constexpr char kProgramName[] = "phoneloc";

std::filesystem::path Key(const std::filesystem::path& app) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(app, ec);
  if (ec) p = app;
  p = p.lexically_normal();
  if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
  return p;
}

// A relative value is invalid by the XDG rules and is ignored.
std::filesystem::path XdgFolder(os::UserFolder which, const char* underHome) {
  std::filesystem::path base = os::UserFolderPath(which);
  if (base.empty()) base = std::filesystem::path("/") / underHome;
  return base / kProgramName;
}

struct Kept {
  std::mutex lock;
  std::map<std::filesystem::path, AppFolders> folders;
};

Kept& KeptFolders() {
  static Kept k;
  return k;
}

}  // namespace

const std::filesystem::path& AppFolders::Of(UserFolder kind) const {
  switch (kind) {
    case UserFolder::Config: return config;
    case UserFolder::State: return state;
    case UserFolder::Data: return data;
    case UserFolder::Cache: return cache;
  }
  return app;
}

AppFolders InstalledFolders(const std::filesystem::path& app) {
  AppFolders f;
  f.mode = FolderMode::Installed;
  f.app = Key(app);
  f.config = XdgFolder(os::UserFolder::Config, ".config");
  f.state = XdgFolder(os::UserFolder::State, ".local/state");
  f.data = XdgFolder(os::UserFolder::Data, ".local/share");
  f.cache = XdgFolder(os::UserFolder::Cache, ".cache");
  return f;
}

AppFolders DecideFolders(const std::filesystem::path& app) {
  // Only a folder that is there and refuses writing makes an installed
  // copy; a missing one stays portable, and the first write says so.
  if (os::RefusesWriting(app)) return InstalledFolders(app);
  AppFolders f;
  f.app = f.config = f.state = f.data = f.cache = Key(app);
  return f;
}

std::filesystem::path StartApplication(const std::filesystem::path& exeDir) {
  const std::filesystem::path bin = Key(exeDir);
  if (bin.filename() == "bin") {
    const std::filesystem::path shared = bin.parent_path() / "share" / kProgramName;
    std::error_code ec;
    if (std::filesystem::is_directory(shared, ec)) {
      KeepFolders(InstalledFolders(shared));
      return Key(shared);
    }
  }
  KeepFolders(DecideFolders(bin));
  return bin;
}

void KeepFolders(const AppFolders& folders) {
  Kept& k = KeptFolders();
  std::lock_guard guard(k.lock);
  k.folders[Key(folders.app)] = folders;
}

void ForgetFolders(const std::filesystem::path& app) {
  Kept& k = KeptFolders();
  std::lock_guard guard(k.lock);
  k.folders.erase(Key(app));
}

AppFolders FoldersOf(const std::filesystem::path& app) {
  {
    Kept& k = KeptFolders();
    std::lock_guard guard(k.lock);
    if (auto it = k.folders.find(Key(app)); it != k.folders.end()) return it->second;
  }
  return DecideFolders(app);
}

std::filesystem::path UserFolderOf(const std::filesystem::path& app, UserFolder kind) {
  const AppFolders f = FoldersOf(app);
  // A portable folder is used as the caller named it.
  return f.mode == FolderMode::Portable ? app : f.Of(kind);
}

void MakeFolder(const std::filesystem::path& folder) noexcept {
  try {
    std::error_code ec;
    if (folder.empty() || std::filesystem::is_directory(folder, ec)) return;
    if (folder.has_parent_path() && folder.parent_path() != folder) MakeFolder(folder.parent_path());
    os::MakePrivateFolder(folder);
  } catch (...) {
  }
}

std::filesystem::path MadeUserFolder(const std::filesystem::path& app, UserFolder kind) {
  const AppFolders f = FoldersOf(app);
  if (f.mode == FolderMode::Portable) return app;
  MakeFolder(f.Of(kind));
  return f.Of(kind);
}

}  // namespace phoneloc
