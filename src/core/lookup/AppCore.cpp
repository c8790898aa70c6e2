/*
 * Owns the program-wide objects and runs the start-up in a fixed order: InitGlobalObjects must
 * come before LoadConfig, which fills sysParams_. Lookups go to the current location table, which
 * SetLocations replaces whole.
 */
#include "core/lookup/AppCore.h"

#include "core/base/Config.h"
#include "core/lookup/LocationDatabase.h"
#include "core/lookup/LookupNumber.h"

namespace phoneloc {

AppCore::AppCore(std::filesystem::path appDir, Reporter& reporter)
    : appDir_(std::move(appDir)), reporter_(&reporter), databasePath_(DatabaseIn(appDir_)) {}

AppCore::~AppCore() = default;

void AppCore::InitGlobalObjects() {
  dbConnection_ = std::make_unique<phoneloc::DBConnection>();
  locationPkg_ = std::make_unique<DBPkg>(appDir_);
  datePkg_ = std::make_unique<DBPkg>(appDir_);
  // Both holders use the one connection. It is declared before them, so it is destroyed after
  // them.
  locationPkg_->AttachConnection(dbConnection_.get());
  datePkg_->AttachConnection(dbConnection_.get());
  appParams_ = std::make_unique<Pkg>();
  sysParams_ = std::make_unique<Pkg>();
}

bool AppCore::Start(const std::function<void()>& beforeLoad) {
  InitGlobalObjects();
  LoadConfig(appDir_, *sysParams_);
  if (beforeLoad) beforeLoad();
  return LoadLocationDatabase();
}

void AppCore::CloseDatabase() {
  if (dbConnection_) dbConnection_->Close();
}

void AppCore::SetLocations(std::shared_ptr<const LocationTable> table) {
  // A null table becomes an empty closed one, so locations_ is never null and Locations and
  // CurrentField can dereference it.
  locations_ = table ? std::move(table) : std::make_shared<const LocationTable>();
  // The row belonged to the table before.
  currentRow_ = -1;
}

NumberMatch AppCore::Lookup(std::string_view text) {
  if (!locations_->IsOpen()) {
    if (!closedLogged_) {
      closedLogged_ = true;
      // Logged once for the life of this AppCore, not once per number.
      LogQuietly("Lookup without an open location table: every number is reported as not found");
    }
    return {};
  }
  const NumberMatch m = phoneloc::LookupNumber(*locations_, text);
  // A miss leaves currentRow_ unchanged.
  if (m.HasRow()) currentRow_ = m.index;
  return m;
}

bool AppCore::LookupNumber(std::string_view text, bool& isLandline) {
  const NumberMatch m = Lookup(text);
  isLandline = m.IsLandline();
  return m.HasRow();
}

}  // namespace phoneloc
