#include "lists/Export.h"

#include <stdexcept>

#include "frame/Text.h"
#include "lists/CsvWriter.h"
#include "lists/HtmlWriter.h"
#include "lists/TextWriter.h"
#include "lists/XlsWriter.h"
#include "lists/XlsxWriter.h"
#include "lists/XmlWriter.h"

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

void ExportTo(const ExportSource& source, const std::filesystem::path& file, ExportFormat format) {
  switch (format) {
    case ExportFormat::Xls: return WriteXls(source, file);
    case ExportFormat::Txt: return WriteTxt(source, file);
    case ExportFormat::Xml: return WriteXml(source, file);
    case ExportFormat::Html: return WriteHtml(source, file);
    case ExportFormat::Xlsx: return WriteXlsx(source, file);
    case ExportFormat::Csv: return WriteCsv(source, file);
  }
  throw std::invalid_argument("unknown export format");
}

}  // namespace phoneloc
