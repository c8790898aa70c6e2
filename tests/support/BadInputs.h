#pragma once
// Files a user can hand the batch run that it must refuse with a clear
// message: the same table for the run itself and for the command line.
#include <filesystem>
#include <string>
#include <vector>

namespace phoneloc::test {

struct BadInput {
  std::string what;   // for the test output
  std::filesystem::path path;
  std::string reason;  // a piece of the message that says what is wrong
  // The file exists but cannot be read; root could read it all the same.
  bool unreadable = false;
};

// Makes the inputs in folder (which must exist) and returns them.
std::vector<BadInput> MakeBadInputs(const std::filesystem::path& folder);

// Number of entries in an error log's text (each ends with CR LF).
std::size_t LogEntries(const std::filesystem::path& errorLog);

}  // namespace phoneloc::test
