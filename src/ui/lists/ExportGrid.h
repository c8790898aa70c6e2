#pragma once
// The export command of the window: the save dialog, the format chosen by
// the name the user gave, the file written from what the grid shows, and
// the outcome in a message box.
#include <filesystem>
#include <functional>
#include <string>

#include "ui/frame/JobRunner.h"

#include "core/base/Reporter.h"
#include "core/export/Export.h"
#include "core/lookup/ResultTable.h"

class QString;
class QWidget;

namespace phoneloc::ui {

class ResultGridView;

// The dialog's entries: the four classic ones, then the two formats added
// since, the first selected when the dialog opens.
inline constexpr char kExportFilter[] =
    "EXCEL文件(*.xls)|*.xls|文本文件(*.txt)|*.txt|XML文件(*.xml)|*.xml|HTML文件(*.htm)|*.htm|"
    "EXCEL 2007文件(*.xlsx)|*.xlsx|CSV文件(*.csv)|*.csv";
inline constexpr char kExportDefaultSuffix[] = "xls";
inline constexpr char kExportDone[] = "恭喜，资料导出成功！";
inline constexpr char kExportFailed[] = "资料导出失败，请检查相关软件是否安装或文件冲突！";
inline constexpr char kExportCancelled[] = "已取消导出，未写入任何文件";
// The offers of the success box.
inline constexpr char kOpenExportedFile[] = "打开文件";
inline constexpr char kOpenExportFolder[] = "打开所在文件夹";
inline constexpr char kReplaceCaption[] = "确认另存为";
// The save dialog's choice of groups: a sheet or a file per province, city
// or card type; the first entry, without groups, is the one in use.
inline constexpr char kSplitChoiceLabel[] = "分组导出：";

// "已导出筛选后的 N / M 行": N rows written of the M rows of the table.
QString FilteredExportText(std::size_t written, std::size_t total);

// The format of a filter entry by its index (0 = the first); Xls for none.
phoneloc::ExportFormat FormatOfFilterEntry(int index);

enum class ExportOutcome { NotWritten, Written, WrittenFiltered };

// Starts work as the window's job (its RunJob): finish runs on the
// window's thread once it has ended; work stops when control.cancel turns
// true. False when it could not start.
using ExportRunner = std::function<bool(JobRunner::Work work, JobRunner::Finish finish)>;

// Runs the save dialog with defaultName and the choices of
// ExportDialogChoices (the type and encoding last used, the hidden middle
// of the numbers) and writes the grid's columns and rows under the chosen
// name through run; with a choice of groups, in
// groups (ExportGroupsTo) of the rows the grid shows, in its order, none of
// whose files may be input (the file the rows were read from; empty for
// none). A cancelled dialog does nothing; a name that is written under
// another one (a.htm as a.html) asks before it replaces that file. The
// outcome is told in a box: success with the offer to open the file or its
// folder and the sheets or files the export made, a cancel as such, a
// failure with its reason, which also goes to the error log of appDir.
// done learns the outcome once it is known (after the job, when one ran).
void ExportGrid(QWidget* owner, const ResultGridView& grid, const phoneloc::ResultTable& table,
                const std::string& defaultName, const std::filesystem::path& input, phoneloc::Reporter& reporter,
                const std::filesystem::path& appDir, const ExportRunner& run,
                const std::function<void(ExportOutcome)>& done);

// For tests: called on the exporting thread at every progress step.
void SetExportStepHook(std::function<void()> hook);

}  // namespace phoneloc::ui
