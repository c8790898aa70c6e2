#pragma once
// The export command of the window: the save dialog, the format chosen by
// the name the user gave, the file written from what the grid shows, and
// the outcome in a message box.
#include <filesystem>
#include <string>

#include "frame/Reporter.h"
#include "lists/Export.h"
#include "lookup/ResultTable.h"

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

// The format of a filter entry by its index (0 = the first); Xls for none.
phoneloc::ExportFormat FormatOfFilterEntry(int index);

// Runs the save dialog with defaultName and writes the grid's columns and
// rows under the chosen name. A cancelled dialog does nothing. Success and
// failure are told in a box; a failure's reason also goes to the error log
// of appDir.
void ExportGrid(QWidget* owner, const ResultGridView& grid, const phoneloc::ResultTable& table,
                const std::string& defaultName, phoneloc::Reporter& reporter,
                const std::filesystem::path& appDir);

}  // namespace phoneloc::ui
