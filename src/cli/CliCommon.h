#pragma once
// Pieces the subcommands share: option parsing, opening the database,
// reading standard input.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Cli.h"
#include "core/base/InputFile.h"
#include "core/base/Reporter.h"
#include "core/lookup/AppCore.h"

namespace phoneloc::cli {

// Prints message boxes as one line each on standard error.
class StreamReporter : public Reporter {
 public:
  explicit StreamReporter(std::ostream& err) : err_(err) {}
  void ShowBox(BoxIcon icon, std::string_view text, std::string_view caption) override;

 private:
  std::ostream& err_;
};

// Thrown for a wrong command line; Run prints it with the usage hint.
struct UsageError {
  std::string message;
};

// Removes "--name VALUE" or "--name=VALUE" from args.
std::optional<std::string> TakeOption(std::vector<std::string>& args, const std::string& name);
// Removes "-o FILE" (or "--output FILE") from args.
std::optional<std::string> TakeOutput(std::vector<std::string>& args);
// Removes a flag "--name" from args; true when it was there.
bool TakeFlag(std::vector<std::string>& args, const std::string& name);
// Throws UsageError if any argument still starts with "-" (other than "-").
void RejectUnknownOptions(const std::vector<std::string>& args);

// The shared objects with the database opened, or an empty pointer after a
// one-line error on standard error when the database cannot be opened.
std::unique_ptr<AppCore> OpenCore(const std::filesystem::path& appDir,
                                  const std::optional<std::string>& dbPath, Reporter& reporter,
                                  std::ostream& err);

// All of standard input, decoded to UTF-8. Throws InputFileError past
// maxBytes (TooBig) and when it cannot be read.
std::string ReadAllInput(std::istream& in, std::uint64_t maxBytes = UINT64_MAX);

// The message box text for standard input that could not be read.
std::string StandardInputFailure(const InputFileError& e);

}  // namespace phoneloc::cli
