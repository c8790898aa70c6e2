#pragma once
// The batch command: a text list, a workbook or standard input looked up
// into a result table, printed or written to a file of any export format,
// de-duplicated (by the text or by the cleaned number), split into groups or
// counted on request.
#include <string>
#include <vector>

#include "cli/Cli.h"

namespace phoneloc::cli {

// phoneloc-cli batch [options] FILE|-. The options: --db PATH, --all,
// --area-code, --post-code, --card-type, --check, -o OUT, --split BY,
// --dedup, --dedup-number, --stats, --column CAPTION; what they do is said
// by the usage text in Cli.cpp.
int BatchCommand(std::vector<std::string> args, Streams io, const std::filesystem::path& appDir);

}  // namespace phoneloc::cli
