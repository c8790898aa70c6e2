#pragma once
// What the export's save dialog offers besides the name and the groups: the
// encoding of a .txt or .csv file and hiding the middle of the numbers. The
// dialog opens with the type last chosen and, for .txt and .csv, the
// encoding last chosen for that type (config.ini, section Export); the
// check box starts unchecked every time, so that a list is never cut short
// by a choice made for another one.
#include <filesystem>

#include "core/export/Export.h"
#include "ui/frame/FileDialogs.h"

namespace phoneloc::ui {

inline constexpr char kEncodingLabel[] = "编码：";
inline constexpr char kEncodingGbkEntry[] = "GBK";
inline constexpr char kEncodingUtf8BomEntry[] = "UTF-8 (带 BOM)";
inline constexpr char kMaskNumbersLabel[] = "导出时隐藏号码中间四位";

class ExportDialogChoices {
 public:
  // Reads what config.ini remembers (nothing: .xls, GBK for .txt, UTF-8 with
  // a BOM for .csv).
  explicit ExportDialogChoices(const std::filesystem::path& appDir);

  // The filter entry the dialog opens with.
  int InitialFilter() const { return initialFilter_; }
  // Handed to the dialog, which leaves the user's choice in them.
  SaveChoice encoding;
  SaveCheck mask;

  // The options of the export to target, chosen through filter entry
  // `filter`: the encoding chosen when the entry's type is the target's,
  // else the one remembered for the target's type.
  phoneloc::ExportOptions Options(const phoneloc::ExportTarget& target, int filter) const;
  // Keeps the target's type, and the encoding chosen for it, for the next
  // dialog. A config.ini that cannot be written is left as it is: the
  // export goes on.
  void Remember(const phoneloc::ExportTarget& target, int filter) const;

 private:
  // The encoding entry picked in the dialog for what was written, -1 when
  // the dialog showed no choice for it (another type was in use there).
  int PickedEntry(const phoneloc::ExportTarget& target, int filter) const;
  std::filesystem::path appDir_;
  int initialFilter_ = 0;
  int txtEntry_ = 0, csvEntry_ = 1;  // the encoding entries remembered
};

}  // namespace phoneloc::ui
