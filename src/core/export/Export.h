#pragma once
// Saving what the grid shows to a file, in the format its extension names.
//
// Every format writes a temporary file beside the target and renames it
// over the target at the end, so a failed export leaves an existing file as
// it was and no partial file behind. Rows stream to disk; see the writers
// for each layout: TextWriter.h, CsvWriter.h, XmlWriter.h, HtmlWriter.h,
// XlsWriter.h, XlsxWriter.h.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "core/export/ExportSource.h"

namespace phoneloc {

enum class ExportFormat { Xls, Txt, Xml, Html, Xlsx, Csv };

// By extension, dot included, in any case: ".xls", ".txt", ".xml", ".htm" or
// ".html", ".xlsx", ".csv". Anything else has no format.
std::optional<ExportFormat> FormatForExtension(std::string_view ext);

// The extension the format's files get: ".xls", ".txt", ".xml", ".html",
// ".xlsx", ".csv".
std::string_view ExportExtension(ExportFormat format);

// The name the export is written under: the chosen name with its extension
// replaced by the format's, so "result.htm" becomes "result.html" and
// "result.TXT" becomes "result.txt".
std::filesystem::path ExportFileName(const std::filesystem::path& chosen, ExportFormat format);

struct ExportTarget {
  std::filesystem::path file;
  ExportFormat format;
};

// What a chosen name asks for: the format of its extension, written under
// ExportFileName; a name with none of the known extensions gets the
// fallback format and that format's extension added ("result" and
// "result.v2" become "result.xls" and "result.v2.xls" for Xls).
ExportTarget ResolveExportTarget(const std::filesystem::path& chosen, ExportFormat fallback);

// Writes the file exactly as named. Throws std::exception with a message on
// any failure.
void ExportTo(const ExportSource& source, const std::filesystem::path& file, ExportFormat format);

// How far an export has come: done of total steps, where a step is a row
// read by one of the writer's passes over the rows. Called from the thread
// that exports, at every row and once more with done == total at the end.
// Returning false stops the export.
using ExportProgress = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// What ExportTo throws when its progress asked it to stop. Like any other
// failure it leaves no file behind and an existing target untouched.
class ExportCancelled : public std::runtime_error {
 public:
  ExportCancelled() : std::runtime_error("The export was cancelled") {}
};

// ExportTo with progress; an empty progress is the same as none.
void ExportTo(const ExportSource& source, const std::filesystem::path& file, ExportFormat format,
              const ExportProgress& progress);

}  // namespace phoneloc
