#pragma once
// The binary prefix file usually called phone.dat, read in pieces (see
// ParsePhoneDat in DbImport.h for its layout). Internal to the import.
#include <cstdint>
#include <string_view>

#include "core/locdata/ImportSource.h"

namespace phoneloc::import {

// The header: four bytes of version, the offset of the index.
inline constexpr std::size_t kDatHeader = 8;

// What a source is, from its name, its first bytes (at least the header's
// when it has them) and its size.
SourceKind KindOf(std::string_view head, std::uint64_t size, std::string_view sourceName);

// Reads a phone.dat of size bytes into scan. Throws ImportError.
void ScanPhoneDat(std::uint64_t size, const ReadBytes& read, std::string_view source, Scan scan);

}  // namespace phoneloc::import
