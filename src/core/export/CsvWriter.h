#pragma once
// The CSV export (RFC 4180): captions first, then one record per row, CR LF
// after every record. A field is quoted when it holds a comma, a quote, CR
// or LF, with quotes doubled inside. UTF-8 with a BOM, without which Excel
// reads the file in the local ANSI code page and garbles Chinese text; or,
// asked for, in that code page itself: GBK (see TextFileEncoding).
//
// A field that a spreadsheet would take for a formula gets a leading
// apostrophe ("'=1+1"): one starting with "=", "@", TAB or CR, or with "+"
// or "-" when the rest is not a plain number ("-5" and "+3.5" stay). A CSV
// has no cell types, so leading zeros ("0713") and long digit strings are
// written as they are and a spreadsheet may still read them as numbers;
// the .xlsx, .xls and .html exports keep them as text.
#include <filesystem>

#include "core/export/Export.h"
#include "core/export/ExportSource.h"

namespace phoneloc {

// Throws std::exception on failure; an existing file is then left as it was.
void WriteCsv(const ExportSource& source, const std::filesystem::path& file,
              TextFileEncoding encoding = TextFileEncoding::Standard);

}  // namespace phoneloc
