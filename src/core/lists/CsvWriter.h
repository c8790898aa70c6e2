#pragma once
// The CSV export (RFC 4180): captions first, then one record per row, CR LF
// after every record. A field is quoted when it holds a comma, a quote, CR
// or LF, with quotes doubled inside. UTF-8 with a BOM, without which Excel
// reads the file in the local ANSI code page and garbles Chinese text.
#include <filesystem>

#include "lists/ExportSource.h"

namespace phoneloc {

// Throws std::exception on failure; an existing file is then left as it was.
void WriteCsv(const ExportSource& source, const std::filesystem::path& file);

}  // namespace phoneloc
