#include "ui/lists/ExportGrid.h"

#include <QString>
#include <cerrno>
#include <exception>
#include <iterator>
#include <system_error>

#include "core/base/ErrorLog.h"
#include "core/export/NumberMask.h"
#include "ui/frame/CountText.h"
#include "ui/frame/FileDialogs.h"
#include "ui/frame/MessageBoxes.h"
#include "ui/frame/Shell.h"
#include "ui/frame/UserError.h"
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
  return UserErrorText(e);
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

// The names a split made, for the success box: all of them while they fit
// in the box, else the first ones and how many there are.
QString NameList(const std::vector<std::string>& names) {
  constexpr std::size_t kShown = 12;
  QStringList shown;
  for (std::size_t i = 0; i < names.size() && i < kShown; ++i) shown << QString::fromStdString(names[i]);
  QString text = shown.join(QStringLiteral("、"));
  if (names.size() > kShown) text += QStringLiteral(" 等 %1 个").arg(Count(names.size()));
  return text;
}

std::vector<std::string> FileNames(const std::vector<std::filesystem::path>& files) {
  std::vector<std::string> names;
  for (const auto& f : files) names.push_back(f.filename().string());
  return names;
}

// What the success box says and offers: the file (when the export made only
// one) and the folder it went to.
struct Written {
  QString text;
  std::vector<std::filesystem::path> files;
};

void TellWritten(QWidget* owner, const Written& written) {
  QStringList offers;
  if (written.files.size() == 1) offers << QString::fromUtf8(kOpenExportedFile);
  offers << QString::fromUtf8(kOpenExportFolder);
  const int chosen =
      MessageBoxes::Offer(owner, phoneloc::BoxIcon::Information, written.text, QStringLiteral("提示"), offers);
  if (chosen < 0 || written.files.empty()) return;
  const std::filesystem::path& first = written.files.front();
  OpenLocalPath(
      FromCorePath((offers[chosen] == QString::fromUtf8(kOpenExportedFile) ? first : first.parent_path()).string()));
}

// A failure told in the user's words; the log keeps the detail.
void TellFailure(const std::exception_ptr& error, phoneloc::Reporter& reporter, const std::filesystem::path& appDir) {
  try {
    std::rethrow_exception(error);
  } catch (const phoneloc::ExportRefused& e) {
    LogQuietly(appDir, e.what());
    reporter.ShowErrorBox(std::string(kExportFailed) + "\r\n" + e.what(), "错误");
  } catch (const phoneloc::ExportFailed& e) {
    LogQuietly(appDir, e.Detail());
    reporter.ShowErrorBox(std::string(kExportFailed) + "\r\n" + e.what(), "错误");
  } catch (const std::exception& e) {
    phoneloc::LogAndContinue(appDir, e.what());
    reporter.ShowErrorBox(std::string(kExportFailed) + "\r\n" + FailureReason(e), "错误");
  }
}

// Everything an export needs after its dialog and questions, to run as the
// window's job and tell its outcome.
struct ExportJob {
  QWidget* owner;
  phoneloc::Reporter& reporter;
  std::filesystem::path appDir;
  std::function<void(ExportOutcome)> done;
  ExportOutcome success;
};

// Writes through run with write(control) on the worker; written() then
// says what the success box tells.
void RunExport(const ExportRunner& run, const ExportJob& job, std::function<void(JobControl&)> write,
               std::function<Written()> written) {
  const bool started = run(std::move(write), [job, written = std::move(written)](const JobEnd& end) {
    if (end.error) {
      try {
        std::rethrow_exception(end.error);
      } catch (const phoneloc::ExportCancelled&) {
        // A window that is closing says nothing more.
        if (!end.quiet) job.reporter.ShowInfoBox(kExportCancelled, "提示");
        return job.done(ExportOutcome::NotWritten);
      } catch (...) {
        TellFailure(end.error, job.reporter, job.appDir);
        return job.done(ExportOutcome::NotWritten);
      }
    }
    // A cancel that came after the last row found the file written.
    job.done(job.success);
    if (!end.quiet) TellWritten(job.owner, written());
  });
  if (!started) job.done(ExportOutcome::NotWritten);
}

phoneloc::ExportProgress ProgressOf(JobControl& control) {
  return [&control](std::uint64_t done, std::uint64_t all) {
    control.total = all;
    control.done = done;
    if (const auto& hook = StepHook()) hook();
    return !control.cancel.load();
  };
}

