#include "core/base/Config.h"

#include <cstdint>

#include "core/base/AppFolders.h"
#include "core/base/IniFile.h"
#include "core/base/Text.h"

namespace phoneloc {

std::filesystem::path ConfigPath(const std::filesystem::path& appDir) {
  return MadeUserFolder(appDir, UserFolder::Config) / kConfigFile;
}

void LoadConfig(const std::filesystem::path& appDir, Pkg& sysParams) {
  IniFile ini(ConfigPath(appDir));
  sysParams.SetValue("SkinName", ini.ReadString(kVersionSection, "SkinName", ""));
}

void LoadLookupSettings(const std::filesystem::path& appDir, Pkg& appParams) {
  IniFile ini(ConfigPath(appDir));
  for (const char* key : {"GETAREACODE", "GETPOSTCODE", "GETRUNCOMP"})
    appParams.SetValue(key, ini.ReadInteger(kVersionSection, key, 0));
  // The number check joins the store only once the file names it, so that
  // the store holds the three switches alone until the check is used.
  constexpr char kCheck[] = "GETNUMCHECK";
  constexpr std::int32_t kAbsent = INT32_MIN;
  const std::int32_t check = ini.ReadInteger(kVersionSection, kCheck, kAbsent);
  bool held = false;
  for (const Pkg::List& e : appParams.Entries()) held |= SameName(e.Name, kCheck);
  if (check != kAbsent || held) appParams.SetValue(kCheck, check == kAbsent ? 0 : check);
}

LookupSwitches LookupSwitches::From(const Pkg& p) {
  return {p.GetInt("GETAREACODE") == 1, p.GetInt("GETPOSTCODE") == 1, p.GetInt("GETRUNCOMP") == 1,
          p.GetInt("GETNUMCHECK") == 1};
}

}  // namespace phoneloc
