#include "Installed.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>

#include "InstallPaths.h"
#include "support/Spawn.h"

namespace phoneloc::test {

std::string InstallInto(const std::filesystem::path& prefix) {
  const RunResult r =
      RunProgram(PHONELOC_CMAKE_COMMAND, {"cmake", "--install", PHONELOC_BUILD_DIR, "--prefix", prefix.string()});
  return r.code == 0 ? std::string() : "cmake --install failed: " + r.out + r.err;
}

UserHome::UserHome(std::filesystem::path home) : home_(std::move(home)) {
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
    const char* v = std::getenv(name);
    saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    ::unsetenv(name);
  }
  ::setenv("HOME", home_.c_str(), 1);
}

UserHome::~UserHome() {
  for (const auto& [name, value] : saved_) {
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
}

RunResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args) {
  const Child c = Spawn(program.string(), args);
  RunResult r;
  r.out = ReadToEnd(c.out);
  r.err = ReadToEnd(c.err);
  const int status = WaitFor(c.pid);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::vector<std::string> FilesBelow(const std::filesystem::path& root) {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (!e.is_directory() || e.is_symlink()) files.push_back(std::filesystem::relative(e.path(), root).string());
  std::sort(files.begin(), files.end());
  return files;
}

void MakeReadOnly(const std::filesystem::path& root) {
  using std::filesystem::perm_options;
  using std::filesystem::perms;
  constexpr perms kWrite = perms::owner_write | perms::group_write | perms::others_write;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (!e.is_symlink()) std::filesystem::permissions(e.path(), kWrite, perm_options::remove);
  std::filesystem::permissions(root, kWrite, perm_options::remove);
}

}  // namespace phoneloc::test
