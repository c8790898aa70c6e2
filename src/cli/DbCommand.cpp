#include "cli/DbCommand.h"

#include <cmath>
#include <cstdio>
#include <ostream>

#include "cli/CliCommon.h"
#include "core/base/AtomicFile.h"
#include "core/base/Text.h"
#include "core/locdata/DbImport.h"
#include "core/locdata/DbInfo.h"
#include "core/lookup/AppCore.h"

namespace phoneloc::cli {
namespace {


std::filesystem::path DatabaseArg(std::vector<std::string>& args, const std::filesystem::path& appDir) {
  auto db = TakeOption(args, "db");
  return db ? std::filesystem::path(*db) : DatabaseIn(appDir);
}

std::string PadPositions(std::string_view s, std::size_t width) {
  std::string r(s);
  for (std::size_t n = Positions(s); n < width; ++n) r += ' ';
  return r;
}

std::string OnOneLine(std::string_view s) {
  std::string r;
  AppendOnOneLine(r, s);
  return r;
}

int Import(std::vector<std::string> args, Streams io, const std::filesystem::path& appDir) {
  auto output = TakeOutput(args);
  auto date = TakeOption(args, "date");
  RejectUnknownOptions(args);
  if (args.empty()) throw UsageError{"db import needs at least one source file"};
  // Without -o the import replaces the database the program reads.
  const std::string out = output ? *output : ImportTargetIn(appDir).string();

  std::vector<std::filesystem::path> sources(args.begin(), args.end());
  // A script cannot be asked; it is told, and the import goes on.
  auto warnShrink = [&](std::size_t before, std::size_t after) {
    io.err << "phoneloc-cli: warning: " << out << " held " << before << " rows; the new database has " << after
           << ", less than half\n";
    return true;
  };
  ImportSummary s = ImportLocationData(
      sources, out, date, {},
      [&] {
        io.err << "phoneloc-cli: another import is writing " << out << "; waiting for it to finish\n" << std::flush;
      },
      warnShrink);
  for (const auto& src : s.sources) {
    io.err << src.name << ": " << (src.kind == SourceKind::PhoneDat ? "phone.dat" : "CSV") << ", "
           << src.rowsRead << " rows read, " << src.duplicates << " duplicate prefixes ignored";
    if (src.skipped) {
      io.err << ", " << src.skipped << " entries skipped (at byte";
      if (src.skippedAt.size() > 1) io.err << 's';
      for (std::size_t i = 0; i < src.skippedAt.size(); ++i) io.err << (i ? ", " : " ") << src.skippedAt[i];
      if (src.skipped > src.skippedAt.size()) io.err << ", ...";
      io.err << "; first: " << src.firstSkipReason << ')';
    }
    if (src.unknownCardTypes) io.err << ", " << src.unknownCardTypes << " with unknown card type (未知)";
    if (!src.date.empty()) io.err << ", date " << src.date;
    io.err << '\n';
  }
  io.err << out << ": " << s.rowsWritten << " rows written";
  if (s.replaced) io.err << " (" << s.replaced << " replaced by later sources)";
  io.err << ", date " << (s.date.empty() ? std::string("(none)") : s.date) << '\n';
  return 0;
}

int Info(std::vector<std::string> args, Streams io, const std::filesystem::path& appDir) {
  const auto db = DatabaseArg(args, appDir);
  RejectUnknownOptions(args);
  if (!args.empty()) throw UsageError{"db info takes no file; use --db PATH"};

  const DatabaseInfo info = ReadDatabaseInfo(db);
  std::string o;
  o += "Database:  " + db.string() + "\n";
  o += "Rows:      " + std::to_string(info.rows) + "\n";
  o += "Date:      " + (info.hasDate ? info.date : std::string("(none)")) + "\n";
  o += "Card types:\n";
  for (const auto& [name, count] : info.cardTypes)
    o += "  " + PadPositions(name.empty() ? "(empty)" : OnOneLine(name), 20) + std::to_string(count) + "\n";
  o += "Segments (prefixes present of 10000 each):\n";
  char line[64];
  for (std::size_t i = 0; i < info.segments.size(); ++i) {
    const std::uint32_t n = info.segments[i];
    // Rounded down, so that a segment lacking a single prefix never shows 100.0%.
    const unsigned tenths = n * 1000u / kPrefixesPerSegment;
    std::snprintf(line, sizeof line, "%d  %5u/%d  %3u.%u%%\n", kFirstSegment + static_cast<int>(i), n,
                  kPrefixesPerSegment, tenths / 10, tenths % 10);
    o += line;
  }
  o += "Rows outside 1300000-1999999: " + std::to_string(info.otherKeys) + "\n";
  io.out << o;
  return 0;
}

int Export(std::vector<std::string> args, Streams io, const std::filesystem::path& appDir) {
  auto out = TakeOutput(args);
  const auto db = DatabaseArg(args, appDir);
  RejectUnknownOptions(args);
  if (!out) throw UsageError{"db export needs -o FILE.csv"};
  if (!args.empty()) throw UsageError{"db export takes no file other than -o; use --db PATH"};

  std::string date;
  const std::vector<LocationRow> rows = ReadLocationRows(db, &date);
  WriteFileAtomic(*out, FormatLocationCsv(rows, date));
  io.err << *out << ": " << rows.size() << " rows written\n";
  return 0;
}

}  // namespace

int DbCommand(std::vector<std::string> args, Streams io, const std::filesystem::path& appDir) {
  if (args.empty()) throw UsageError{"db needs import, info or export"};
  const std::string sub = args[0];
  args.erase(args.begin());
  if (sub == "import") return Import(std::move(args), io, appDir);
  if (sub == "info") return Info(std::move(args), io, appDir);
  if (sub == "export") return Export(std::move(args), io, appDir);
  throw UsageError{"unknown db command " + sub};
}

}  // namespace phoneloc::cli
