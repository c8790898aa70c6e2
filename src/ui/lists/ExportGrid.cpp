#include "ui/lists/ExportGrid.h"

#include <QString>
#include <cerrno>
#include <exception>
#include <iterator>
#include <system_error>

#include "core/base/ErrorLog.h"
#include "core/export/NumberMask.h"
#include "ui/frame/FileDialogs.h"
#include "ui/frame/MessageBoxes.h"
#include "ui/lists/ExportDialogChoices.h"
#include "ui/lists/GridExportSource.h"
#include "ui/lists/InputFiles.h"
#include "ui/lists/ResultGridView.h"
#include "ui/lists/ResultTableModel.h"
#include "core/lookup/LocationDatabase.h"
#include "core/results/ExportGroups.h"

namespace phoneloc::ui {

phoneloc::ExportFormat FormatOfFilterEntry(int index) {
  using phoneloc::ExportFormat;
  constexpr ExportFormat kEntries[] = {ExportFormat::Xls,  ExportFormat::Txt,  ExportFormat::Xml,
                                       ExportFormat::Html, ExportFormat::Xlsx, ExportFormat::Csv};
  if (index < 0 || index >= static_cast<int>(std::size(kEntries))) return ExportFormat::Xls;
  return kEntries[index];
}

namespace {

std::function<void()>& StepHook() {
  static std::function<void()> hook;
  return hook;
}

// Why the file could not be written, in the user's words where the system
// said it plainly.
std::string FailureReason(const std::exception& e) {
  if (const auto* sys = dynamic_cast<const std::system_error*>(&e);
      sys && sys->code().category() == std::generic_category()) {
    switch (sys->code().value()) {
      case ENOENT: return "保存的文件夹不存在。";
      case EACCES:
      case EPERM: return "没有写入该文件夹或文件的权限。";
      case ENOSPC: return "磁盘空间不足。";
      case EROFS: return "磁盘是只读的。";
      case EISDIR: return "已有同名的文件夹。";
      default: break;
    }
  }
  return e.what();
}

void LogQuietly(const std::filesystem::path& appDir, const std::string& message) {
  try {
    phoneloc::WriteErrorLog(appDir, phoneloc::kErrorLogFile, message);
  } catch (...) {
  }
}

// What the grid shows, its number column masked when asked.
class ShownSource {
 public:
  ShownSource(const ResultGridView& grid, const phoneloc::ResultTable& table, bool mask)
      : grid_(grid, table), masked_(grid_, NumberColumn(table)), mask_(mask) {}
  const phoneloc::ExportSource& Get() const {
    return mask_ ? static_cast<const phoneloc::ExportSource&>(masked_) : grid_;
  }
  std::size_t RowCount() const { return grid_.RowCount(); }

