#pragma once
// Writing a location database of the program's format: built beside the
// target and renamed over it whole, its snapshot written after it, writers
// of one target taking turns. Internal to the import.
#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string_view>

namespace phoneloc::import {

// Fills the six columns of row i, valid until the next call.
using RowAt = std::function<void(std::size_t i, std::array<std::string_view, 6>& columns)>;

// rowsWritten is called every few thousand rows and once more before the
// rename; whatever it throws leaves the target as it was. beforeWrite runs
// once the lock is held, so that what it learns of the target stays true
// until the new file replaces it. Throws std::system_error or DatabaseError.
void WriteDatabase(const std::filesystem::path& path, std::size_t rowCount, const RowAt& rowAt, std::string_view date,
                   const std::function<void(std::size_t)>& rowsWritten, const std::function<void()>& onWait,
                   const std::function<void()>& beforeWrite = {});

// The rows of the database at path; 0 when there is none or it cannot be
// read, since replacing such a file loses nothing.
std::size_t RowsIn(const std::filesystem::path& path);

}  // namespace phoneloc::import
