#pragma once
// What a file holds when its name does not say it ("所有文件(*.*)", a file
// without a known extension): a workbook is told by its first bytes, as the
// spreadsheet programs tell it; everything else is taken for text.
#include <string_view>

namespace phoneloc {

enum class ContentKind { Xlsx, Xls, Text };

// From the file's first bytes (eight are enough): a zip archive is taken for
// an .xlsx, a compound file or an Excel 2.x-4.0 stream for an .xls (whose
// reader says what is wrong with either if they are something else).
ContentKind KindOfContent(std::string_view head);

}  // namespace phoneloc
