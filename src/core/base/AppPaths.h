#pragma once
// The application folder: where the executable lies, and with it every file
// the program reads or writes by itself.
#include <filesystem>

namespace phoneloc {

// The folder of the running executable.
std::filesystem::path ExecutableDir();

}  // namespace phoneloc
