#include "core/base/Config.h"

#include "core/base/IniFile.h"

namespace phoneloc {

std::filesystem::path ConfigPath(const std::filesystem::path& appDir) { return appDir / kConfigFile; }

void LoadConfig(const std::filesystem::path& appDir, Pkg& sysParams) {
  IniFile ini(ConfigPath(appDir));
  sysParams.SetValue("SkinName", ini.ReadString(kVersionSection, "SkinName", ""));
}

void LoadLookupSettings(const std::filesystem::path& appDir, Pkg& appParams) {
  IniFile ini(ConfigPath(appDir));
  for (const char* key : {"GETAREACODE", "GETPOSTCODE", "GETRUNCOMP", "GETNUMCHECK"})
    appParams.SetValue(key, ini.ReadInteger(kVersionSection, key, 0));
}

LookupSwitches LookupSwitches::From(const Pkg& p) {
  return {p.GetInt("GETAREACODE") == 1, p.GetInt("GETPOSTCODE") == 1, p.GetInt("GETRUNCOMP") == 1,
          p.GetInt("GETNUMCHECK") == 1};
}

}  // namespace phoneloc
