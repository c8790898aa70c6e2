#pragma once
// The batch run: every input row (memo lines, a text file's lines, a
// worksheet's or a CSV table's rows) into the result table, each row's
// number looked up.
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Reporter.h"
#include "core/lookup/AppCore.h"
#include "core/lookup/ResultTable.h"
#include "core/workbook/SheetData.h"

namespace phoneloc {

// What a run needs from the window (or from the command line).
class BatchHost {
 public:
  virtual ~BatchHost() = default;
  virtual Reporter& Reports() = 0;
  // The memo's whole text; its lines are the rows of a list run.
  virtual std::string MemoText() = 0;
  // Replaces the memo's content by a text file's decoded text.
  virtual void SetMemoText(std::string_view text) = 0;
  virtual void SetProgressMax(std::int64_t max) = 0;
  virtual void SetProgress(std::int64_t position) = 0;
  // Lets the user interface repaint and run its timers.
  virtual void ProcessMessages() = 0;
  virtual void SetMainWindowEnabled(bool enabled) = 0;
  // The grid is not refreshed between Begin and End.
  virtual void BeginTableUpdate() = 0;
  virtual void EndTableUpdate() = 0;
  // Rebuilds the grid's columns from the table's fields.
  virtual void BindGridColumns() = 0;
  // Moves the grid to the table's first row.
  virtual void ShowFirstRow() = 0;
  // No column of a workbook is headed "手机": the index (from 0) of the
  // column whose first-row caption holds the numbers, -1 to look up
  // nothing and only copy the rows, or kStopRun to leave the results as
  // they are.
  virtual int ChoosePhoneColumn(const std::vector<std::string>& captions) {
    (void)captions;
    return -1;
  }
};

inline constexpr int kStopRun = -2;

// A list of a million numbers takes about 13 MB; what passes this is no
// list. The same limit holds for a list read from standard input.
inline constexpr std::uint64_t kMaxTextBytes = 1ull << 30;

enum class BatchOutcome { Done, Unsupported, ReadFailed, Stopped };

inline constexpr char kSummaryPrefix[] = "处理完成！共有数据";
inline constexpr char kListSummarySuffix[] = "行";
inline constexpr char kWorkbookSummarySuffix[] = "行。归属地等信息位于表格的后方列中。";

// What a file of another extension than the ones below is taken for.
enum class OtherFiles {
  Refuse,     // starts no run (Unsupported); a name without extension is a list
  ByContent,  // what its bytes are (KindOfContent, then a table or a list)
};

// Runs a batch over the file at path (".txt", ".csv", ".xls", ".xlsx" in
// any letter case; others as `others` says), or over the memo when path is
// empty. A file that cannot be read leaves the previous results, writes the
// error log and shows an error box; so does a column choice answered by
// kStopRun, without the box. The window and the grid are given back
// whatever fails.
BatchOutcome RunBatch(AppCore& core, ResultTable& table, BatchHost& host, std::string_view path,
                      OtherFiles others = OtherFiles::Refuse);

// A run over a workbook in two steps, for a host that reads it off its own
// thread: the reading, which needs nothing of the host and takes the time
// (throws WorkbookError), then the run over what it read. readError is what
// the reading threw, null when it did not; the run then ends as RunBatch
// ends on that error.
bool IsWorkbookPath(std::string_view path);
SheetData ReadBatchWorkbook(std::string_view path);
BatchOutcome RunWorkbookBatch(AppCore& core, ResultTable& table, BatchHost& host, std::string_view path,
                              SheetData sheet, std::exception_ptr readError);

// The same for a file of another extension, read by its content: the bytes
// (throws InputFileError), then the run over them; readError as above.
bool IsReadByContent(std::string_view path);
std::string ReadBatchBytes(std::string_view path);
BatchOutcome RunBytesBatch(AppCore& core, ResultTable& table, BatchHost& host, std::string_view path, std::string bytes,
                           std::exception_ptr readError);

// Rounds half to the even neighbour (for column widths in points).
int RoundHalfEven(double v);

}  // namespace phoneloc
