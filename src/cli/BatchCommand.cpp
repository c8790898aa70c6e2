#include "cli/BatchCommand.h"

#include <algorithm>
#include <filesystem>
#include <istream>
#include <ostream>
#include <string>

#include "cli/CliCommon.h"
#include "core/base/TaskGroup.h"
#include "core/base/Text.h"
#include "core/base/InputFile.h"
#include "core/results/Dedup.h"
#include "core/export/Export.h"
#include "core/export/NumberMask.h"
#include "core/results/ExportGroups.h"
#include "core/results/ResultTableSource.h"
#include "core/results/Statistics.h"
#include "core/lookup/BatchRun.h"
#include "core/lookup/ResultTable.h"

namespace phoneloc::cli {
namespace {

// The batch run's host on a terminal: the memo is standard input, progress
// goes to standard error when that is a terminal.
class CliBatchHost : public BatchHost {
 public:
  CliBatchHost(Reporter& reporter, Streams io, std::string memo)
      : reporter_(reporter), io_(io), memo_(std::move(memo)) {}
  Reporter& Reports() override { return reporter_; }
  std::string MemoText() override { return memo_; }
  void SetMemoText(std::string_view) override {}
  void SetProgressMax(std::int64_t max) override { max_ = max; }
  void SetProgress(std::int64_t pos) override {
    if (!io_.errIsTerminal || max_ <= 0) return;
    if (pos == 0 && shown_) {
      io_.err << "\r\x1b[K" << std::flush;
      shown_ = false;
      return;
    }
    io_.err << "\r" << pos << " / " << max_ << std::flush;
    shown_ = true;
  }
  void ProcessMessages() override {}
  void SetMainWindowEnabled(bool) override {}
  void BeginTableUpdate() override {}
  void EndTableUpdate() override {}
  void BindGridColumns() override {}
  void ShowFirstRow() override {}
  // --column: the first column with that caption, when none is headed 手机.
  int ChoosePhoneColumn(const std::vector<std::string>& captions) override {
    asked = true;
    for (std::size_t i = 0; i < captions.size(); ++i)
      if (column && captions[i] == *column) return static_cast<int>(i);
    return -1;
  }

  std::optional<std::string> column;
  bool asked = false;

