#pragma once
#include <string>
#include <vector>

#include "cli/Cli.h"

namespace phoneloc::cli {

// phoneloc-cli batch FILE|- [--area-code] [--post-code] [--card-type] [--all] [--db PATH]
int BatchCommand(std::vector<std::string> args, Streams io, const std::filesystem::path& appDir);

}  // namespace phoneloc::cli
