#include "core/locdata/DbImport.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <system_error>

#include "core/base/InputFile.h"
#include "core/base/Os.h"
#include "core/locdata/ImportSource.h"
#include "core/locdata/LocationCsv.h"
#include "core/locdata/LocationDbWriter.h"
#include "core/locdata/PhoneDat.h"
#include "core/locdata/PrefixRows.h"
#include "core/locdata/SourceText.h"

namespace phoneloc {

using namespace import;

namespace {

std::string FileDate(const std::filesystem::path& p) {
  os::FileInfo info;
  if (!os::Stat(p, info)) return {};
  std::tm tm{};
  if (!os::LocalTime(info.modified, tm)) return {};
  char buf[16];
  std::size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
  return std::string(buf, n);
}

// Every source was sound and none gave a row: a phone.dat cut where its
// index begins, or a table with its header alone. Writing that would leave
// every number unknown.
ImportError NothingToImport(const std::vector<SourceSummary>& sources) {
  std::string msg, user;
  for (const auto& s : sources) {
    const bool dat = s.kind == SourceKind::PhoneDat;
    if (!msg.empty()) {
      msg += "; ";
      user += "；";
    }
    msg += s.name + (dat ? ": the index has no entries" : ": no rows below the header");
    user += "文件“" + s.name + (dat ? "”的索引中没有条目" : "”的标题行下没有数据");
  }
  return ImportError(msg + "; nothing to import, the database is left as it was", user + "。没有可导入的号码段。");
}

}  // namespace

ImportSummary ImportLocationData(const std::vector<std::filesystem::path>& sources, const std::filesystem::path& out,
                                 const std::optional<std::string>& dateOverride, const ImportProgress& progress,
                                 const std::function<void()>& onWait, const ShrinkCheck& shrink) {
  // Shares of the time a full-size phone.dat takes: reading and parsing,
  // merging, writing the rows; the rest is the commit and the snapshot,
  // after which no report comes. The sources' sizes divide the first.
  constexpr double kReading = 0.08, kMerging = 0.02, kWriting = 0.55;
  auto report = [&](double done) {
    if (progress && !progress(done)) throw ImportCancelled();
  };
  std::uint64_t totalBytes = 0, bytesRead = 0;
  std::vector<std::uint64_t> sizes;
  for (const auto& path : sources) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    sizes.push_back(ec ? 0 : static_cast<std::uint64_t>(size));
    totalBytes += sizes.back();
  }
  report(0);

  ImportSummary summary;
  // One table of places for all sources: a place they share is held once.
  PlaceTable places;
  std::vector<std::vector<PrefixRow>> keyed;
  keyed.reserve(sources.size());
  std::string newestFileDate;
  bool carriesDate = false;
  for (const auto& path : sources) {
    SourceSummary s;
    s.name = path.string();
    ParsedSource p;
    keyed.emplace_back();
    const Scan scan{p, places, keyed.back()};
    {
      // Read in pieces, never whole: a source may repeat its prefixes any
      // number of times.
      InputFile file(path);
      if (file.Size() > kMaxSourceBytes) throw InputFileError(path, InputFailure::TooBig, EFBIG, kMaxSourceBytes);
      std::string buffer;
      const ReadBytes read = [&](std::uint64_t at, std::size_t n) -> std::string_view {
        buffer.resize(n);
        std::size_t got = 0;
        while (got < n) {
          const std::int64_t r = os::ReadAt(file.Fd(), buffer.data() + got, n - got, at + got);
          if (r < 0) throw InputFileError(path, InputFailure::Other, errno);
          if (r == 0) break;
          got += static_cast<std::size_t>(r);
        }
        buffer.resize(got);
        return buffer;
      };
      s.kind = KindOf(read(0, kDatHeader), file.Size(), s.name);
      if (s.kind == SourceKind::PhoneDat) {
        ScanPhoneDat(file.Size(), read, s.name, scan);
      } else {
        SourceText text(path, kMaxSourceBytes);
        ScanLocationCsv([&](std::string& piece) { return text.Next(piece); }, s.name, scan);
      }
    }
    s.rowsRead = keyed.back().size() + p.duplicates;
    s.duplicates = p.duplicates;
    s.skipped = p.skipped;
    s.skippedAt = p.skippedAt;
    s.firstSkipReason = p.firstSkipReason;
    s.unknownCardTypes = p.unknownCardTypes;
    s.date = p.date;
    summary.date = std::max(summary.date, p.date);
    carriesDate = carriesDate || p.carriesDate || !p.date.empty();
    newestFileDate = std::max(newestFileDate, FileDate(path));
    summary.sources.push_back(std::move(s));
    bytesRead += sizes[summary.sources.size() - 1];
    report(totalBytes ? kReading * static_cast<double>(bytesRead) / static_cast<double>(totalBytes)
                      : kReading * static_cast<double>(summary.sources.size()) / static_cast<double>(sources.size()));
  }
  if (dateOverride) summary.date = *dateOverride;
  else if (!carriesDate) summary.date = newestFileDate;

  const std::vector<PrefixRow> merged = MergePrefixRows(keyed, summary.replaced);
  if (merged.empty()) throw NothingToImport(summary.sources);
  summary.rowsWritten = merged.size();
  report(kReading + kMerging);
  const double rowCount = static_cast<double>(std::max<std::size_t>(merged.size(), 1));
  auto checkShrink = [&] {
    if (!shrink) return;
    const std::size_t before = RowsIn(out);
    if (merged.size() * 2 < before && !shrink(before, merged.size())) throw ImportShrinkRefused(before, merged.size());
  };
  std::string num;
  WriteDatabase(
      out, merged.size(),
      [&](std::size_t i, std::array<std::string_view, 6>& c) {
        num = PrefixText(merged[i].key);
        const PlaceFields f = places.Fields(merged[i].place);
        c = {num, f.province, f.city, f.areaCode, f.postCode, f.runComp};
      },
      summary.date,
      [&](std::size_t written) { report(kReading + kMerging + kWriting * static_cast<double>(written) / rowCount); },
      onWait, checkShrink);
  return summary;
}

}  // namespace phoneloc
