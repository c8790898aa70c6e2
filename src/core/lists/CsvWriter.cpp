#include "lists/CsvWriter.h"

#include "lists/ExportCommon.h"

namespace phoneloc {

namespace {
void PutField(std::string& out, std::string_view v) {
  if (v.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(v);
    return;
  }
  out.push_back('"');
  for (char c : v) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}
}  // namespace

void WriteCsv(const ExportSource& source, const std::filesystem::path& file) {
  const std::size_t cols = source.ColumnCount(), rows = source.RowCount();
  AtomicFile f(file);
  exporting::OutBuffer out(f);
  out.Put("\xEF\xBB\xBF");
  for (std::size_t r = 0; r <= rows; ++r) {
    std::string& buf = out.Text();
    for (std::size_t c = 0; c < cols; ++c) {
      if (c > 0) buf.push_back(',');
      const std::string_view v = r == 0 ? source.Caption(c) : source.Cell(r - 1, c);
      // A lone empty field would make an empty line, which readers skip.
      if (cols == 1 && v.empty()) buf.append("\"\"");
      else PutField(buf, v);
    }
    buf.append("\r\n");
    out.MaybeFlush();
  }
  out.Flush();
  f.Commit();
}

}  // namespace phoneloc
