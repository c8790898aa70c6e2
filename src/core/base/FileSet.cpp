#include "core/base/FileSet.h"

#include <cerrno>
#include <set>
#include <string>

#include "core/base/AtomicFile.h"
#include "core/base/Os.h"

namespace phoneloc {
namespace fs = std::filesystem;

namespace {

fs::path FolderOf(const fs::path& file) {
  fs::path folder = file.parent_path();
  return folder.empty() ? fs::path(".") : folder;
}

// A name beside file that nothing has at the moment, for keeping the file
// aside: made unique by the system, then freed for the link.
fs::path FreeNameBeside(const fs::path& file) {
  std::string pattern = (FolderOf(file) / ".phoneloc-keep-XXXXXX").string();
  const os::Fd fd = os::CreateUnique(pattern);
  if (fd < 0) return {};
  os::Close(fd);
  os::Remove(pattern);
  return pattern;
}

// A file of the set in its new place, and how to undo that.
struct Placed {
  fs::path target;
  fs::path kept;  // the file it replaced, or empty for a new name
  RemovedOnSignal undo;
  void Undo() const {
    if (kept.empty()) {
      os::Remove(target);
      return;
    }
    os::Rename(kept, target);
    os::Remove(kept);  // a second link to a file the rename did not move
  }
};

}  // namespace

struct FileSetWriter::Temporary {
  explicit Temporary(const fs::path& p) : path(p), removed(p) {}
  fs::path path;
  RemovedOnSignal removed;
};

FileSetError::FileSetError(std::size_t index, fs::path target, int err)
    : std::system_error(err, std::generic_category(), "Cannot replace " + target.string()),
      index_(index),
      target_(std::move(target)) {}

FileSetWriter::FileSetWriter(const std::vector<fs::path>& names) {
  targets_.reserve(names.size());
  for (const fs::path& n : names) targets_.push_back(ResolveWriteTarget(n));
  temps_.resize(targets_.size());
}

FileSetWriter::~FileSetWriter() {
  if (committed_) return;
  for (const auto& t : temps_)
    if (t) os::Remove(t->path);
}

const fs::path& FileSetWriter::MakeTemporary(std::size_t i) {
  std::string pattern = (FolderOf(targets_[i]) / ".phoneloc-split-XXXXXX").string();
  os::Fd fd;
  {
    os::TerminationSignalsHeld held;
    fd = os::CreateUnique(pattern);
    if (fd < 0)
      throw std::system_error(errno, std::generic_category(), "Cannot create a file beside " + targets_[i].string());
    if (temps_[i]) os::Remove(temps_[i]->path);
    temps_[i] = std::make_unique<Temporary>(pattern);
  }
  os::FileInfo info;
  os::SetPermissions(fd, os::Stat(targets_[i], info) ? info.permissions : 0644);
  if (!os::Close(fd)) throw std::system_error(errno, std::generic_category(), "Cannot write " + pattern);
  return temps_[i]->path;
}

void FileSetWriter::Commit() {
  for (const auto& t : temps_)
    if (!t) throw std::system_error(EINVAL, std::generic_category(), "A file of the set was not written");
  std::vector<Placed> placed;
  placed.reserve(targets_.size());
  {
    os::TerminationSignalsHeld held;
    auto fail = [&](std::size_t i, int err) {
      for (auto p = placed.rbegin(); p != placed.rend(); ++p) p->Undo();
      throw FileSetError(i, targets_[i], err);
    };
    for (std::size_t i = 0; i < targets_.size(); ++i) {
      const fs::path& target = targets_[i];
      os::FileInfo info;
      if (!os::LinkStat(target, info)) {
        // A new name, which a signal takes away again.
        Placed p{target, {}, RemovedOnSignal(target)};
        if (!os::Rename(temps_[i]->path, target)) fail(i, errno);
        placed.push_back(std::move(p));
        continue;
      }
      // Something else may have taken the name while the set was written.
      if (info.kind != os::FileKind::Regular) fail(i, info.kind == os::FileKind::Directory ? EISDIR : EEXIST);
      // Kept under a second name, so that the name never goes missing; where
      // the file system has no second names, moved aside. In a folder like
      // /tmp a second name of another user's file could not be removed
      // again: there only the move aside, which fails at once if the file
      // may not be replaced.
      const fs::path kept = FreeNameBeside(target);
      if (kept.empty()) fail(i, errno);
      os::FileInfo folder;
      const bool sticky = os::Stat(FolderOf(target), folder) && (folder.permissions & os::kStickyBit) != 0;
      const bool mayLink = !sticky || os::IsMine(info) || os::IsMine(folder) || os::IsAdministrator();
      Placed p{target, kept, RemovedOnSignal(kept, target)};
      if (!(mayLink && os::Link(target, kept)) && !os::Rename(target, kept)) fail(i, errno);
      if (!os::Rename(temps_[i]->path, target)) {
        const int err = errno;
        p.Undo();
        fail(i, err);
      }
      placed.push_back(std::move(p));
    }
    for (const Placed& p : placed)
      if (!p.kept.empty()) os::Remove(p.kept);
    committed_ = true;
    placed.clear();
  }
  // The renames reach the disk with the folders' entries.
  std::set<fs::path> folders;
  for (const fs::path& t : targets_) folders.insert(FolderOf(t));
  for (const fs::path& f : folders) os::SyncFolder(f);
}

}  // namespace phoneloc
