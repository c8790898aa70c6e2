#include "core/export/TextWriter.h"

#include "core/base/Text.h"
#include "core/export/ExportCommon.h"

namespace phoneloc {

namespace {
void PutCell(std::string& buf, std::string_view text, std::size_t width) {
  AppendOnOneLine(buf, text);
  // A control character counts one position like the blank replacing it.
  const std::size_t pos = Positions(text);
  buf.append(width - pos + 2, ' ');
}
}  // namespace

void WriteTxt(const ExportSource& source, const std::filesystem::path& file, TextFileEncoding encoding) {
  const std::vector<std::size_t> widths = exporting::ColumnPositions(source);
  const std::size_t cols = source.ColumnCount(), rows = source.RowCount();
  AtomicFile f(file);
  exporting::OutBuffer out(f);
  exporting::LineEncoder encoder(encoding == TextFileEncoding::Gbk, encoding == TextFileEncoding::Utf8Bom);
  encoder.Start(out);
  std::string line;
  for (std::size_t r = 0; r <= rows; ++r) {
    line.clear();
    for (std::size_t c = 0; c < cols; ++c) PutCell(line, r == 0 ? source.Caption(c) : source.Cell(r - 1, c), widths[c]);
    line += "\r\n";
    encoder.Put(out, line);
  }
  out.Flush();
  f.Commit();
}

}  // namespace phoneloc
