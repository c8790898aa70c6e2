#pragma once
// CSV tables of locations, read in pieces of whole lines (see
// ParseLocationCsv in DbImport.h for what they hold). Internal to the import.
#include <functional>
#include <string>
#include <string_view>

#include "core/locdata/ImportSource.h"

namespace phoneloc::import {

// Reads the records that nextPiece hands out (false at the end) into scan.
// Throws ImportError.
void ScanLocationCsv(const std::function<bool(std::string&)>& nextPiece, std::string_view source, Scan scan);

}  // namespace phoneloc::import
