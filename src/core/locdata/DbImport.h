#pragma once
// Building a location database from the files people share: CSV tables and
// the binary prefix file usually called phone.dat. Several sources can be
// layered, so that a small file of corrections overrides a large data set.
// An import reads its sources in pieces and holds rows by prefix (see
// PrefixRows.h): its memory follows the distinct prefixes, not the files.
// This header is the import's public face; the phone.dat reader
// (PhoneDat.cpp), the CSV table reader and writer (LocationCsv.cpp), the
// merge (PrefixRows.cpp), the database writer
// (LocationDbWriter.cpp) and the import that runs them (DbImport.cpp) each
// lie in a file of their own.
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace phoneloc {

// One row of T_L_MOBILEDB, all text UTF-8.
struct LocationRow {
  std::string num, province, city, areaCode, postCode, runComp;
  bool operator==(const LocationRow&) const = default;
};

// A source that cannot be used. Both texts are one line that names the
// source and the place (byte offset or line number) of the fault: what() in
// English for the error log and for scripts, UserText() in Chinese for a box.
class ImportError : public std::runtime_error {
 public:
  ImportError(const std::string& detail, std::string userText)
      : std::runtime_error(detail), userText_(std::move(userText)) {}
  const std::string& UserText() const { return userText_; }

 private:
  std::string userText_;
};

// An import stopped because its caller asked it to; nothing was written.
class ImportCancelled : public std::runtime_error {
 public:
  ImportCancelled() : std::runtime_error("The import was cancelled") {}
};

// Asked before anything is written when the import would replace a
// database holding more than twice the rows it writes (a cut or partial
// source, most likely); false refuses with ImportShrinkRefused.
using ShrinkCheck = std::function<bool(std::size_t rowsBefore, std::size_t rowsAfter)>;

// A ShrinkCheck said no; nothing was written.
class ImportShrinkRefused : public std::runtime_error {
 public:
  ImportShrinkRefused(std::size_t before, std::size_t after)
      : std::runtime_error("The import would replace " + std::to_string(before) + " rows by " + std::to_string(after)),
        rowsBefore(before),
        rowsAfter(after) {}
  std::size_t rowsBefore, rowsAfter;
};

// Told, on the importing thread, how much of an import is done (0 to 1;
// the last report comes before the commit, so it says less than 1).
// Returning false stops it with ImportCancelled.
using ImportProgress = std::function<bool(double done)>;

enum class SourceKind { PhoneDat, Csv };

// How many byte offsets of skipped phone.dat index entries are kept for the
// report: enough to find the damage with a hex viewer, few enough for a line.
inline constexpr std::size_t kSkippedOffsetsKept = 5;

struct ParsedSource {
  // In source order; of several rows with one prefix only the first.
  std::vector<LocationRow> rows;
  // The data's date as UPDATEDATE text; empty when the source has none.
  std::string date;
  // The source states its date, which may be "none" (a CSV with an
  // UPDATEDATE column, empty or not); the files' day is then not used.
  bool carriesDate = false;
  std::size_t duplicates = 0;
  // phone.dat index entries that gave no row: their number, the byte
  // offsets of the first few and what was wrong with the first one.
  std::size_t skipped = 0;
  std::vector<std::size_t> skippedAt;
  std::string firstSkipReason;
  // Rows whose card type code has no name (they read 未知).
  std::size_t unknownCardTypes = 0;
};

// ".csv" and ".dat" decide (any letter case); otherwise a file whose header
// points at a whole number of 9-byte index entries is taken for phone.dat,
// and anything else for CSV.
SourceKind DetectSourceKind(std::string_view bytes, std::string_view sourceName);

// The card type name for the type byte of a phone.dat index entry; 未知 for
// codes that have no name, because newer files add codes over time.
std::string_view CardTypeName(unsigned code);

// The four version bytes of a phone.dat as UPDATEDATE text: "2210" (YYMM)
// becomes "2022-10"; any other text is kept as given, blanks and NULs at
// either end removed.
std::string VersionToDate(std::string_view version);

// phone.dat: 4 bytes version, 32-bit LE offset of the index; NUL-ended
// records "province|city|postcode|areacode" from byte 8 (after a UTF-8 BOM
// if the record area starts with one); 9-byte index entries (LE prefix, LE
// record offset, card type byte) up to the end. Record text may be UTF-8 or
// GBK, detected once over all records. A postcode of fewer than six digits
// lost its leading zeros to a number format somewhere on its way and gets
// them back. An index entry whose prefix is not
// within 1000000-1999999, or whose record offset is not the start of a
// sound record, is skipped and counted. Throws ImportError when the header
// or the index's size is wrong, or when the index has entries and none of
// them is usable.
ParsedSource ParsePhoneDat(std::string_view bytes, std::string_view sourceName);

// A CSV table with a header row naming its columns (NUM required; PROVINCE,
// CITY, AREACODE, POSTCODE, RUNCOMP optional; any order and letter case;
// other columns ignored). UTF-8 with or without BOM, UTF-16 with BOM, or
// GBK; RFC 4180 quoting; CR LF or LF. NUM must be seven digits. The date
// is the newest value of an UPDATEDATE column (what FormatLocationCsv
// writes), so a table exported and imported again keeps its date; a CSV
// without that column carries none. Throws ImportError.
ParsedSource ParseLocationCsv(std::string_view bytes, std::string_view sourceName);

// Writes a database of the program's format, rows in the given order and
// one UPDATEDATE row unless date is empty. The file is built beside the
// target under a temporary name and renamed over it at the end, so a
// failure leaves an existing target whole and no temporary file behind.
// Writers of one target take turns (see FileLock): onWait is called once
// when another process is writing it and this one has to wait.
// Throws std::system_error or DatabaseError.
void WriteLocationDatabase(const std::filesystem::path& path, const std::vector<LocationRow>& rows,
                           std::string_view date, const std::function<void()>& onWait = {});

// The table as CSV: UTF-8 with BOM (so spreadsheet programs show Chinese),
// a header row, CR LF line ends, RFC 4180 quoting where needed. The date
// (empty for none) fills an UPDATEDATE column on every row, so that it
// survives any sorting or cutting in a spreadsheet.
std::string FormatLocationCsv(const std::vector<LocationRow>& rows, std::string_view date = {});

struct SourceSummary {
  std::string name;
  SourceKind kind = SourceKind::Csv;
  std::size_t rowsRead = 0;  // duplicates included
  std::size_t duplicates = 0;
  std::size_t skipped = 0;  // see ParsedSource
  std::vector<std::size_t> skippedAt;
  std::string firstSkipReason;
  std::size_t unknownCardTypes = 0;
  std::string date;
};

struct ImportSummary {
  std::vector<SourceSummary> sources;
  std::size_t rowsWritten = 0;
  std::size_t replaced = 0;
  std::string date;
};

// Reads every source, merges them and writes the database. The date is
// dateOverride when given; else the newest date the sources carry; else
// the modification date (yyyy-mm-dd, local time) of the newest source
// file, so that the same files always give the same database, unless a
// source carries "no date". Nothing is written unless every source can be
// used and together they give at least one row, and shrink, when given,
// agrees to replace a database with more than twice the rows (a phone.dat's bad index entries
// are skipped and counted in its summary). progress, when given, is asked
// before the first source, after each source and every few thousand rows
// written, and never once the database has replaced the target. onWait as
// for WriteLocationDatabase. Throws ImportError, ImportCancelled,
// ImportShrinkRefused, std::system_error or DatabaseError.
ImportSummary ImportLocationData(const std::vector<std::filesystem::path>& sources, const std::filesystem::path& out,
                                 const std::optional<std::string>& dateOverride, const ImportProgress& progress = {},
                                 const std::function<void()>& onWait = {}, const ShrinkCheck& shrink = {});

}  // namespace phoneloc
