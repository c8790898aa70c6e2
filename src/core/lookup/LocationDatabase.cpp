#include "lookup/LocationDatabase.h"

#include "frame/ErrorLog.h"
#include "lookup/LocationCache.h"
#include "lookup/LocationLoader.h"
#include "lookup/LookupNumber.h"

namespace phoneloc {

AppCore::AppCore(std::filesystem::path appDir, Reporter& reporter)
    : DatabasePath(appDir / kDatabaseFile), appDir_(std::move(appDir)), reporter_(&reporter) {}

AppCore::~AppCore() = default;

void AppCore::InitGlobalObjects() {
  DBConnection = std::make_unique<phoneloc::DBConnection>();
  LocationPkg = std::make_unique<DBPkg>(appDir_);
  DatePkg = std::make_unique<DBPkg>(appDir_);
  LocationPkg->AttachConnection(DBConnection.get());
  DatePkg->AttachConnection(DBConnection.get());
  AppParams = std::make_unique<Pkg>();
  SysParams = std::make_unique<Pkg>();
}

bool AppCore::LoadLocationDatabase() {
  DBConnection->Close();
  Locations.Close();
  try {
    DBConnection->Open(DatabasePath);
    LocationCache cache(DatabasePath);
    if (!UseCache || !cache.Load(Locations)) {
      // Both processors when the table allows it, else the plain query,
      // whose failure is logged.
      if (!LoadLocationsInParallel(DatabasePath, Locations)) {
        LocationTable::Builder builder(Locations);
        if (LocationPkg->ScanQuery("select * from T_L_MOBILEDB", DBErrorText, builder))
          builder.Finish();
        else
          Locations.Close();
      }
      if (UseCache && Locations.IsOpen()) cache.Save(Locations);
    }
  } catch (const std::exception&) {
    reporter_->ShowErrorBox(kDatabaseLoadFailed, "错误");
    return false;
  }
  return Locations.IsOpen();
}

void AppCore::ShowDatabaseDate(std::string& caption) {
  if (DatePkg->OpenQuery("select * from UPDATEDATE", DBErrorText)) {
    const ResultSet& r = DatePkg->Result();
    int col = r.FieldIndex("UPDATEDATE");
    if (r.RowCount() > 0 && col >= 0) {
      caption += kDateCaptionPrefix;
      caption += r.Value(0, static_cast<std::size_t>(col));
    }
  }
}

void AppCore::CloseDatabase() {
  if (DBConnection) DBConnection->Close();
}

NumberMatch AppCore::Lookup(std::string_view text) {
  if (!Locations.IsOpen()) {
    if (!closedLogged_) {
      closedLogged_ = true;
      LogQuietly("Lookup without an open location table: every number is reported as not found");
    }
    return {};
  }
  const NumberMatch m = phoneloc::LookupNumber(Locations, text);
  if (m.HasRow()) currentRow_ = m.index;
  return m;
}

bool AppCore::LookupNumber(std::string_view text, bool& isLandline) {
  const NumberMatch m = Lookup(text);
  isLandline = m.IsLandline();
  return m.HasRow();
}

void AppCore::LogQuietly(std::string_view message) noexcept {
  try {
    WriteErrorLog(appDir_, kErrorLogFile, message);
  } catch (...) {
  }
}

}  // namespace phoneloc
