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
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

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

// The encoding of a text (.txt) or CSV export. Standard is each format's
// own: UTF-8 without a BOM for .txt, with one for .csv. Gbk is what Notepad
// on older Windows and Excel's text import assume on a Chinese system
// (GB18030 for the characters GBK lacks); Utf8Bom is UTF-8 that those tell
// by its BOM. The other formats name their encoding inside and ignore it.
enum class TextFileEncoding { Standard, Gbk, Utf8Bom };

struct ExportOptions {
  TextFileEncoding encoding = TextFileEncoding::Standard;
};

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
void ExportTo(const ExportSource& source, const std::filesystem::path& file, ExportFormat format,
              const ExportOptions& options = {});

// The sheets ExportTo makes of rows rows in a workbook format, in order
// (Sheet1, Sheet2, ... as the format's sheets fill up); none for the other
// formats.
std::vector<std::string> ExportSheetNames(std::size_t rows, ExportFormat format);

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
              const ExportProgress& progress, const ExportOptions& options = {});

// Writing the rows in groups: a workbook (.xlsx, .xls) gets a sheet per
// group, named after it; the other formats a file per group beside the
// chosen name, "名单.csv" giving "名单-广东.csv". Groups come in the order
// given (the largest first, as the caller sorts them).
struct ExportGroup {
  std::string name;                 // empty for the rows without a value
  std::vector<std::uint32_t> rows;  // rows of the source, in the order written
};

inline constexpr std::size_t kMaxExportGroups = 1000;
// The name of the group of rows without a value.
inline constexpr char kUnknownGroupName[] = "未知";

// What a grouped export refuses before it writes anything: too many groups,
// or a name that cannot be written. what() is the reason in the user's
// words.
class ExportRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a grouped export refuses when one of its files is the file its rows
// were read from (by any name: a link, another path, a hard link).
class ExportWouldReplaceInput : public ExportRefused {
 public:
  ExportWouldReplaceInput(const std::string& text, std::filesystem::path file)
      : ExportRefused(text), file_(std::move(file)) {}
  // The group's file that is the input.
  const std::filesystem::path& File() const { return file_; }

 private:
  std::filesystem::path file_;
};

// Throws ExportWouldReplaceInput when one of files is input, which may be
// empty (no file was read).
void RefuseExportOverInput(std::span<const std::filesystem::path> files, const std::filesystem::path& input);

// A grouped export whose files could not all take their names: what() says
// which one and why in the user's words, Detail() the system's reason for
// the error log. Every file is as it was before the export.
class ExportFailed : public std::runtime_error {
 public:
  ExportFailed(const std::string& text, std::string detail) : std::runtime_error(text), detail_(std::move(detail)) {}
  const std::string& Detail() const { return detail_; }

 private:
  std::string detail_;
};

// Sheet names for the groups, in order, as Excel accepts them: at most 31
// characters, none of []:*?/\, no apostrophe first or last, not "History",
// unique whatever the letter case; the group without a value is "未知".
std::vector<std::string> WorkbookSheetNames(std::span<const std::string> groupNames);

// The files of the groups, in order, beside file: its stem, "-", the group
// name with the characters a file name cannot hold as "_", and file's
// extension; unique whatever the letter case.
std::vector<std::filesystem::path> GroupFileNames(const std::filesystem::path& file,
                                                  std::span<const std::string> groupNames);

// The sheets ExportGroupsTo makes of groups in a workbook format, in order:
// a sheet per group (WorkbookSheetNames), and for a group longer than a
// sheet holds the sheets it goes on in; none for the other formats.
std::vector<std::string> GroupSheetNames(std::span<const ExportGroup> groups, ExportFormat format);

// Writes the groups of source to file (see ExportFileName for the format's
// extension). Refuses (ExportRefused) more than kMaxExportGroups groups, a
// file that cannot be written (no such folder, a folder not writable, a
// name too long, a folder or device in the way), and a file that is input
// (ExportWouldReplaceInput), before anything is written. A workbook is
// written like ExportTo; the files of the other formats are written under
// temporary names beside the files they replace (a name that is a symbolic
// link keeps it) and take their names only when all are complete, so a
// failure or a cancel leaves every file as it was, and one that cannot take
// its name puts the others back (ExportFailed). Returns the files written.
std::vector<std::filesystem::path> ExportGroupsTo(const ExportSource& source, std::span<const ExportGroup> groups,
                                                  const std::filesystem::path& file, ExportFormat format,
                                                  const ExportProgress& progress = {},
                                                  const std::filesystem::path& input = {},
                                                  const ExportOptions& options = {});

}  // namespace phoneloc
