#include "core/lookup/BatchRun.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>
#include <functional>
#include <system_error>
#include <vector>

#include "core/base/Codec.h"
#include "core/base/Config.h"
#include "core/base/Func.h"
#include "core/base/InputFile.h"
#include "core/base/Text.h"
#include "core/workbook/ContentKind.h"
#include "core/workbook/CsvReader.h"
#include "core/workbook/SheetData.h"
#include "core/workbook/XlsReader.h"
#include "core/workbook/XlsxReader.h"

namespace phoneloc {
namespace {

// Gives the window and the grid back on every path out of a run.
class RunningScope {
 public:
  explicit RunningScope(BatchHost& host) : host_(host) {
    host_.BeginTableUpdate();
    host_.SetMainWindowEnabled(false);
  }
  ~RunningScope() {
    if (!done_) {
      try {
        Finish();
      } catch (...) {
      }
    }
  }
  void Finish() {
    done_ = true;
    host_.SetMainWindowEnabled(true);
    host_.EndTableUpdate();
    host_.ShowFirstRow();
  }

 private:
  BatchHost& host_;
  bool done_ = false;
};

// Pending messages are processed about every 16 ms rather than after every
// row: a million rows would otherwise spend most of their time repainting.
class Pacer {
 public:
  explicit Pacer(BatchHost& host) : host_(host), next_(Clock::now()) {}
  void Row(std::int64_t position) {
    if ((++count_ & 255) != 1) return;
    auto now = Clock::now();
    if (now < next_) return;
    next_ = now + std::chrono::milliseconds(16);
    host_.SetProgress(position);
    host_.ProcessMessages();
  }

