#pragma once
// Running a piece of a test where the file system says no. The tests run as
// root here and in CI, and root reads and writes every file whatever its
// mode; so a check of an unreadable file or a read-only folder runs in a
// child process that has given up root for the unprivileged user "nobody".
// A full disk is a file size limit (RLIMIT_FSIZE) on the child: a write past
// it fails with EFBIG, as one on a full disk fails with ENOSPC.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace phoneloc::test {

struct Confinement {
  // Give up root (when the process has it) before running.
  bool unprivileged = false;
  // Files cannot grow past this many bytes.
  std::optional<std::uint64_t> maxFileBytes;

  static Confinement Unprivileged() {
    Confinement c;
    c.unprivileged = true;
    return c;
  }
  static Confinement FullDisk(std::uint64_t maxFileBytes) {
    Confinement c;
    c.maxFileBytes = maxFileBytes;
    return c;
  }
};

// Runs fn in a child process under the confinement and returns what fn
// returned, or a text starting with "child:" when the child could not be
// confined or did not end normally. fn must not use the gtest assertions
// (they would fail in the child only); it reports through its result.
std::string RunConfined(const Confinement& how, const std::function<std::string()>& fn);

// Lets the unprivileged user into the folder: 0777, like /tmp (a TempDir is
// made 0700).
void OpenToEveryone(const std::filesystem::path& folder);

// Every file and folder below root with its size and content (files over
// 1 MiB by size and time of change), one line each, for comparing a folder
// before and after.
std::string Snapshot(const std::filesystem::path& root);

}  // namespace phoneloc::test
