#include "core/export/TextWriter.h"

#include "core/base/Text.h"
#include "core/export/ExportCommon.h"

namespace phoneloc {

namespace {
void PutCell(exporting::OutBuffer& out, std::string_view text, std::size_t width) {
  std::string& buf = out.Text();
  AppendOnOneLine(buf, text);
  // A control character counts one position like the blank replacing it.
  const std::size_t pos = Positions(text);
  buf.append(width - pos + 2, ' ');
}
}  // namespace

void WriteTxt(const ExportSource& source, const std::filesystem::path& file) {
  const std::vector<std::size_t> widths = exporting::ColumnPositions(source);
  const std::size_t cols = source.ColumnCount(), rows = source.RowCount();
  AtomicFile f(file);
  exporting::OutBuffer out(f);
  for (std::size_t c = 0; c < cols; ++c) PutCell(out, source.Caption(c), widths[c]);
  out.Put("\r\n");
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < cols; ++c) PutCell(out, source.Cell(r, c), widths[c]);
    out.Put("\r\n");
  }
  out.Flush();
  f.Commit();
}

}  // namespace phoneloc
