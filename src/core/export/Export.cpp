#include "core/export/Export.h"

#include <algorithm>
#include <stdexcept>

#include "core/base/Text.h"
#include "core/export/CsvWriter.h"
#include "core/export/HtmlWriter.h"
#include "core/export/TextWriter.h"
#include "core/export/XlsWriter.h"
#include "core/export/XlsxWriter.h"
#include "core/export/XmlWriter.h"

namespace phoneloc {

std::optional<ExportFormat> FormatForExtension(std::string_view ext) {
  const std::string e = UpperAscii(ext);
  if (e == ".XLS") return ExportFormat::Xls;
  if (e == ".TXT") return ExportFormat::Txt;
  if (e == ".XML") return ExportFormat::Xml;
  if (e == ".HTM" || e == ".HTML") return ExportFormat::Html;
  if (e == ".XLSX") return ExportFormat::Xlsx;
  if (e == ".CSV") return ExportFormat::Csv;
  return std::nullopt;
}

std::string_view ExportExtension(ExportFormat format) {
  switch (format) {
    case ExportFormat::Xls: return ".xls";
    case ExportFormat::Txt: return ".txt";
    case ExportFormat::Xml: return ".xml";
    case ExportFormat::Html: return ".html";
    case ExportFormat::Xlsx: return ".xlsx";
    case ExportFormat::Csv: return ".csv";
  }
  return {};
}

std::filesystem::path ExportFileName(const std::filesystem::path& chosen, ExportFormat format) {
  std::filesystem::path p = chosen;
  p.replace_extension(ExportExtension(format));
  return p;
}

ExportTarget ResolveExportTarget(const std::filesystem::path& chosen, ExportFormat fallback) {
  if (const auto format = FormatForExtension(chosen.extension().native()))
    return {ExportFileName(chosen, *format), *format};
  std::filesystem::path p = chosen;
  p += ExportExtension(fallback);
  return {p, fallback};
}

std::vector<std::string> ExportSheetNames(std::size_t rows, ExportFormat format) {
  if (format != ExportFormat::Xls && format != ExportFormat::Xlsx) return {};
  const std::size_t perSheet = format == ExportFormat::Xls ? kXlsDataRowsPerSheet : kXlsxDataRowsPerSheet;
  std::vector<std::string> names;
  const std::size_t sheets = rows == 0 ? 1 : (rows + perSheet - 1) / perSheet;
  for (std::size_t s = 1; s <= sheets; ++s) names.push_back("Sheet" + std::to_string(s));
  return names;
}

void ExportTo(const ExportSource& source, const std::filesystem::path& file, ExportFormat format,
              const ExportOptions& options) {
  switch (format) {
    case ExportFormat::Xls: return WriteXls(source, file);
    case ExportFormat::Txt: return WriteTxt(source, file, options.encoding);
    case ExportFormat::Xml: return WriteXml(source, file);
    case ExportFormat::Html: return WriteHtml(source, file);
    case ExportFormat::Xlsx: return WriteXlsx(source, file);
    case ExportFormat::Csv: return WriteCsv(source, file, options.encoding);
  }
  throw std::invalid_argument("unknown export format");
}

namespace {

// How often each writer reads the rows: the text and workbook writers first
// measure the columns (or collect the shared strings), then write.
std::uint64_t RowPasses(ExportFormat format) {
  switch (format) {
    case ExportFormat::Xls:
    case ExportFormat::Txt:
    case ExportFormat::Xlsx:
      return 2;
    case ExportFormat::Xml:
    case ExportFormat::Html:
    case ExportFormat::Csv:
      break;
  }
  return 1;
}

// Counts the rows the writer reads and asks the caller whether to go on
// whenever it moves to another row; the writers need no knowledge of it.
class ProgressSource : public ExportSource {
 public:
  ProgressSource(const ExportSource& inner, std::uint64_t passes, const ExportProgress& progress)
      : inner_(inner), progress_(progress), rows_(inner.RowCount()), total_(passes * rows_) {}

  std::size_t ColumnCount() const override { return inner_.ColumnCount(); }
  std::string_view Caption(std::size_t col) const override { return inner_.Caption(col); }
  std::size_t RowCount() const override { return rows_; }
  std::string_view Cell(std::size_t row, std::size_t col) const override {
    if (row != lastRow_) {
      // A writer that starts over at an earlier row begins its next pass.
      if (lastRow_ != kNone && row < lastRow_) ++pass_;
      lastRow_ = row;
      const std::uint64_t done = std::min<std::uint64_t>(pass_ * rows_ + row, total_ ? total_ - 1 : 0);
      if (!progress_(done, total_)) throw ExportCancelled();
    }
    return inner_.Cell(row, col);
  }
  bool HasTypedCells() const override { return inner_.HasTypedCells(); }
  CellKind Kind(std::size_t row, std::size_t col) const override { return inner_.Kind(row, col); }
  // The file is complete by then: a late stop changes nothing.
  void Finish() const { progress_(total_, total_); }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  const ExportSource& inner_;
  const ExportProgress& progress_;
  std::uint64_t rows_;
  std::uint64_t total_;
  mutable std::size_t lastRow_ = kNone;
  mutable std::uint64_t pass_ = 0;
};

}  // namespace

void ExportTo(const ExportSource& source, const std::filesystem::path& file, ExportFormat format,
              const ExportProgress& progress, const ExportOptions& options) {
  if (!progress) return ExportTo(source, file, format, options);
  const ProgressSource counted(source, RowPasses(format), progress);
  // Asked once before anything is written, so a stop requested early costs nothing.
  if (!progress(0, counted.RowCount() * RowPasses(format))) throw ExportCancelled();
  ExportTo(counted, file, format, options);
  counted.Finish();
}

}  // namespace phoneloc
