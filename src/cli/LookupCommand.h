#pragma once
#include <string>
#include <vector>

#include "cli/Cli.h"

namespace phoneloc::cli {

// phoneloc-cli lookup [--db PATH] [NUMBER...]
int LookupCommand(std::vector<std::string> args, Streams io, const std::filesystem::path& appDir);

}  // namespace phoneloc::cli
