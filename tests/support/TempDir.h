#pragma once
// A fresh folder under the system's temporary folder, removed at the end.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace phoneloc::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / std::string(name); }

 private:
  std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& p, std::string_view bytes);
std::string ReadFile(const std::filesystem::path& p);
// Every name in the folder, hidden ones included, sorted.
std::vector<std::string> Entries(const std::filesystem::path& dir);

}  // namespace phoneloc::test