 private:
  using Clock = std::chrono::steady_clock;
  BatchHost& host_;
  Clock::time_point next_;
  std::uint64_t count_ = 0;
};

constexpr char kEmptyReason[] = "文件是空的，没有可处理的号码。";
constexpr char kBinaryReason[] =
    "这不是文本文件（含有二进制数据），请选择文本文件(.txt)、CSV文件(.csv)或Excel工作簿(.xls/.xlsx)。";

void ReportReadFailure(AppCore& core, BatchHost& host, std::string_view path,
                       const std::string& reason, const std::string& detail) {
  core.LogQuietly(std::string("Cannot read ") + std::string(path) + ": " + detail);
  host.Reports().ShowErrorBox("无法读取文件：" + std::string(path) + "\r\n" + reason, "错误");
}

// The row's location columns are read from what the lookup found (see
// LocationText): the location table's row with "固话号码" as
// a fixed-line number's card type, or a segment's card type alone.
NumberMatch Lookup(AppCore& core, std::string_view number) { return core.Lookup(number); }

std::string Summary(std::size_t rows, const char* suffix) { return kSummaryPrefix + GroupedCount(rows) + suffix; }

// A file's bytes, or nothing when they cannot be read (reported then).
// read: gives the bytes or throws what reading them threw.
std::optional<std::string> CheckedBytes(AppCore& core, BatchHost& host, std::string_view path,
                                        const std::function<std::string()>& read) {
  try {
    std::string bytes = read();
    if (bytes.empty()) {
      ReportReadFailure(core, host, path, kEmptyReason, "the file is empty");
      return std::nullopt;
    }
    return bytes;
  } catch (const InputFileError& e) {
    ReportReadFailure(core, host, path, e.Reason(), e.Detail());
  } catch (const std::bad_alloc&) {
    ReportReadFailure(core, host, path, InputFailureReason(InputFailure::NoMemory), "out of memory");
  }
  return std::nullopt;
}

// The bytes decoded, or nothing when they are no text (reported then).
std::optional<std::string> DecodeList(AppCore& core, BatchHost& host, std::string_view path, std::string_view bytes) {
  std::string text;
  try {
    text = DecodeText(bytes);
  } catch (const std::bad_alloc&) {
    ReportReadFailure(core, host, path, InputFailureReason(InputFailure::NoMemory), "out of memory");
    return std::nullopt;
  }
  // No text in any encoding the lists come in holds a NUL character: a
  // file with one is a program, a picture or a document of another kind.
  if (std::size_t nul = text.find('\0'); nul != std::string::npos) {
    ReportReadFailure(core, host, path, kBinaryReason,
                      "not a text file: a NUL character in line " +
                          std::to_string(SplitLines(std::string_view(text).substr(0, nul)).size() + 1));
    return std::nullopt;
  }
  return text;
}

// fileText: a file's decoded text, or nothing for the memo's lines.
BatchOutcome ListBranch(AppCore& core, ResultTable& table, BatchHost& host, std::optional<std::string> fileText) {
  const bool fromFile = fileText.has_value();
  std::string text = fromFile ? std::move(*fileText) : std::string();
  table.Reset();
  if (fromFile) host.SetMemoText(text);
  else text = host.MemoText();
  const std::vector<std::string_view> lines = SplitLines(text);
  const auto n = static_cast<std::int64_t>(lines.size());

  table.AddInputField("COL1", "手机", 200);
  table.PhoneField = "COL1";
  table.AddLocationColumns(LookupSwitches::From(core.AppParams()));
  host.BindGridColumns();
  table.Open(core.SharedLocations());
  host.SetProgress(0);
  host.SetProgressMax(n);
  {
    RunningScope running(host);
    Pacer pacer(host);
    for (std::int64_t i = 0; i < n; ++i) {
      pacer.Row(i);
      std::string_view line = lines[static_cast<std::size_t>(i)];
      table.AppendRow(line, Lookup(core, line));
    }
    host.SetProgress(n);
    running.Finish();
  }
  host.Reports().ShowInfoBox(Summary(table.RowCount(), kListSummarySuffix), "提示");
  host.SetProgress(0);
  return BatchOutcome::Done;
}

BatchOutcome WorkbookBranch(AppCore& core, ResultTable& table, BatchHost& host, std::string_view path, SheetData sheet,
                            std::exception_ptr readError) {
  try {
    if (readError) std::rethrow_exception(readError);
  } catch (const WorkbookError& e) {
    ReportReadFailure(core, host, path, e.what(), e.Detail().empty() ? e.what() : e.Detail());
    return BatchOutcome::ReadFailed;
  }
  for (const std::string& skipped : sheet.Skipped()) core.LogQuietly(std::string(path) + ": " + skipped);
  const std::size_t rows = sheet.RowCount(), cols = sheet.ColumnCount();
  std::string phoneField;
  std::vector<std::string> captions;
  for (std::size_t c = 1; c <= cols; ++c) {
    std::string_view header = sheet.Cell(1, c);
    if (header == "手机") phoneField = "COL" + std::to_string(c);
    captions.emplace_back(header);
  }
  // Without a column headed "手机" the user says which one holds the
  // numbers, while the grid still shows the results before.
  if (phoneField.empty() && cols > 0) {
    const int chosen = host.ChoosePhoneColumn(captions);
    if (chosen == kStopRun) return BatchOutcome::Stopped;
    if (chosen >= 0 && static_cast<std::size_t>(chosen) < cols) phoneField = "COL" + std::to_string(chosen + 1);
  }
  table.Reset();
  for (std::size_t c = 1; c <= cols; ++c)
    table.AddInputField("COL" + std::to_string(c), captions[c - 1], RoundHalfEven(sheet.ColumnWidthPoints(c)));
  table.PhoneField = phoneField;
  table.AddLocationColumns(LookupSwitches::From(core.AppParams()));
  host.BindGridColumns();
  table.Open(core.SharedLocations());
  const int phone = table.PhoneField.empty() ? -1 : table.FieldIndex(table.PhoneField);
  host.SetProgress(0);
  host.SetProgressMax(rows > 0 ? static_cast<std::int64_t>(rows) - 1 : 0);
  if (rows > 1) table.Reserve(rows - 1, sheet.CellTextBytes());
  {
    RunningScope running(host);
    Pacer pacer(host);
    std::vector<std::string_view> cells(cols);
    std::vector<CellKind> kinds(cols);
    for (std::size_t r = 2; r <= rows; ++r) {
      pacer.Row(static_cast<std::int64_t>(r) - 2);
      for (std::size_t c = 1; c <= cols; ++c) {
        cells[c - 1] = sheet.Cell(r, c);
        kinds[c - 1] = sheet.Kind(r, c);
      }
      NumberMatch found;
      // The text as the field holds it, after the cut to its size.
      if (phone >= 0) found = Lookup(core, CutPositions(cells[static_cast<std::size_t>(phone)], kInputFieldSize));
      table.AppendRow(cells, kinds, found);
    }
    host.SetProgress(rows > 0 ? static_cast<std::int64_t>(rows) - 1 : 0);
    running.Finish();
  }
  host.Reports().ShowInfoBox(Summary(table.RowCount(), kWorkbookSummarySuffix), "提示");
  host.SetProgress(0);
  return BatchOutcome::Done;
}

// Reads the sheet here; a workbook that cannot be read is reported by the
// branch as one read elsewhere would be.
BatchOutcome ReadWorkbookBranch(AppCore& core, ResultTable& table, BatchHost& host, std::string_view path,
                                const std::function<SheetData()>& read) {
  SheetData sheet;
  std::exception_ptr readError;
  try {
    sheet = read();
  } catch (const WorkbookError&) {
    readError = std::current_exception();
  }
  return WorkbookBranch(core, table, host, path, std::move(sheet), readError);
}

BatchOutcome ListFile(AppCore& core, ResultTable& table, BatchHost& host, std::string_view path) {
  // Read first: a file that cannot be read must not cost the user the
  // results already in the grid.
  std::optional<std::string> bytes = CheckedBytes(core, host, path, [&] { return ReadBatchBytes(path); });
  if (!bytes) return BatchOutcome::ReadFailed;
  std::optional<std::string> text = DecodeList(core, host, path, *bytes);
  if (!text) return BatchOutcome::ReadFailed;
  bytes.reset();
  return ListBranch(core, table, host, std::move(text));
}

// A file whose name does not tell what it holds: a workbook by its
// signature, else text, a table when its first line has columns, else a
// list. What is none of these is said so, never passed over in silence.
BatchOutcome ByContent(AppCore& core, ResultTable& table, BatchHost& host, std::string_view path,
                       std::optional<std::string> bytes) {
  if (!bytes) return BatchOutcome::ReadFailed;
  switch (KindOfContent(*bytes)) {
    case ContentKind::Xlsx: return ReadWorkbookBranch(core, table, host, path, [&] { return ReadXlsxBytes(*bytes); });
    case ContentKind::Xls: return ReadWorkbookBranch(core, table, host, path, [&] { return ReadXlsBytes(*bytes); });
    case ContentKind::Text: break;
  }
  std::optional<std::string> text = DecodeList(core, host, path, *bytes);
  if (!text) return BatchOutcome::ReadFailed;
  bytes.reset();
  if (LooksLikeCsvTable(*text)) return ReadWorkbookBranch(core, table, host, path, [&] { return ReadCsvText(*text); });
  return ListBranch(core, table, host, std::move(text));
}

}  // namespace

int RoundHalfEven(double v) { return static_cast<int>(std::nearbyint(v)); }

BatchOutcome RunBatch(AppCore& core, ResultTable& table, BatchHost& host, std::string_view path, OtherFiles others) {
  const std::string ext = NormalizeExt(ExtractExt(path));
  const std::string file(path);
  if (path.empty()) return ListBranch(core, table, host, std::nullopt);
  if (ext == ".TXT") return ListFile(core, table, host, path);
  if (ext == ".XLS") return ReadWorkbookBranch(core, table, host, path, [&] { return ReadXls(file); });
  if (ext == ".XLSX") return ReadWorkbookBranch(core, table, host, path, [&] { return ReadXlsx(file); });
  if (ext == ".CSV") return ReadWorkbookBranch(core, table, host, path, [&] { return ReadCsv(file); });
  if (others == OtherFiles::ByContent)
    return ByContent(core, table, host, path, CheckedBytes(core, host, path, [&] { return ReadBatchBytes(path); }));
  // A named file without an extension is read as a list: running the memo's
  // lines under that file's name would pass old results off as the file's.
  if (ext.empty()) return ListFile(core, table, host, path);
  return BatchOutcome::Unsupported;
}

bool IsWorkbookPath(std::string_view path) {
  const std::string ext = NormalizeExt(ExtractExt(path));
  return ext == ".XLS" || ext == ".XLSX" || ext == ".CSV";
}

SheetData ReadBatchWorkbook(std::string_view path) {
  const std::string ext = NormalizeExt(ExtractExt(path));
  if (ext == ".CSV") return ReadCsv(std::string(path));
  return ext == ".XLSX" ? ReadXlsx(std::string(path)) : ReadXls(std::string(path));
}

BatchOutcome RunWorkbookBatch(AppCore& core, ResultTable& table, BatchHost& host, std::string_view path,
                              SheetData sheet, std::exception_ptr readError) {
  return WorkbookBranch(core, table, host, path, std::move(sheet), readError);
}

bool IsReadByContent(std::string_view path) {
  return !path.empty() && NormalizeExt(ExtractExt(path)) != ".TXT" && !IsWorkbookPath(path);
}

std::string ReadBatchBytes(std::string_view path) { return ReadInputFile(std::string(path), kMaxTextBytes); }

BatchOutcome RunBytesBatch(AppCore& core, ResultTable& table, BatchHost& host, std::string_view path, std::string bytes,
                           std::exception_ptr readError) {
  return ByContent(core, table, host, path, CheckedBytes(core, host, path, [&] {
                     if (readError) std::rethrow_exception(readError);
                     return std::move(bytes);
                   }));
}

}  // namespace phoneloc
