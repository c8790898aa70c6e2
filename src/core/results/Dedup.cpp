#include "core/results/Dedup.h"

#include <unicode/unistr.h>

#include <cstdint>
#include <vector>

#include "core/base/Text.h"
#include "core/base/TextPool.h"
#include "core/lookup/LookupNumber.h"

namespace phoneloc {

std::string FoldCase(std::string_view s) {
  bool ascii = true;
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) {
    std::string r(s);
    for (char& c : r)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return r;
  }
  std::string r;
  icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())))
      .foldCase()
      .toUTF8String(r);
  return r;
}

std::string DedupSummary(std::size_t removed) { return "成功去重号码" + GroupedCount(removed) + "条！"; }

std::size_t RemoveDuplicateRows(ResultTable& table, std::size_t field, ResultHistory* history, DedupBy by) {
  const std::size_t n = table.RowCount();
  // The kept texts in one pool: a million rows pass in a fraction of a
  // second, where a node-based set spends most of its time allocating.
  TextPool kept;
  kept.Reserve(n);
  std::vector<bool> remove(n, false);
  std::size_t removed = 0;
  std::string cleaned;
  for (std::size_t r = 0; r < n; ++r) {
    std::string_view key = table.Value(r, field);
    if (by == DedupBy::Number) key = CleanNumber(key, cleaned);
    std::string folded;
    for (char c : key) {
      auto u = static_cast<unsigned char>(c);
      if (u >= 0x80 || (u >= 'A' && u <= 'Z')) {
        folded = FoldCase(key);
        key = folded;
        break;
      }
    }
    bool added = false;
    kept.Intern(key, &added);
    if (!added) {
      remove[r] = true;
      ++removed;
    }
  }
  if (removed) {
    RemovedRows gone = table.RemoveRows(remove);
    if (history) history->AddRemoval(std::move(gone));
  }
  return removed;
}

long DeduplicateNumbers(ResultTable& table, BatchHost& host, ResultHistory* history, DedupBy by) {
  if (!table.IsOpen() || table.RowCount() == 0) {
    host.Reports().ShowWarningBox(kNothingToDedup, "警告");
    return -1;
  }
  const int field = TrimCtl(table.PhoneField).empty() ? -1 : table.FieldIndex(table.PhoneField);
  if (field < 0) {
    host.Reports().ShowWarningBox(kNoPhoneColumn, "警告");
    return -1;
  }
  const std::size_t before = table.RowCount();
  host.SetProgressMax(static_cast<std::int64_t>(before));
  host.SetProgress(0);
  std::size_t removed = 0;
  {
    // The grid and the window come back whatever happens in the pass.
    struct Suspend {
      BatchHost& h;
      explicit Suspend(BatchHost& host) : h(host) {
        h.BeginTableUpdate();
        h.SetMainWindowEnabled(false);
      }
      ~Suspend() {
        try {
          h.SetMainWindowEnabled(true);
          h.EndTableUpdate();
        } catch (...) {
        }
      }
    } suspend(host);
    removed = RemoveDuplicateRows(table, static_cast<std::size_t>(field), history, by);
  }
  host.SetProgress(0);
  host.Reports().ShowInfoBox(DedupSummary(before - table.RowCount()), "提示");
  return static_cast<long>(removed);
}

}  // namespace phoneloc
