#include "core/export/XmlWriter.h"

#include "core/export/ExportCommon.h"

namespace phoneloc {

void WriteXml(const ExportSource& source, const std::filesystem::path& file) {
  const std::size_t cols = source.ColumnCount(), rows = source.RowCount();
  AtomicFile f(file);
  exporting::OutBuffer out(f);
  out.Put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<phoneloc-export version=\"1\">\n<columns>\n");
  for (std::size_t c = 0; c < cols; ++c) {
    std::string& buf = out.Text();
    buf += "<column index=\"";
    buf += std::to_string(c + 1);
    buf += "\" caption=\"";
    exporting::AppendXmlEscaped(buf, source.Caption(c), true);
    buf += "\"/>\n";
  }
  out.Put("</columns>\n<rows>\n");
  for (std::size_t r = 0; r < rows; ++r) {
    std::string& buf = out.Text();
    buf += "<row>";
    for (std::size_t c = 0; c < cols; ++c) {
      const std::string_view v = source.Cell(r, c);
      if (v.empty()) {
        buf += "<cell/>";
        continue;
      }
      buf += "<cell>";
      exporting::AppendXmlEscaped(buf, v, false);
      buf += "</cell>";
    }
    buf += "</row>\n";
    out.MaybeFlush();
  }
  out.Put("</rows>\n</phoneloc-export>\n");
  out.Flush();
  f.Commit();
}

}  // namespace phoneloc