 private:
  Reporter& reporter_;
  Streams io_;
  std::string memo_;
  std::int64_t max_ = 0;
  bool shown_ = false;
};

// A TAB or line break inside a cell would shift the columns, so every
// control character is written as one blank, as in the .txt export.
// masked: the field whose numbers --mask hides (past the last: none).
void AppendRows(const ResultTable& t, std::size_t from, std::size_t to, std::size_t masked, std::string& buf) {
  const std::size_t nf = t.Fields().size();
  for (std::size_t r = from; r < to; ++r) {
    for (std::size_t f = 0; f < nf; ++f) {
      if (f) buf += '\t';
      if (f == masked) AppendOnOneLine(buf, MaskNumber(t.Value(r, f)));
      else AppendOnOneLine(buf, t.Value(r, f));
    }
    buf += '\n';
  }
}

// The rows go out in blocks; while this thread formats one block, a second
// one formats the next (the table is only read meanwhile). Each block's text
// has a cache line of its own: two threads appending to strings that share
// one would stall each other at every character.
void WriteTable(const ResultTable& t, std::size_t masked, std::ostream& out) {
  constexpr std::size_t kBlock = 32768;
  struct alignas(64) Block {
    std::string text;
  };
  Block mine, theirs;
  const std::size_t nf = t.Fields().size();
  for (std::size_t f = 0; f < nf; ++f) {
    if (f) mine.text += '\t';
    AppendOnOneLine(mine.text, t.Fields()[f].Label);
  }
  mine.text += '\n';
  auto write = [&](std::string& b) {
    const bool ok = static_cast<bool>(out.write(b.data(), static_cast<std::streamsize>(b.size())));
    b.clear();
    return ok;
  };
  const std::size_t rows = t.RowCount();
  for (std::size_t r = 0; r < rows; r += 2 * kBlock) {
    const std::size_t mid = std::min(rows, r + kBlock), end = std::min(rows, r + 2 * kBlock);
    TaskGroup helper;
    if (mid < end) helper.Run([&] { AppendRows(t, mid, end, masked, theirs.text); });
    AppendRows(t, r, mid, masked, mine.text);
    helper.Wait();
    if (!write(mine.text) || !write(theirs.text)) return;
  }
  write(mine.text);
  out.flush();
}

}  // namespace

int BatchCommand(std::vector<std::string> args, Streams io, const std::filesystem::path& appDir) {
  auto db = TakeOption(args, "db");
  const bool all = TakeFlag(args, "all");
  const bool area = TakeFlag(args, "area-code") || all;
  const bool post = TakeFlag(args, "post-code") || all;
  const bool card = TakeFlag(args, "card-type") || all;
  const bool check = TakeFlag(args, "check");
  const auto splitName = TakeOption(args, "split");
  const auto output = TakeOutput(args);
  const bool dedup = TakeFlag(args, "dedup");
  const bool dedupNumber = TakeFlag(args, "dedup-number");
  const bool stats = TakeFlag(args, "stats");
  const auto column = TakeOption(args, "column");
  const auto encodingName = TakeOption(args, "encoding");
  const bool mask = TakeFlag(args, "mask");
  RejectUnknownOptions(args);
  ExportOptions options;
  if (encodingName) {
    if (*encodingName == "gbk") options.encoding = TextFileEncoding::Gbk;
    else if (*encodingName == "utf-8-bom") options.encoding = TextFileEncoding::Utf8Bom;
    else throw UsageError{"--encoding takes gbk or utf-8-bom, not " + *encodingName};
  }
  if (args.size() != 1) throw UsageError{"batch needs one FILE (or - for standard input)"};
  if (encodingName && !output) throw UsageError{"--encoding needs an output file (-o FILE)"};
  SplitBy split = SplitBy::None;
  if (splitName) {
    const auto by = SplitByName(*splitName);
    if (!by) throw UsageError{"--split takes province, city or card-type, not " + *splitName};
    if (*by != SplitBy::None && !output) throw UsageError{"--split needs an output file (-o FILE)"};
    split = *by;
  }
  const std::string file = args[0] == "-" ? std::string() : args[0];
  // Known before the run, so that a long batch is not lost to a typo.
  std::optional<ExportTarget> target;
  if (output) {
    const std::filesystem::path out(*output);
    const auto format = FormatForExtension(out.extension().native());
    if (!format) {
      io.err << "phoneloc-cli: unknown export type: " << *output
             << " (use .xls, .xlsx, .txt, .csv, .xml, .htm or .html)\n";
      return 1;
    }
    target = ResolveExportTarget(out, *format);
    if (encodingName && target->format != ExportFormat::Txt && target->format != ExportFormat::Csv)
      throw UsageError{"--encoding needs a .txt or .csv output"};
    // Replacing the list with its result would lose the list, also when
    // the two names differ but lead to one file (a link, another path).
    std::error_code ec;
    if (!file.empty() && std::filesystem::equivalent(file, target->file, ec)) {
      io.err << "phoneloc-cli: the output " << target->file.string() << " is the input file " << file
             << "; name another file with -o\n";
      return 1;
    }
  }

  StreamReporter reporter(io.err);
  auto core = OpenCore(appDir, db, reporter, io.err);
  if (!core) return 2;
  // The location columns are config.ini's unless an option names one; the
  // check column comes only when asked for, whatever config.ini says.
  StoreSwitches(core->AppParams(), {area, post, card, check}, !(area || post || card));
  // Standard input is a list like a file and has the same limit.
  std::string memo;
  if (file.empty()) {
    try {
      memo = ReadAllInput(io.in, kMaxTextBytes);
    } catch (const InputFileError& e) {
      core->LogQuietly(e.what());
      reporter.ShowErrorBox(StandardInputFailure(e), "错误");
      return 2;
    }
  }
  CliBatchHost host(reporter, io, std::move(memo));
  host.column = column;
  ResultTable table;
  switch (RunBatch(*core, table, host, file)) {
    case BatchOutcome::Unsupported:
      io.err << "phoneloc-cli: unsupported file type: " << file << " (use .txt, .csv, .xls or .xlsx)\n";
      return 1;
    case BatchOutcome::ReadFailed:
    case BatchOutcome::Stopped:  // its host never stops a run
      return 2;
    case BatchOutcome::Done:
      break;
  }
  // Only a workbook without a 手机 column asks. The rows are still written,
  // without locations, as the window does when told "不查询".
  if (host.asked && table.PhoneField.empty())
    io.err << "phoneloc-cli: warning: no column is headed 手机"
           << (column ? " or " + *column : std::string())
           << ", so no number was looked up; --column CAPTION names the numbers' column\n";
  if (dedup || dedupNumber) {
    const int phone = table.PhoneField.empty() ? -1 : table.FieldIndex(table.PhoneField);
    if (phone < 0) {
      reporter.ShowWarningBox(kNoPhoneColumn, "警告");
      return 1;
    }
    for (const auto& [asked, by] : {std::pair{dedup, DedupBy::Text}, std::pair{dedupNumber, DedupBy::Number}})
      if (asked)
        reporter.ShowInfoBox(DedupSummary(RemoveDuplicateRows(table, static_cast<std::size_t>(phone), nullptr, by)),
                             "提示");
  }
  // The counts of what is written, after any de-duplication.
  if (stats) io.err << FormatStatistics(CountTable(table)) << std::flush;
  // The number column, whose numbers --mask hides; past the last field when
  // there is none to hide.
  const int phoneField = table.PhoneField.empty() ? -1 : table.FieldIndex(table.PhoneField);
  const std::size_t masked = mask && phoneField >= 0 ? static_cast<std::size_t>(phoneField) : table.Fields().size();
  const ResultTableSource tableSource(table);
  const MaskedSource maskedSource(tableSource, masked);
  const ExportSource& source = mask ? static_cast<const ExportSource&>(maskedSource) : tableSource;
  if (target && split != SplitBy::None) {
    try {
      const std::vector<ExportGroup> groups = GroupRows(table, split);
      const auto files = ExportGroupsTo(source, groups, target->file, target->format, {}, file, options);
      if (target->format == ExportFormat::Xls || target->format == ExportFormat::Xlsx)
        io.err << "phoneloc-cli: " << groups.size() << " groups written to " << target->file.string()
               << ", a sheet each\n";
      else
        io.err << "phoneloc-cli: " << groups.size() << " groups written to " << files.size() << " files beside "
               << target->file.string() << "\n";
    } catch (const ExportWouldReplaceInput& e) {
      io.err << "phoneloc-cli: the output " << e.File().string() << " is the input file " << file
             << "; name another file with -o\n";
      return 1;
    } catch (const ExportRefused& e) {
      io.err << "phoneloc-cli: " << e.what() << "\n";
      return 2;
    } catch (const ExportFailed& e) {
      core->LogQuietly(e.Detail());
      reporter.ShowErrorBox(e.what(), "错误");
      return 2;
    }
    return 0;
  }
  if (target) {
    ExportTo(source, target->file, target->format, options);
    return 0;
  }
  WriteTable(table, masked, io.out);
  return 0;
}

}  // namespace phoneloc::cli
