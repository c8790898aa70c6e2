#include "core/base/Config.h"

#include <cstdint>

#include "core/base/AppFolders.h"
#include "core/base/Text.h"

namespace phoneloc {
namespace {

constexpr std::int32_t kAbsent = INT32_MIN;

const char* WebKeyName(WebKey key) {
  switch (key) {
    case WebKey::Site: return "Site";
    case WebKey::IdCardSite: return "IdCardSite";
    case WebKey::WarehouseSite: return "WarehouseSite";
    case WebKey::SmsSite: return "SmsSite";
    case WebKey::MemberSite: return "MemberSite";
    case WebKey::CrmSite: return "CrmSite";
    case WebKey::InventorySite: return "InventorySite";
    case WebKey::ChatPage: return "ChatPage";
  }
  return "";
}

}  // namespace

std::filesystem::path ConfigPath(const std::filesystem::path& appDir) {
  return MadeUserFolder(appDir, UserFolder::Config) / kConfigFile;
}

Settings::Settings(const std::filesystem::path& appDir) : ini_(ConfigPath(appDir)) {}

std::string Settings::SkinName() const { return ini_.ReadString(kVersionSection, kSkinNameKey, ""); }

void Settings::SetSkinName(std::string_view name) { ini_.WriteString(kVersionSection, kSkinNameKey, name); }

std::string Settings::LastExportType() const {
  return std::string(TrimCtl(ini_.ReadString(kExportSection, kExportTypeKey, "")));
}

void Settings::SetLastExportType(std::string_view extension) {
  ini_.WriteString(kExportSection, kExportTypeKey, extension);
}

std::string Settings::ExportEncoding(bool csv) const {
  return std::string(TrimCtl(ini_.ReadString(kExportSection, csv ? kCsvEncodingKey : kTxtEncodingKey, "")));
}

void Settings::SetExportEncoding(bool csv, std::string_view encoding) {
  ini_.WriteString(kExportSection, csv ? kCsvEncodingKey : kTxtEncodingKey, encoding);
}

LookupSwitches Settings::Switches() const {
  auto on = [&](const char* key) { return ini_.ReadInteger(kVersionSection, key, 0) == 1; };
  return {on(kAreaCodeKey), on(kPostCodeKey), on(kRunCompKey), on(kNumCheckKey)};
}

bool Settings::HasNumberCheck() const { return ini_.ReadInteger(kVersionSection, kNumCheckKey, kAbsent) != kAbsent; }

void Settings::SetSwitches(const LookupSwitches& s) {
  ini_.WriteInteger(kVersionSection, kAreaCodeKey, s.areaCode ? 1 : 0);
  ini_.WriteInteger(kVersionSection, kPostCodeKey, s.postCode ? 1 : 0);
  ini_.WriteInteger(kVersionSection, kRunCompKey, s.runComp ? 1 : 0);
  if (s.numberCheck || HasNumberCheck()) ini_.WriteInteger(kVersionSection, kNumCheckKey, s.numberCheck ? 1 : 0);
}

std::string Settings::Web(WebKey key) const {
  return std::string(TrimCtl(ini_.ReadString(kWebSection, WebKeyName(key), "")));
}

void LoadConfig(const std::filesystem::path& appDir, Pkg& sysParams) {
  sysParams.SetValue(kSkinNameKey, Settings(appDir).SkinName());
}

void LoadLookupSettings(const std::filesystem::path& appDir, Pkg& appParams) {
  IniFile ini(ConfigPath(appDir));
  for (const char* key : {kAreaCodeKey, kPostCodeKey, kRunCompKey})
    appParams.SetValue(key, ini.ReadInteger(kVersionSection, key, 0));
  // The number check joins the store only once the file names it, so that
  // the store holds the three switches alone until the check is used.
  const std::int32_t check = ini.ReadInteger(kVersionSection, kNumCheckKey, kAbsent);
  bool held = false;
  for (const Pkg::List& e : appParams.Entries()) held |= SameName(e.Name, kNumCheckKey);
  if (check != kAbsent || held) appParams.SetValue(kNumCheckKey, check == kAbsent ? 0 : check);
}

void StoreSwitches(Pkg& appParams, const LookupSwitches& s, bool keepLocationColumns) {
  if (!keepLocationColumns) {
    appParams.SetValue(kAreaCodeKey, s.areaCode ? 1 : 0);
    appParams.SetValue(kPostCodeKey, s.postCode ? 1 : 0);
    appParams.SetValue(kRunCompKey, s.runComp ? 1 : 0);
  }
  appParams.SetValue(kNumCheckKey, s.numberCheck ? 1 : 0);
}

LookupSwitches LookupSwitches::From(const Pkg& p) {
  return {p.GetInt(kAreaCodeKey) == 1, p.GetInt(kPostCodeKey) == 1, p.GetInt(kRunCompKey) == 1,
          p.GetInt(kNumCheckKey) == 1};
}

}  // namespace phoneloc