 private:
  std::size_t NumberColumn(const phoneloc::ResultTable& table) const {
    const int field = table.PhoneField.empty() ? -1 : table.FieldIndex(table.PhoneField);
    return field < 0 ? grid_.ColumnCount() : grid_.ColumnOf(static_cast<std::size_t>(field));
  }
  GridExportSource grid_;
  phoneloc::MaskedSource masked_;
  bool mask_;
};

// The rows the grid shows, in its order, divided into groups: a sheet or a
// file each. Refusals (too many groups, a name that cannot be written) come
// before anything is written and are told as they are.
ExportOutcome ExportInGroups(QWidget* owner, const ResultGridView& grid, const phoneloc::ResultTable& table,
                             const std::filesystem::path& chosenPath, const phoneloc::ExportTarget& target,
                             phoneloc::SplitBy splitBy, const std::filesystem::path& input,
                             phoneloc::Reporter& reporter, const ExportRunner& run, bool mask,
                             const phoneloc::ExportOptions& options) {
  const ShownSource source(grid, table, mask);
  const ResultTableModel& model = *grid.Model();
  std::vector<std::uint32_t> shown(source.RowCount());
  for (std::size_t i = 0; i < shown.size(); ++i)
    shown[i] = static_cast<std::uint32_t>(model.TableRow(static_cast<int>(i)));
  const std::vector<phoneloc::ExportGroup> groups = phoneloc::GroupRows(table, splitBy, shown);
  const bool workbook = target.format == phoneloc::ExportFormat::Xls || target.format == phoneloc::ExportFormat::Xlsx;
  // The dialog asked about the name typed; the files written are others.
  std::vector<std::filesystem::path> files{target.file};
  if (!workbook && !groups.empty() && groups.size() <= phoneloc::kMaxExportGroups) {
    std::vector<std::string> names;
    for (const auto& g : groups) names.push_back(g.name);
    files = phoneloc::GroupFileNames(target.file, names);
  }
  // Refused before the question whether to replace it.
  phoneloc::RefuseExportOverInput(files, input);
  std::size_t existing = 0;
  std::error_code ec;
  // Only files are replaced; a folder in the way is refused by the export.
  for (const auto& f : files) existing += std::filesystem::is_regular_file(f, ec) ? 1 : 0;
  if (workbook && target.file == chosenPath) existing = 0;  // the dialog asked about it
  if (existing > 0) {
    const QString text =
        workbook
            ? QStringLiteral("%1 已存在。\r\n要替换它吗？").arg(QString::fromStdString(target.file.filename().string()))
            : QStringLiteral("分组导出的文件中有 %1 个已存在。\r\n要替换它们吗？").arg(existing);
    if (!MessageBoxes::Ask(owner, text, QString::fromUtf8(kReplaceCaption))) return ExportOutcome::NotWritten;
  }
  std::size_t written = 0;
  run([&](JobControl& control) {
    written = phoneloc::ExportGroupsTo(
                  source.Get(), groups, target.file, target.format,
                  [&control](std::uint64_t done, std::uint64_t all) {
                    control.total = all;
                    control.done = done;
                    if (const auto& hook = StepHook()) hook();
                    return !control.cancel.load();
                  },
                  input, options)
                  .size();
  });
  QString text = workbook
                     ? QStringLiteral("恭喜，资料导出成功！共%1组，每组一个工作表。").arg(groups.size())
                     : QStringLiteral("恭喜，资料导出成功！共%1组，已写入%2个文件。").arg(groups.size()).arg(written);
  if (model.IsFiltered()) text += QStringLiteral("\r\n") + FilteredExportText(source.RowCount(), table.RowCount());
  reporter.ShowInfoBox(text.toStdString(), "提示");
  return model.IsFiltered() ? ExportOutcome::WrittenFiltered : ExportOutcome::Written;
}

}  // namespace

QString FilteredExportText(std::size_t written, std::size_t total) {
  return QStringLiteral("已导出筛选后的 %1 / %2 行").arg(written).arg(total);
}

void SetExportStepHook(std::function<void()> hook) { StepHook() = std::move(hook); }

ExportOutcome ExportGrid(QWidget* owner, const ResultGridView& grid, const phoneloc::ResultTable& table,
                         const std::string& defaultName, const std::filesystem::path& input,
                         phoneloc::Reporter& reporter, const std::filesystem::path& appDir, const ExportRunner& run) {
  ExportDialogChoices choices(appDir);
  int entry = choices.InitialFilter();
  constexpr phoneloc::SplitBy kSplits[] = {phoneloc::SplitBy::None, phoneloc::SplitBy::Province,
                                           phoneloc::SplitBy::City, phoneloc::SplitBy::CardType};
  SaveChoice split{QString::fromUtf8(kSplitChoiceLabel), {}, 0, {}};
  for (phoneloc::SplitBy by : kSplits) split.entries << QString::fromUtf8(phoneloc::SplitByCaption(by));
  const QString chosen = FileDialogs::GetSaveFileName(
      owner, QString::fromUtf8(kExportFilter), QString::fromStdString(defaultName),
      QString::fromLatin1(kExportDefaultSuffix), &entry, &split, &choices.encoding, &choices.mask);
  if (chosen.isEmpty()) return ExportOutcome::NotWritten;
  const phoneloc::SplitBy splitBy = split.selected > 0 && split.selected < static_cast<int>(std::size(kSplits))
                                        ? kSplits[split.selected]
                                        : phoneloc::SplitBy::None;
  try {
    // The name decides the format; a name without a known extension gets the
    // format of the entry in use, with its extension added.
    const std::filesystem::path chosenPath = ToCorePath(chosen);
    const phoneloc::ExportTarget target =
        phoneloc::ResolveExportTarget(chosenPath, FormatOfFilterEntry(entry));
    choices.Remember(target, entry);
    const phoneloc::ExportOptions options = choices.Options(target, entry);
    // The dialog asked about the name as typed; the file written may be
    // another one.
    std::error_code ec;
    if (splitBy != phoneloc::SplitBy::None)
      return ExportInGroups(owner, grid, table, chosenPath, target, splitBy, input, reporter, run, choices.mask.checked,
                            options);
    if (target.file != chosenPath && std::filesystem::exists(target.file, ec)) {
      const QString name = QString::fromStdString(target.file.filename().string());
      if (!MessageBoxes::Ask(owner, QStringLiteral("%1 已存在。\r\n要替换它吗？").arg(name),
                             QString::fromUtf8(kReplaceCaption)))
        return ExportOutcome::NotWritten;
    }
    const ShownSource source(grid, table, choices.mask.checked);
    const bool filtered = grid.Model()->IsFiltered();
    const std::size_t total = table.RowCount();
    run([&](JobControl& control) {
      phoneloc::ExportTo(
          source.Get(), target.file, target.format,
          [&control](std::uint64_t done, std::uint64_t all) {
            control.total = all;
            control.done = done;
            if (const auto& hook = StepHook()) hook();
            return !control.cancel.load();
          },
          options);
    });
    if (filtered) {
      reporter.ShowInfoBox(FilteredExportText(source.RowCount(), total).toStdString(), "提示");
      return ExportOutcome::WrittenFiltered;
    }
    reporter.ShowInfoBox(kExportDone, "提示");
    return ExportOutcome::Written;
  } catch (const phoneloc::ExportRefused& e) {
    LogQuietly(appDir, e.what());
    reporter.ShowErrorBox(std::string(kExportFailed) + "\r\n" + e.what(), "错误");
    return ExportOutcome::NotWritten;
  } catch (const phoneloc::ExportFailed& e) {
    LogQuietly(appDir, e.Detail());
    reporter.ShowErrorBox(std::string(kExportFailed) + "\r\n" + e.what(), "错误");
    return ExportOutcome::NotWritten;
  } catch (const phoneloc::ExportCancelled&) {
    // The user stopped it: nothing was written, nothing to tell.
    return ExportOutcome::NotWritten;
  } catch (const std::exception& e) {
    // The box tells the user; the log keeps the reason for whoever helps.
    phoneloc::LogAndContinue(appDir, e.what());
    reporter.ShowErrorBox(std::string(kExportFailed) + "\r\n" + FailureReason(e), "错误");
    return ExportOutcome::NotWritten;
  }
}

}  // namespace phoneloc::ui
