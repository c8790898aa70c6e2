#pragma once
// The texts the user sees, written out here once as the program must show
// them, so that the tests compare against what is required and never
// against the program's own constants. The counts in a text come from the
// functions below.
#include <cstddef>
#include <string>

namespace phoneloc::texts {

inline constexpr char kMainCaption[] = "Tolmera手机号码归属地批量查询工具V2.1";
inline constexpr char kMemoHint[] =
    "每行要求一个手机或者固话号码，可以手动填写，也可以从其它地方复制过来，如果是查询文本文件或者EXCEL文件，"
    "请通过上方“选择待处理文件”按钮进行查询！";
inline constexpr char kGridDropHint[] = "EXCEL文件或者文本文件可直接拖动至网格进行归属地批量查询！";
inline constexpr char kDatabaseLoadFailed[] = "装载本地数据库失败，请联系管理员！";
inline constexpr char kNothingToExport[] = "无任何可导出数据！";
inline constexpr char kNotExportedYet[] = "结果尚未导出，确定退出吗？";
// The save dialog's filter: the four classic formats, then .xlsx and .csv.
inline constexpr char kExportFilter[] =
    "EXCEL文件(*.xls)|*.xls|文本文件(*.txt)|*.txt|XML文件(*.xml)|*.xml|HTML文件(*.htm)|*.htm|"
    "EXCEL 2007文件(*.xlsx)|*.xlsx|CSV文件(*.csv)|*.csv";
inline constexpr char kNewVersion[] = "发现新版本，确定进入升级页面！";
inline constexpr char kNoNewVersion[] = "未发现新版本！";
inline constexpr char kUpdateUnreachable[] = "无法连接升级服务器，请稍后再试！";

// A count as every text shows it: groups of three digits between commas.
inline std::string Grouped(std::size_t n) {
  std::string digits = std::to_string(n);
  for (std::size_t at = digits.size(); at > 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// The summary after a batch over the memo or a text list.
inline std::string ListDone(std::size_t rows) { return "处理完成！共有数据" + Grouped(rows) + "行"; }
// The summary after a batch over a workbook.
inline std::string WorkbookDone(std::size_t rows) { return ListDone(rows) + "。归属地等信息位于表格的后方列中。"; }
// The summary of a de-duplication pass.
inline std::string DedupDone(std::size_t removed) { return "成功去重号码" + Grouped(removed) + "条！"; }

}  // namespace phoneloc::texts