// The rows the grid shows, in its order, divided into groups: a sheet or a
// file each. Refusals (too many groups, a name that cannot be written) come
// before anything is written and are told as they are.
void ExportInGroups(const ResultGridView& grid, const phoneloc::ResultTable& table,
                    const std::filesystem::path& chosenPath, const phoneloc::ExportTarget& target,
                    phoneloc::SplitBy splitBy, const std::filesystem::path& input, const ExportRunner& run,
                    ExportJob job, bool mask, const phoneloc::ExportOptions& options) {
  auto source = std::make_shared<const ShownSource>(grid, table, mask);
  const ResultTableModel& model = *grid.Model();
  std::vector<std::uint32_t> shown(source->RowCount());
  for (std::size_t i = 0; i < shown.size(); ++i)
    shown[i] = static_cast<std::uint32_t>(model.TableRow(static_cast<int>(i)));
  auto groups = std::make_shared<const std::vector<phoneloc::ExportGroup>>(phoneloc::GroupRows(table, splitBy, shown));
  const bool workbook = target.format == phoneloc::ExportFormat::Xls || target.format == phoneloc::ExportFormat::Xlsx;
  // The dialog asked about the name typed; the files written are others.
  std::vector<std::filesystem::path> files{target.file};
  if (!workbook && !groups->empty() && groups->size() <= phoneloc::kMaxExportGroups) {
    std::vector<std::string> names;
    for (const auto& g : *groups) names.push_back(g.name);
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
            : QStringLiteral("分组导出的文件中有 %1 个已存在。\r\n要替换它们吗？").arg(Count(existing));
    if (!MessageBoxes::Ask(job.owner, text, QString::fromUtf8(kReplaceCaption)))
      return job.done(ExportOutcome::NotWritten);
  }
  QString filtered;
  if (model.IsFiltered()) filtered = QStringLiteral("\r\n") + FilteredExportText(source->RowCount(), table.RowCount());
  job.success = model.IsFiltered() ? ExportOutcome::WrittenFiltered : ExportOutcome::Written;
  auto writtenFiles = std::make_shared<std::vector<std::filesystem::path>>();
  RunExport(
      run, job,
      [source, groups, target, input, writtenFiles, options](JobControl& control) {
        *writtenFiles = phoneloc::ExportGroupsTo(source->Get(), *groups, target.file, target.format,
                                                 ProgressOf(control), input, options);
      },
      [groups, target, workbook, writtenFiles, filtered] {
        Written w;
        if (workbook) {
          w.files = {target.file};
          w.text = QStringLiteral("恭喜，资料导出成功！共%1组，每组一个工作表。").arg(Count(groups->size())) +
                   QStringLiteral("\r\n工作表：") + NameList(phoneloc::GroupSheetNames(*groups, target.format));
        } else {
          w.files = *writtenFiles;
          w.text = QStringLiteral("恭喜，资料导出成功！共%1组，已写入%2个文件。")
                       .arg(Count(groups->size()), Count(w.files.size())) +
                   QStringLiteral("\r\n文件：") + NameList(FileNames(w.files));
        }
        w.text += filtered;
        return w;
      });
}

}  // namespace

QString FilteredExportText(std::size_t written, std::size_t total) {
  return QStringLiteral("已导出筛选后的 %1 / %2 行").arg(Count(written), Count(total));
}

void SetExportStepHook(std::function<void()> hook) { StepHook() = std::move(hook); }

void ExportGrid(QWidget* owner, const ResultGridView& grid, const phoneloc::ResultTable& table,
                const std::string& defaultName, const std::filesystem::path& input, phoneloc::Reporter& reporter,
                const std::filesystem::path& appDir, const ExportRunner& run,
                const std::function<void(ExportOutcome)>& done) {
  ExportDialogChoices choices(appDir);
  int entry = choices.InitialFilter();
  constexpr phoneloc::SplitBy kSplits[] = {phoneloc::SplitBy::None, phoneloc::SplitBy::Province,
                                           phoneloc::SplitBy::City, phoneloc::SplitBy::CardType};
  SaveChoice split{QString::fromUtf8(kSplitChoiceLabel), {}, 0, {}};
  for (phoneloc::SplitBy by : kSplits) split.entries << QString::fromUtf8(phoneloc::SplitByCaption(by));
  const QString chosen = FileDialogs::GetSaveFileName(
      owner, QString::fromUtf8(kExportFilter), QString::fromStdString(defaultName),
      QString::fromLatin1(kExportDefaultSuffix), &entry, &split, &choices.encoding, &choices.mask);
  if (chosen.isEmpty()) return done(ExportOutcome::NotWritten);
  const phoneloc::SplitBy splitBy = split.selected > 0 && split.selected < static_cast<int>(std::size(kSplits))
                                        ? kSplits[split.selected]
                                        : phoneloc::SplitBy::None;
  ExportJob job{owner, reporter, appDir, done, ExportOutcome::Written};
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
      return ExportInGroups(grid, table, chosenPath, target, splitBy, input, run, job, choices.mask.checked, options);
    if (target.file != chosenPath && std::filesystem::exists(target.file, ec)) {
      const QString name = QString::fromStdString(target.file.filename().string());
      if (!MessageBoxes::Ask(owner, QStringLiteral("%1 已存在。\r\n要替换它吗？").arg(name),
                             QString::fromUtf8(kReplaceCaption)))
        return done(ExportOutcome::NotWritten);
    }
    auto source = std::make_shared<const ShownSource>(grid, table, choices.mask.checked);
    const bool filtered = grid.Model()->IsFiltered();
    job.success = filtered ? ExportOutcome::WrittenFiltered : ExportOutcome::Written;
    Written written{
        filtered ? FilteredExportText(source->RowCount(), table.RowCount()) : QString::fromUtf8(kExportDone),
        {target.file}};
    // A workbook too long for one sheet goes on over several: the box says
    // where the rows are.
    if (const auto sheets = phoneloc::ExportSheetNames(source->RowCount(), target.format); sheets.size() > 1)
      written.text += QStringLiteral("\r\n数据分在 %1 个工作表中：").arg(Count(sheets.size())) + NameList(sheets);
    RunExport(
        run, job,
        [source, target, options](JobControl& control) {
          phoneloc::ExportTo(source->Get(), target.file, target.format, ProgressOf(control), options);
        },
        [written] { return written; });
  } catch (...) {
    TellFailure(std::current_exception(), reporter, appDir);
    done(ExportOutcome::NotWritten);
  }
}

}  // namespace phoneloc::ui
