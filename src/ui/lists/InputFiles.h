#pragma once
// Which files start a batch when chosen or dropped, and how their paths
// pass between Qt and the core.
#include <QList>
#include <QString>
#include <QUrl>
#include <optional>
#include <string>
#include <string_view>

namespace phoneloc::ui {

// "所有文件" lists every file; the batch then goes by the file's content.
inline constexpr char kOpenFilter[] =
    "EXCEL文件或文本文件|*.xls;*.xlsx;*.txt;*.csv|CSV 文件(*.csv)|*.csv|所有文件(*.*)|*";
inline constexpr char kGridDropHint[] = "EXCEL文件或者文本文件可直接拖动至网格进行归属地批量查询！";
inline constexpr char kMemoHint[] =
    "每行要求一个手机或者固话号码，可以手动填写，也可以从其它地方复制过来，如果是查询文本文件或者EXCEL文件，"
    "请通过上方“选择待处理文件”按钮进行查询！";

// True when the path's extension, normalised, is .XLS, .XLSX, .TXT or .CSV.
bool IsInputFileName(std::string_view path);

// The first dropped local file, in the drop's order, that is an input file
// (folders never are); without one, the first dropped file of any other
// name, which the batch then reads by its content (and says what is wrong
// with it), since a drop passed over in silence leaves the user guessing.
// The path is taken whole: Linux paths are often longer than 254 bytes,
// and a cut path could name another file.
std::optional<QString> FirstInputFile(const QList<QUrl>& urls);

// A path for the core (the file system's bytes) and back.
std::string ToCorePath(const QString& path);
QString FromCorePath(std::string_view path);

}  // namespace phoneloc::ui
