#pragma once
// The HTML export: a complete page with one table, captions in <thead> and
// the rows in <tbody>, to open in a browser or paste into a document.
// Texts are escaped like XML text; cells keep their line breaks and blanks
// (white-space: pre-wrap). The page title is the file name without its
// extension.
//
// Spreadsheets that open the page read "0713" as the number 713 and
// "=1+1" as a formula unless a cell says it holds text: every cell carries
// the text format for Excel (mso-number-format in the style sheet) and for
// LibreOffice (the sdnum attribute).
#include <filesystem>

#include "core/export/ExportSource.h"

namespace phoneloc {

// Throws std::exception on failure; an existing file is then left as it was.
void WriteHtml(const ExportSource& source, const std::filesystem::path& file);

}  // namespace phoneloc
