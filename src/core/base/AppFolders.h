#pragma once
// Where the program's files lie, decided once when it starts.
//
// Portable: the application folder can be written to, and everything lies
// there, beside the executable: the database, the skins, config.ini,
// ErrorLog.txt, ad_info.ini.
//
// Installed: the application folder is read-only to the user, or the
// executable lies in PREFIX/bin with its files in PREFIX/share/phoneloc (a
// package; then even root gets this mode, so that no run of the program
// writes into /usr). The files the program ships are read from the
// application folder; the user's own files go to the XDG base folders:
//   config.ini                    $XDG_CONFIG_HOME/phoneloc (~/.config)
//   ErrorLog.txt, ad_info.ini     $XDG_STATE_HOME/phoneloc  (~/.local/state)
//   an imported Data.mdb          $XDG_DATA_HOME/phoneloc   (~/.local/share)
//   a snapshot of the shipped     $XDG_CACHE_HOME/phoneloc  (~/.cache), only
//     database                    when the shipped one does not fit it
//
// Everything else takes the application folder as a parameter and asks here
// where a file of a kind lies, so tests keep running in temporary folders.
#include <filesystem>

namespace phoneloc {

enum class FolderMode { Portable, Installed };

enum class UserFolder { Config, State, Data, Cache };

struct AppFolders {
  FolderMode mode = FolderMode::Portable;
  // The shipped files: the database, its snapshot, skins, DevLocal.ini.
  std::filesystem::path app;
  // The user's files; all equal to app when portable.
  std::filesystem::path config;
  std::filesystem::path state;
  std::filesystem::path data;
  std::filesystem::path cache;

  const std::filesystem::path& Of(UserFolder kind) const;
};

// The folders of an installed copy of the application folder app, from the
// XDG_* variables (absolute values only) and HOME (else the password entry).
AppFolders InstalledFolders(const std::filesystem::path& app);

// The decision for an application folder: installed when it exists and the
// user may not write to it (access W_OK fails with EACCES, EPERM or EROFS:
// root passes unless the file system is read-only), portable otherwise.
AppFolders DecideFolders(const std::filesystem::path& app);

// The application folder of an executable in exeDir: PREFIX/share/phoneloc
// when exeDir is PREFIX/bin and that folder exists, else exeDir itself.
// Decides its folders and keeps the decision for the rest of the run.
std::filesystem::path StartApplication(const std::filesystem::path& exeDir);

// Keeps a decision: later questions about folders.app get these answers.
// Tests use it to run a folder as installed without giving up root.
void KeepFolders(const AppFolders& folders);
void ForgetFolders(const std::filesystem::path& app);

// The kept decision for app, or DecideFolders(app) when none was kept.
AppFolders FoldersOf(const std::filesystem::path& app);

// The folder for the user's files of a kind.
std::filesystem::path UserFolderOf(const std::filesystem::path& app, UserFolder kind);
// The same, created (mode 0700, as XDG asks) when missing. A failure is
// left to the write that follows, whose error names the file.
std::filesystem::path MadeUserFolder(const std::filesystem::path& app, UserFolder kind);
void MakeFolder(const std::filesystem::path& folder) noexcept;

}  // namespace phoneloc
