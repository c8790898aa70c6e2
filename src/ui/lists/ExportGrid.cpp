#include "lists/ExportGrid.h"

#include <exception>
#include <iterator>

#include "frame/ErrorLog.h"
#include "frame/FileDialogs.h"
#include "lists/GridExportSource.h"
#include "lists/InputFiles.h"
#include "lookup/LocationDatabase.h"

namespace phoneloc::ui {

phoneloc::ExportFormat FormatOfFilterEntry(int index) {
  using phoneloc::ExportFormat;
  constexpr ExportFormat kEntries[] = {ExportFormat::Xls,  ExportFormat::Txt,  ExportFormat::Xml,
                                       ExportFormat::Html, ExportFormat::Xlsx, ExportFormat::Csv};
  if (index < 0 || index >= static_cast<int>(std::size(kEntries))) return ExportFormat::Xls;
  return kEntries[index];
}

void ExportGrid(QWidget* owner, const ResultGridView& grid, const phoneloc::ResultTable& table,
                const std::string& defaultName, phoneloc::Reporter& reporter,
                const std::filesystem::path& appDir) {
  int entry = 0;
  const QString chosen =
      FileDialogs::GetSaveFileName(owner, QString::fromUtf8(kExportFilter), QString::fromStdString(defaultName),
                                   QString::fromLatin1(kExportDefaultSuffix), &entry);
  if (chosen.isEmpty()) return;
  try {
    // The name decides the format; a name without a known extension gets the
    // format of the entry in use, with its extension added.
    const phoneloc::ExportTarget target =
        phoneloc::ResolveExportTarget(ToCorePath(chosen), FormatOfFilterEntry(entry));
    const GridExportSource source(grid, table);
    phoneloc::ExportTo(source, target.file, target.format);
    reporter.ShowInfoBox(kExportDone, "提示");
  } catch (const std::exception& e) {
    // The box tells the user; the log keeps the reason for whoever helps.
    try {
      phoneloc::WriteErrorLog(appDir, phoneloc::kErrorLogFile, e.what());
    } catch (...) {
    }
    reporter.ShowErrorBox(kExportFailed, "错误");
  }
}

}  // namespace phoneloc::ui
