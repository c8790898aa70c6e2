// The Debian package made by cpack: its dependencies are Debian's run-time
// packages, and unpacked into a folder of its own it answers a lookup for a
// user who may write to none of it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "InstallPaths.h"
#include "Installed.h"
#include "support/Confined.h"
#include "support/TempDir.h"

namespace phoneloc::test {
namespace {

namespace fs = std::filesystem;

bool OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / program;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

// The Depends field split at its commas, without blanks and versions.
std::vector<std::string> DependedPackages(const std::string& depends) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < depends.size()) {
    std::size_t end = depends.find(',', start);
    if (end == std::string::npos) end = depends.size();
    std::string item = depends.substr(start, end - start);
    item.erase(0, item.find_first_not_of(' '));
    item = item.substr(0, item.find_first_of(" (\n"));
    if (!item.empty()) names.push_back(item);
    start = end + 1;
  }
  return names;
}

TEST(PackageTest, TheDebianPackageDependsOnDebianPackagesAndRunsUnpackedReadOnly) {
  for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps"})
    if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed";
  TempDir dir;
  OpenToEveryone(dir.path());
  RunResult r = RunProgram(PHONELOC_CPACK_COMMAND, {"cpack", "--config", PHONELOC_BUILD_DIR "/CPackConfig.cmake", "-G",
                                                    "DEB", "-B", (dir / "package").string()});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  fs::path deb;
  for (const auto& e : fs::directory_iterator(dir / "package"))
    if (e.path().extension() == ".deb") deb = e.path();
  ASSERT_FALSE(deb.empty()) << r.out;

  r = RunProgram("/usr/bin/dpkg-deb", {"dpkg-deb", "--field", deb.string(), "Package", "Depends"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("Package: phoneloc\n"), std::string::npos) << r.out;
  const std::vector<std::string> depends = DependedPackages(r.out.substr(r.out.find("Depends:") + 8));
  // By the start of the name: Debian releases rename packages by their
  // library version (libcurl4, libcurl4t64).
  std::vector<std::string> needed = {"libc6", "libsqlite3-", "libcurl", "libzip", "libexpat", "libdeflate"};
  if (PHONELOC_WITH_WINDOW) needed.insert(needed.end(), {"libqt6widgets6", "libqt6webenginewidgets6", "libqt6svg6"});
  for (const std::string& p : needed)
    EXPECT_TRUE(std::any_of(depends.begin(), depends.end(), [&](const std::string& d) { return d.rfind(p, 0) == 0; }))
        << p << " missing from " << r.out;
  // Every dependency is a package Debian has: none names a file or a build tree.
  for (const std::string& p : depends) EXPECT_EQ(p.find('/'), std::string::npos) << p;

  const fs::path root = dir / "root";
  r = RunProgram("/usr/bin/dpkg-deb", {"dpkg-deb", "-x", deb.string(), root.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  MakeReadOnly(root);
  fs::create_directory(dir / "home");
  OpenToEveryone(dir / "home");
  const std::string before = Snapshot(root);
  const std::string result = RunConfined(Confinement::Unprivileged(), [&] {
    UserHome home(dir / "home");
    const RunResult lookup =
        RunProgram(root / "usr/bin/phoneloc-cli", {"phoneloc-cli", "lookup", "13800138000", "0519-88888888"});
    std::string out = std::to_string(lookup.code) + ":" + lookup.out + lookup.err;
    // The shipped snapshot fitted: the user's cache stays empty.
    if (fs::exists(home.Cache())) out += "a snapshot was written to the user's cache";
    return out;
  });
  EXPECT_EQ(result,
            "0:13800138000\t北京\t北京\t010\t100000\t中国移动\n0519-88888888\t江苏\t常州\t0519\t213000\t固话号码\n");
  EXPECT_EQ(Snapshot(root), before);
}

}  // namespace
}  // namespace phoneloc::test
