#pragma once
// Small general routines shared by the batch run and the file input.
#include <string>
#include <string_view>

namespace phoneloc {

// Trims characters of code 0 to 32 and turns a to z into A to Z; all other
// bytes pass unchanged. Extensions are compared in this form (".TXT").
std::string NormalizeExt(std::string_view ext);

// The part of a file name from its last "." on, dot included, when that dot
// stands after the last path separator; otherwise the empty text.
std::string_view ExtractExt(std::string_view path);

// The file name without its folder, cut before the first occurrence of its
// extension ("a.txt.txt" gives "a", ".xls" gives "").
std::string ExtractBaseName(std::string_view path);

}  // namespace phoneloc
