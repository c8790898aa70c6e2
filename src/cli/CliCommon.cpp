#include "cli/CliCommon.h"

#include <cerrno>
#include <ios>
#include <istream>
#include <ostream>
#include <string>

#include "core/base/Codec.h"
#include "core/base/Config.h"
#include "core/base/InputFile.h"
#include "core/lookup/LocationDatabase.h"

namespace phoneloc::cli {

void StreamReporter::ShowBox(BoxIcon, std::string_view text, std::string_view caption) {
  // One line per box, so that scripts can read standard error line by line:
  // the line breaks of a box text become blanks.
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') {
      line += text[i];
    } else if (!line.empty() && line.back() != ' ') {
      line += ' ';
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  err_ << caption << ": " << line << '\n';
}

std::optional<std::string> TakeOption(std::vector<std::string>& args, const std::string& name) {
  const std::string flag = "--" + name;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == flag) {
      if (i + 1 >= args.size()) throw UsageError{flag + " needs a value"};
      std::string v = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      return v;
    }
    if (args[i].rfind(flag + "=", 0) == 0) {
      std::string v = args[i].substr(flag.size() + 1);
      args.erase(args.begin() + static_cast<long>(i));
      return v;
    }
  }
  return std::nullopt;
}

std::optional<std::string> TakeOutput(std::vector<std::string>& args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o") {
      if (i + 1 >= args.size()) throw UsageError{"-o needs a file name"};
      std::string v = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      return v;
    }
  }
  return TakeOption(args, "output");
}

bool TakeFlag(std::vector<std::string>& args, const std::string& name) {
  const std::string flag = "--" + name;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == flag) {
      args.erase(args.begin() + static_cast<long>(i));
      return true;
    }
  }
  return false;
}

void RejectUnknownOptions(const std::vector<std::string>& args) {
  for (const auto& a : args)
    if (a.size() > 1 && a[0] == '-' && !(a.size() > 1 && (a[1] >= '0' && a[1] <= '9')))
      throw UsageError{"unknown option " + a};
}

std::unique_ptr<AppCore> OpenCore(const std::filesystem::path& appDir,
                                  const std::optional<std::string>& dbPath, Reporter& reporter,
                                  std::ostream& err) {
  auto core = std::make_unique<AppCore>(appDir, reporter);
  if (dbPath) core->SetDatabasePath(*dbPath);
  SilentReporter quiet;
  core->SetReporter(quiet);
  const bool ok = core->Start([&] { LoadLookupSettings(appDir, core->AppParams()); });
  core->SetReporter(reporter);
  if (!ok) {
    err << "phoneloc-cli: cannot open the location database " << core->DatabasePath().string();
    if (!core->DBErrorText().empty()) err << ": " << core->DBErrorText();
    err << '\n';
    if (IsUsersOwnDatabase(core->DatabasePath(), appDir))
      err << "phoneloc-cli: this is the database you imported; removing it returns to the shipped data\n";
    return nullptr;
  }
  return core;
}

std::string ReadAllInput(std::istream& in, std::uint64_t maxBytes) {
  std::string data;
  char buf[1 << 16];
  // Through the buffer itself: the stream's own reading would turn a failed
  // read into a mere end of the input.
  std::streambuf& sb = *in.rdbuf();
  for (;;) {
    const auto got = static_cast<std::size_t>(sb.sgetn(buf, sizeof buf));
    if (got == 0) break;
    if (got > maxBytes - data.size()) throw InputFileError("standard input", InputFailure::TooBig, EFBIG, maxBytes);
    data.append(buf, got);
  }
  return DecodeText(data);
}

std::string StandardInputFailure(const InputFileError& e) {
  return "无法读取文件：-\r\n" + (e.Errno() == EBADF ? std::string("标准输入已关闭。") : e.Reason());
}

}  // namespace phoneloc::cli
