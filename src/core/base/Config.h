#pragma once
// The settings file config.ini (in the application folder, or the user's
// configuration folder when installed: see AppFolders) and the loaders that
// copy it into the shared parameter stores.
#include <filesystem>

#include "core/base/Pkg.h"

namespace phoneloc {

inline constexpr char kConfigFile[] = "config.ini";
inline constexpr char kVersionSection[] = "Version";

std::filesystem::path ConfigPath(const std::filesystem::path& appDir);

// SysParams "SkinName" from Version/SkinName (empty by default).
void LoadConfig(const std::filesystem::path& appDir, Pkg& sysParams);

// AppParams GETAREACODE, GETPOSTCODE, GETRUNCOMP from section Version as
// integers, default 0, stored as read; GETNUMCHECK (the number check
// column) too once the file or the store has it.
void LoadLookupSettings(const std::filesystem::path& appDir, Pkg& appParams);

// Which optional location columns a run adds: a switch is on only when its
// value is exactly 1.
struct LookupSwitches {
  bool areaCode = false;
  bool postCode = false;
  bool runComp = false;
  bool numberCheck = false;  // the column "号码检查", after the location columns
  static LookupSwitches From(const Pkg& appParams);
};

}  // namespace phoneloc
