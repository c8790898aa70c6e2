#include "core/export/HtmlWriter.h"

#include "core/export/ExportCommon.h"

namespace phoneloc {

namespace {
constexpr char kHead[] =
    "<!DOCTYPE html>\n"
    "<html lang=\"zh-CN\">\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<title>";
constexpr char kStyle[] =
    "</title>\n"
    "<style>\n"
    "table { border-collapse: collapse; }\n"
    "th, td { border: 1px solid #999; padding: 2px 6px; text-align: left; white-space: pre-wrap; }\n"
    "th { background: #eee; }\n"
    "td { mso-number-format:\"\\@\"; }\n"
    "th { mso-number-format:\"\\@\"; }\n"
    "</style>\n"
    "</head>\n"
    "<body>\n"
    "<table>\n"
    "<thead>\n";
// The text format in LibreOffice's own attribute: it ignores mso-number-format.
constexpr char kTextTh[] = "<th sdnum=\"2052;0;@\">";
constexpr char kTextTd[] = "<td sdnum=\"2052;0;@\">";
}  // namespace

void WriteHtml(const ExportSource& source, const std::filesystem::path& file) {
  const std::size_t cols = source.ColumnCount(), rows = source.RowCount();
  AtomicFile f(file);
  exporting::OutBuffer out(f);
  out.Put(kHead);
  exporting::AppendXmlEscaped(out.Text(), file.stem().string(), false);
  out.Put(kStyle);
  {
    std::string& buf = out.Text();
    buf += "<tr>";
    for (std::size_t c = 0; c < cols; ++c) {
      buf += kTextTh;
      exporting::AppendXmlEscaped(buf, source.Caption(c), false);
      buf += "</th>";
    }
    buf += "</tr>\n</thead>\n<tbody>\n";
  }
  for (std::size_t r = 0; r < rows; ++r) {
    std::string& buf = out.Text();
    buf += "<tr>";
    for (std::size_t c = 0; c < cols; ++c) {
      buf += kTextTd;
      exporting::AppendXmlEscaped(buf, source.Cell(r, c), false);
      buf += "</td>";
    }
    buf += "</tr>\n";
    out.MaybeFlush();
  }
  out.Put("</tbody>\n</table>\n</body>\n</html>\n");
  out.Flush();
  f.Commit();
}

}  // namespace phoneloc
