#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "cli/Cli.h"

namespace phoneloc::cli {

// phoneloc-cli db import SOURCE... -o OUT [--date TEXT]
// phoneloc-cli db info [--db PATH]
// phoneloc-cli db export [--db PATH] -o FILE.csv
int DbCommand(std::vector<std::string> args, Streams io, const std::filesystem::path& appDir);

}  // namespace phoneloc::cli
