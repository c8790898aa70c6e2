#include "core/lookup/LocationDatabase.h"

#include "core/base/AppFolders.h"
#include "core/base/InputFile.h"
#include "core/lookup/LocationCache.h"
#include "core/lookup/LocationLoader.h"

namespace phoneloc {

namespace {

bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec);
}

std::string OwnDatabaseFailed(const std::filesystem::path& db, const std::exception& e) {
  std::string reason;
  if (const auto* input = dynamic_cast<const InputFileError*>(&e)) reason = input->Reason();
  // The system's own words (SQLite's, in English) went to the error log.
  else reason = std::string(kDatabaseDamaged) + "。";
  return std::string(kDatabaseLoadFailed) + "\r\n" + db.string() + "：" + reason + "\r\n" + kRemoveOwnDatabase;
}

}  // namespace

bool IsUsersOwnDatabase(const std::filesystem::path& db, const std::filesystem::path& appDir) {
  const AppFolders folders = FoldersOf(appDir);
  return folders.mode == FolderMode::Installed && db.filename() == kDatabaseFile &&
         SameFolder(db.parent_path(), folders.data);
}

std::filesystem::path DatabaseIn(const std::filesystem::path& appDir) {
  const AppFolders folders = FoldersOf(appDir);
  if (folders.mode == FolderMode::Installed) {
    std::filesystem::path own = folders.data / kDatabaseFile;
    std::error_code ec;
    if (std::filesystem::exists(own, ec)) return own;
  }
  return appDir / kDatabaseFile;
}

std::filesystem::path ImportTargetIn(const std::filesystem::path& appDir) {
  return MadeUserFolder(appDir, UserFolder::Data) / kDatabaseFile;
}

bool AppCore::LoadLocationDatabase() {
  // The table in use stays whole for the results that hold it; lookups
  // move to the new one when it is read.
  auto fresh = std::make_shared<LocationTable>();
  const bool open = ReadLocations(*fresh);
  SetLocations(std::move(fresh));
  return open;
}

bool AppCore::ReadLocations(LocationTable& Locations) {
  dbConnection_->Close();
  lastLoadWay_ = LoadWay::Failed;
  try {
    // A snapshot of the table beside the database makes the next start
    // faster (see LocationCache).
    LocationCache cache(databasePath_);
    if (const AppFolders folders = FoldersOf(appDir_);
        folders.mode == FolderMode::Installed && SameFolder(databasePath_.parent_path(), folders.app))
      cache.UseSpare(folders.cache / (std::string(kDatabaseFile) + ".cache"));
    LoadSteps steps;
    // The plain query goes through the location holder, which logs its
    // failure, on whichever connection the loading gives it.
    steps.scan = [this](DBConnection& connection, LocationTable& table) {
      struct Reattach {
        DBPkg& pkg;
        phoneloc::DBConnection* back;
        ~Reattach() { pkg.AttachConnection(back); }
      } reattach{*locationPkg_, dbConnection_.get()};
      locationPkg_->AttachConnection(&connection);
      LocationTable::Builder builder(table);
      if (locationPkg_->ScanQuery("select * from T_L_MOBILEDB", dbErrorText_, builder)) builder.Finish();
      else table.Close();
    };
    steps.beforeSnapshotSave = beforeSnapshotSave_;
    steps.log = [this](const std::string& message) { LogQuietly(message); };
    lastLoadWay_ = LoadLocations(databasePath_, *dbConnection_, cache, loadRoute_, steps, Locations);
  } catch (const std::exception& e) {
    dbErrorText_ = e.what();
    if (!IsUsersOwnDatabase(databasePath_, appDir_)) {
      reporter_->ShowErrorBox(kDatabaseLoadFailed, "错误");
      return false;
    }
    // The user made this file and can undo it; the shipped data is still
    // there to fall back to.
    LogQuietly(dbErrorText_);
    reporter_->ShowErrorBox(OwnDatabaseFailed(databasePath_, e), "错误");
    return false;
  }
  return Locations.IsOpen();
}

void AppCore::ShowDatabaseDate(std::string& caption) {
  if (datePkg_->OpenQuery("select * from UPDATEDATE", dbErrorText_)) {
    const ResultSet& r = datePkg_->Result();
    int col = r.FieldIndex("UPDATEDATE");
    if (r.RowCount() > 0 && col >= 0) {
      caption += kDateCaptionPrefix;
      caption += r.Value(0, static_cast<std::size_t>(col));
    }
  }
}

}  // namespace phoneloc
