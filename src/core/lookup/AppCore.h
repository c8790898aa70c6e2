#pragma once
// The objects shared by the whole program (database connection, query
// holders, parameter stores, the location table) and the start-up that fills
// them, the same for the window, the command line and the tests. A loaded
// location table never changes: a reload makes a new one, and results
// looked up earlier keep the one they were looked up with.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/base/ErrorLog.h"
#include "core/base/Pkg.h"
#include "core/base/Reporter.h"
#include "core/lookup/DBPkg.h"
#include "core/lookup/LocationLoader.h"
#include "core/lookup/LocationTable.h"
#include "core/lookup/NumberMatch.h"

namespace phoneloc {

inline constexpr char kDatabaseFile[] = "Data.mdb";

// The database the program reads: in an installed copy the one the user
// imported, when there is one; else Data.mdb in the application folder.
std::filesystem::path DatabaseIn(const std::filesystem::path& appDir);
// Where a database the user imports goes: over Data.mdb in the application
// folder, or into the user's data folder (made when missing) when installed.
std::filesystem::path ImportTargetIn(const std::filesystem::path& appDir);

class AppCore {
 public:
  AppCore(std::filesystem::path appDir, Reporter& reporter);
  ~AppCore();
  AppCore(const AppCore&) = delete;
  AppCore& operator=(const AppCore&) = delete;

  // The start-up: InitGlobalObjects, LoadConfig, then beforeLoad (where the
  // window applies its skin and the command line reads its lookup
  // settings), then LoadLocationDatabase. Set the database path and the reporter
  // first. True when the location table is open.
  bool Start(const std::function<void()>& beforeLoad = {});

  // Creates the connection, the two query holders attached to it, and the
  // two parameter stores, in that order.
  void InitGlobalObjects();
  // Opens the database and reads the whole location table into a new
  // table, which answers the lookups from then on. A failed open shows the
  // error box; a failed SELECT is only logged. True when the location table
  // is open. (LocationDatabase.cpp)
  bool LoadLocationDatabase();
  // Appends the date suffix to caption when the UPDATEDATE table has a row.
  // (LocationDatabase.cpp)
  void ShowDatabaseDate(std::string& caption);
  // Closes the connection (the main window's close step).
  void CloseDatabase();

  // Looks a number up; a location row found becomes the current row, which
  // otherwise stays where it was. On a closed table nothing is found and
  // the reason is logged once.
  NumberMatch Lookup(std::string_view text);
  // The same, true only when a location row was found.
  bool LookupNumber(std::string_view text, bool& isLandline);
  std::int32_t CurrentRow() const { return currentRow_; }
  std::string_view CurrentField(LocField f) const { return locations_->Field(currentRow_, f); }

  // The table that answers lookups now (closed before a load). A result
  // holds on to the one it was looked up with.
  const LocationTable& Locations() const { return *locations_; }
  const std::shared_ptr<const LocationTable>& SharedLocations() const { return locations_; }
  // Answers the following lookups from this table (null: a closed one).
  void SetLocations(std::shared_ptr<const LocationTable> table);

  const std::filesystem::path& AppDir() const { return appDir_; }
  Reporter& Reports() { return *reporter_; }
  void SetReporter(Reporter& r) { reporter_ = &r; }
  // Logs a message to ErrorLog.txt; a failure of the log itself is swallowed.
  void LogQuietly(std::string_view message) noexcept { LogAndContinue(appDir_, message); }

  // The database file; DatabaseIn(appDir) unless changed.
  const std::filesystem::path& DatabasePath() const { return databasePath_; }
  void SetDatabasePath(std::filesystem::path path) { databasePath_ = std::move(path); }
  // Runs after the location table was read from the database and before
  // its snapshot is written (tests replace the database there).
  void SetBeforeSnapshotSave(std::function<void()> step) { beforeSnapshotSave_ = std::move(step); }
  // Narrows the ways the next loads may take (LocationLoader.h), for tests.
  void SetLoadRoute(const LoadRoute& route) { loadRoute_ = route; }
  // The way the last load took.
  LoadWay LastLoadWay() const { return lastLoadWay_; }
  // Why the last query or load failed, for the log and the command line.
  const std::string& DBErrorText() const { return dbErrorText_; }

  // The shared objects InitGlobalObjects made; use them only once it ran.
  bool HasSharedObjects() const { return appParams_ && sysParams_; }
  // The lookup switches and the system values (skin, modal result).
  Pkg& AppParams() { return *appParams_; }
  const Pkg& AppParams() const { return *appParams_; }
  Pkg& SysParams() { return *sysParams_; }

 private:
  // Fills a fresh table for LoadLocationDatabase.
  bool ReadLocations(LocationTable& Locations);

  std::filesystem::path appDir_;
  Reporter* reporter_;
  std::filesystem::path databasePath_;
  std::function<void()> beforeSnapshotSave_;
  LoadRoute loadRoute_;
  LoadWay lastLoadWay_ = LoadWay::Failed;
  std::unique_ptr<phoneloc::DBConnection> dbConnection_;
  std::unique_ptr<DBPkg> locationPkg_;
  std::unique_ptr<DBPkg> datePkg_;
  std::unique_ptr<Pkg> appParams_;
  std::unique_ptr<Pkg> sysParams_;
  std::string dbErrorText_;
  std::shared_ptr<const LocationTable> locations_ = std::make_shared<const LocationTable>();
  std::int32_t currentRow_ = -1;
  bool closedLogged_ = false;
};

}  // namespace phoneloc
