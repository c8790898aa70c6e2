#pragma once
// The plain text export: columns lined up with blanks for a fixed-width
// font, the way the grid looks.
//
// One line per row, captions first, each line ending in CR LF. Every cell
// is followed by blanks up to the width of its column's widest text
// (captions included) and then two more, the last cell of a line too.
// Widths are counted in positions: an ASCII character one, any other two, as
// CJK characters take two columns of a fixed-width font, and GBK two bytes.
// UTF-8 without a BOM as standard, or in GBK or UTF-8 with a BOM as asked
// (see TextFileEncoding); a character GBK lacks goes in GB18030's four
// bytes and still counts two, as it takes two columns. Control characters (TAB, CR, LF included) are written as one
// blank each so that a row stays on one line and the columns stay aligned.
#include <filesystem>

#include "core/export/Export.h"
#include "core/export/ExportSource.h"

namespace phoneloc {

// Throws std::exception on failure; an existing file is then left as it was.
void WriteTxt(const ExportSource& source, const std::filesystem::path& file,
              TextFileEncoding encoding = TextFileEncoding::Standard);

}  // namespace phoneloc
