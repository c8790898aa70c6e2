#include "LookupCommand.h"

#include <istream>
#include <ostream>

#include "CliCommon.h"
#include "frame/Text.h"
#include "lookup/ResultTable.h"
#include "lookup/Segments.h"

namespace phoneloc::cli {
namespace {

// The echoed input and the fields go out on one line each, a TAB or line
// break in them as a blank, so that the columns never shift.
void AppendResult(std::string& out, AppCore& core, std::string_view number) {
  AppendOnOneLine(out, number);
  const NumberMatch m = core.Lookup(number);
  if (m.HasRow()) {
    for (LocField f : {LocField::Province, LocField::City, LocField::AreaCode, LocField::PostCode}) {
      out += '\t';
      AppendOnOneLine(out, core.CurrentField(f));
    }
    out += '\t';
    AppendOnOneLine(out, m.IsLandline() ? std::string_view(kLandlineCardType) : core.CurrentField(LocField::RunComp));
  } else {
    // Only a mobile number's segment known: its card type alone.
    out += "\t\t\t\t\t";
    out += SegmentCardType(m.kind == MatchKind::Segment ? m.index : -1);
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
