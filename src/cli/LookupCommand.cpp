#include "LookupCommand.h"

#include <istream>
#include <ostream>

#include "CliCommon.h"
#include "frame/Text.h"

namespace phoneloc::cli {
namespace {

// The echoed input and the fields go out on one line each, a TAB or line
// break in them as a blank, so that the columns never shift.
void AppendResult(std::string& out, AppCore& core, std::string_view number) {
  AppendOnOneLine(out, number);
  bool landline = false;
  if (core.LookupNumber(number, landline)) {
    for (LocField f : {LocField::Province, LocField::City, LocField::AreaCode, LocField::PostCode}) {
      out += '\t';
      AppendOnOneLine(out, core.CurrentField(f));
    }
    out += '\t';
    AppendOnOneLine(out, landline ? std::string_view("固话号码") : core.CurrentField(LocField::RunComp));
  } else {
    out += "\t\t\t\t\t";
  }
  out += '\n';
}

}  // namespace

int LookupCommand(std::vector<std::string> args, Streams io, const std::filesystem::path& appDir) {
  auto db = TakeOption(args, "db");
  RejectUnknownOptions(args);
  StreamReporter reporter(io.err);
  auto core = OpenCore(appDir, db, reporter, io.err);
  if (!core) return 2;

  std::string out;
  if (!args.empty()) {
    for (const auto& a : args) AppendResult(out, *core, a);
    io.out << out;
    return 0;
  }
  const std::string input = ReadAllInput(io.in);
  out.reserve(input.size() * 4);
  constexpr std::size_t kFlushAt = 1 << 20;
  for (std::string_view line : SplitLines(input)) {
    AppendResult(out, *core, line);
    if (out.size() >= kFlushAt) {
      io.out.write(out.data(), static_cast<std::streamsize>(out.size()));
      out.clear();
    }
  }
  io.out.write(out.data(), static_cast<std::streamsize>(out.size()));
  io.out.flush();
  return io.out ? 0 : 1;
}

}  // namespace phoneloc::cli
