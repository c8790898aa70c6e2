#pragma once
// The Excel 97-2003 export (.xls): a BIFF8 workbook in a compound file,
// written without a library.
//
// Every cell is a text cell (LABELSST into one shared string table), so
// numbers keep their leading zeros and all their digits; only the numbers
// and dates a source says were such in the workbook they were copied from
// (ExportSource::Kind) are NUMBER cells again, dates with a date format.
// Captions (bold) are
// in row 1 of every sheet. A BIFF8 sheet holds 65,536 rows; more data rows
// continue on "Sheet2" and so on, each again with the captions. At most 256
// columns; a text is cut at 32,767 characters, the limit of an Excel cell.
//
// Memory: the shared string table and an index of its texts stay in memory
// (each distinct text once); the cell records stream to disk. The rows are
// read twice: once to collect the texts and the column widths, once to
// write the cells.
#include <cstddef>
#include <filesystem>
#include <span>

#include "core/export/ExportSource.h"

namespace phoneloc {

inline constexpr std::size_t kXlsDataRowsPerSheet = 65536 - 1;

// Throws std::exception on failure; an existing file is then left as it was.
// dataRowsPerSheet is smaller only in tests.
void WriteXls(const ExportSource& source, const std::filesystem::path& file,
              std::size_t dataRowsPerSheet = kXlsDataRowsPerSheet);

// A workbook of these sheets in this order, the first one selected, each
// with the captions of its source in row 1. A sheet with more than
// kXlsDataRowsPerSheet rows, or without a name, is refused
// (std::invalid_argument) before anything is written.
void WriteXlsSheets(std::span<const ExportSheet> sheets, const std::filesystem::path& file);

}  // namespace phoneloc
