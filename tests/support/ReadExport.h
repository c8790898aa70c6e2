#pragma once
// An exported file read back through Python's own readers (xlrd, openpyxl,
// csv, ElementTree, html.parser): tests/core/export/read_export.py.
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace phoneloc::test {

using ExportRow = std::vector<std::string>;

struct ExportSheet {
  std::string name;
  std::vector<ExportRow> rows;
  bool operator==(const ExportSheet&) const = default;
};

// The sheets the script finds in file; reader names its reader ("xls",
// "xlsx", "csv", "xml", "html" or "txt"). Throws when the script refuses the
// file.
std::vector<ExportSheet> ReadExportWithPython(std::string_view reader, const std::filesystem::path& file);

// The sheet's name and first rows, for test failures.
void PrintTo(const ExportSheet& s, std::ostream* os);

}  // namespace phoneloc::test
