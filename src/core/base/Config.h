#pragma once
// The settings file config.ini (in the application folder, or the user's
// configuration folder when installed: see AppFolders), its one owner, and
// the loaders that copy it into the shared parameter stores. Every key of
// the file is named here and nowhere else; the core, the window and the
// command line read and write the file through Settings.
#include <filesystem>
#include <string>
#include <string_view>

#include "core/base/IniFile.h"
#include "core/base/Pkg.h"

namespace phoneloc {

inline constexpr char kConfigFile[] = "config.ini";
inline constexpr char kVersionSection[] = "Version";
inline constexpr char kWebSection[] = "Web";

// Keys of section Version; the parameter stores use the same names.
inline constexpr char kSkinNameKey[] = "SkinName";
inline constexpr char kAreaCodeKey[] = "GETAREACODE";
inline constexpr char kPostCodeKey[] = "GETPOSTCODE";
inline constexpr char kRunCompKey[] = "GETRUNCOMP";
inline constexpr char kNumCheckKey[] = "GETNUMCHECK";

// Section Export: what the export dialog was last set to.
inline constexpr char kExportSection[] = "Export";
inline constexpr char kExportTypeKey[] = "LastType";      // an extension without the dot: "xlsx"
inline constexpr char kTxtEncodingKey[] = "TxtEncoding";  // kGbkEncoding or kUtf8BomEncoding
inline constexpr char kCsvEncodingKey[] = "CsvEncoding";
inline constexpr char kGbkEncoding[] = "GBK";
inline constexpr char kUtf8BomEncoding[] = "UTF-8-BOM";

// Keys of section Web: the maker's site and the other linked pages.
enum class WebKey { Site, IdCardSite, WarehouseSite, SmsSite, MemberSite, CrmSite, InventorySite, ChatPage };

std::filesystem::path ConfigPath(const std::filesystem::path& appDir);

// Which optional location columns a run adds: a switch is on only when its
// value is exactly 1.
struct LookupSwitches {
  bool areaCode = false;
  bool postCode = false;
  bool runComp = false;
  bool numberCheck = false;  // the column "号码检查", after the location columns
  static LookupSwitches From(const Pkg& appParams);
};

// config.ini as it is now: read when made, every write applied to the file
// at once (writes throw std::runtime_error when the file system refuses).
class Settings {
 public:
  explicit Settings(const std::filesystem::path& appDir);
  const std::filesystem::path& Path() const { return ini_.Path(); }

  std::string SkinName() const;
  void SetSkinName(std::string_view name);

  LookupSwitches Switches() const;
  // Whether the file names the number check at all.
  bool HasNumberCheck() const;
  // The three switches always; the number check once it has been switched
  // on, so that the file of someone who never used it keeps the three alone.
  void SetSwitches(const LookupSwitches& switches);

  // The export dialog's last type and the encodings it last wrote .txt and
  // .csv files in, as written (empty when never chosen); what a value that
  // is none of the known ones means is the dialog's call.
  std::string LastExportType() const;
  void SetLastExportType(std::string_view extension);
  std::string ExportEncoding(bool csv) const;
  void SetExportEncoding(bool csv, std::string_view encoding);

  // A value of section Web as written, blanks and control characters
  // around it dropped; whether it is an address is the caller's judgement.
  std::string Web(WebKey key) const;

 private:
  IniFile ini_;
};

// SysParams "SkinName" from Version/SkinName (empty by default).
void LoadConfig(const std::filesystem::path& appDir, Pkg& sysParams);

// AppParams GETAREACODE, GETPOSTCODE, GETRUNCOMP from section Version as
// integers, default 0, stored as read; GETNUMCHECK (the number check
// column) too once the file or the store has it.
void LoadLookupSettings(const std::filesystem::path& appDir, Pkg& appParams);

// Puts switches into the store as the lookup reads them; the three
// location switches only with keepLocationColumns false.
void StoreSwitches(Pkg& appParams, const LookupSwitches& switches, bool keepLocationColumns = false);

}  // namespace phoneloc
