#include "ui/lists/ExportDialogChoices.h"

#include <exception>
#include <string>

#include "core/base/Config.h"
#include "core/base/Text.h"
#include "ui/lists/ExportGrid.h"

namespace phoneloc::ui {

namespace {

using phoneloc::ExportFormat;
using phoneloc::TextFileEncoding;

constexpr int kGbkEntry = 0, kUtf8BomEntry = 1;
constexpr int kFilterEntries = 6;

int EntryOf(const std::string& remembered, int fallback) {
  if (SameName(remembered, phoneloc::kGbkEncoding)) return kGbkEntry;
  if (SameName(remembered, phoneloc::kUtf8BomEncoding)) return kUtf8BomEntry;
  return fallback;
}

bool HasEncoding(ExportFormat format) { return format == ExportFormat::Txt || format == ExportFormat::Csv; }

}  // namespace

ExportDialogChoices::ExportDialogChoices(const std::filesystem::path& appDir) : appDir_(appDir) {
  try {
    const phoneloc::Settings settings(appDir);
    const std::string type = settings.LastExportType();
    for (int i = 0; i < kFilterEntries; ++i)
      if (!type.empty() && SameName(phoneloc::ExportExtension(FormatOfFilterEntry(i)).substr(1), type))
        initialFilter_ = i;
    txtEntry_ = EntryOf(settings.ExportEncoding(false), kGbkEntry);
    csvEntry_ = EntryOf(settings.ExportEncoding(true), kUtf8BomEntry);
  } catch (const std::exception&) {
    // An unreadable config.ini: the dialog opens as on a first run.
  }
  encoding.label = QString::fromUtf8(kEncodingLabel);
  encoding.entries = QStringList{QString::fromUtf8(kEncodingGbkEntry), QString::fromUtf8(kEncodingUtf8BomEntry)};
  encoding.entryFor = [txt = txtEntry_, csv = csvEntry_](int filter) {
    const ExportFormat format = FormatOfFilterEntry(filter);
    return format == ExportFormat::Txt ? txt : format == ExportFormat::Csv ? csv : -1;
  };
  encoding.selected = encoding.entryFor(initialFilter_);
  mask.label = QString::fromUtf8(kMaskNumbersLabel);
}

int ExportDialogChoices::PickedEntry(const phoneloc::ExportTarget& target, int filter) const {
  return HasEncoding(target.format) && FormatOfFilterEntry(filter) == target.format ? encoding.selected : -1;
}

phoneloc::ExportOptions ExportDialogChoices::Options(const phoneloc::ExportTarget& target, int filter) const {
  phoneloc::ExportOptions options;
  if (!HasEncoding(target.format)) return options;
  int entry = PickedEntry(target, filter);
  if (entry < 0) entry = target.format == ExportFormat::Csv ? csvEntry_ : txtEntry_;
  options.encoding = entry == kGbkEntry ? TextFileEncoding::Gbk : TextFileEncoding::Utf8Bom;
  return options;
}

void ExportDialogChoices::Remember(const phoneloc::ExportTarget& target, int filter) const {
  try {
    phoneloc::Settings settings(appDir_);
    settings.SetLastExportType(phoneloc::ExportExtension(target.format).substr(1));
    if (const int picked = PickedEntry(target, filter); picked >= 0)
      settings.SetExportEncoding(target.format == ExportFormat::Csv,
                                 picked == kGbkEntry ? phoneloc::kGbkEncoding : phoneloc::kUtf8BomEncoding);
  } catch (const std::exception&) {
    // Only a convenience is lost; the export itself does not depend on it.
  }
}

}  // namespace phoneloc::ui
