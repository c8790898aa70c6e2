#pragma once
// What the install tests share: the build installed into a temporary
// prefix, a home folder of their own for the XDG folders, and running the
// installed programs.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace phoneloc::test {

// Installs the build into prefix with cmake --install; empty when done, else
// what cmake said.
std::string InstallInto(const std::filesystem::path& prefix);

// HOME set to home and the XDG_* variables unset (so the defaults below HOME
// apply) while it lives; the earlier values come back afterwards.
class UserHome {
 public:
  explicit UserHome(std::filesystem::path home);
  ~UserHome();
  UserHome(const UserHome&) = delete;
  UserHome& operator=(const UserHome&) = delete;
  std::filesystem::path Config() const { return home_ / ".config/phoneloc"; }
  std::filesystem::path State() const { return home_ / ".local/state/phoneloc"; }
  std::filesystem::path Data() const { return home_ / ".local/share/phoneloc"; }
  std::filesystem::path Cache() const { return home_ / ".cache/phoneloc"; }

 private:
  std::filesystem::path home_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

struct RunResult {
  int code = -1;  // exit code; -1 when the program did not exit normally
  std::string out, err;
};
// Runs program (with this process's environment) and waits for it.
RunResult RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args);

// The regular files and links below root, as paths relative to it, sorted.
std::vector<std::string> FilesBelow(const std::filesystem::path& root);

// Takes the write permission from every file and folder below root, root
// included.
void MakeReadOnly(const std::filesystem::path& root);

}  // namespace phoneloc::test
