#pragma once
// The Excel 2007+ export (.xlsx): the few parts a result workbook needs,
// written by us straight into the zip file. The sheets are deflated at a
// fast level on every processor while the rows are formatted; texts that
// repeat go to the shared string table.
//
// Every cell is a text cell, so numbers keep their leading zeros and all
// their digits; only the numbers and dates a source says were such in the
// workbook they were copied from (ExportSource::Kind) are number cells
// again, dates with a date format. Captions (bold) are in row 1 of every sheet. A sheet holds
// 1,048,576 rows; more data rows continue on "Sheet2" and so on, each again
// with the captions. Control characters are stored as Excel escapes them
// (_x0001_); U+FFFE and U+FFFF, which XML cannot carry, are left out.
#include <cstddef>
#include <filesystem>
#include <span>

#include "core/export/ExportSource.h"

namespace phoneloc {

inline constexpr std::size_t kXlsxDataRowsPerSheet = 1048576 - 1;

// Throws std::exception on failure; an existing file is then left as it was.
// dataRowsPerSheet is smaller only in tests.
void WriteXlsx(const ExportSource& source, const std::filesystem::path& file,
               std::size_t dataRowsPerSheet = kXlsxDataRowsPerSheet);

// A workbook of these sheets in this order, the first one selected; each
// with the captions of its source in row 1 and its columns as wide as its
// own texts. A sheet with more than kXlsxDataRowsPerSheet rows, or without
// a name, is refused (std::invalid_argument) before anything is written.
void WriteXlsxSheets(std::span<const ExportSheet> sheets, const std::filesystem::path& file);

}  // namespace phoneloc
