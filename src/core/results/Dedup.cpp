#include "core/results/Dedup.h"

#include <unicode/unistr.h>

#include <deque>
#include <cstdint>
#include <functional>
#include <vector>

#include "core/base/Text.h"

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

std::size_t RemoveDuplicateRows(ResultTable& table, std::size_t field, ResultHistory* history) {
  const std::size_t n = table.RowCount();
  // Open addressing over the kept texts: a million rows pass in a fraction
  // of a second, where a node-based set spends most of its time allocating.
  std::size_t cap = 16;
  while (cap < n * 2) cap <<= 1;
  const std::size_t mask = cap - 1;
  constexpr std::uint32_t kFree = 0xFFFFFFFFu;
  std::vector<std::uint32_t> slots(cap, kFree);
  std::vector<std::string_view> kept;
  kept.reserve(n);
  // Folded texts that differ from the stored ones live here; the others are
  // looked at in the table itself. A deque never moves its elements.
  std::deque<std::string> folded;
  std::vector<bool> remove(n, false);
  std::size_t removed = 0;
  const std::hash<std::string_view> hash;
  for (std::size_t r = 0; r < n; ++r) {
    std::string_view key = table.Value(r, field);
    for (char c : key) {
      auto u = static_cast<unsigned char>(c);
      if (u >= 0x80 || (u >= 'A' && u <= 'Z')) {
        std::string f = FoldCase(key);
        if (f != key) {
          folded.push_back(std::move(f));
          key = folded.back();
        }
        break;
      }
    }
    std::size_t i = hash(key) & mask;
    bool seen = false;
    while (slots[i] != kFree) {
      if (kept[slots[i]] == key) {
        seen = true;
        break;
      }
      i = (i + 1) & mask;
    }
    if (seen) {
      remove[r] = true;
      ++removed;
    } else {
      slots[i] = static_cast<std::uint32_t>(kept.size());
      kept.push_back(key);
    }
  }
  if (removed) {
    RemovedRows gone = table.RemoveRows(remove);
    if (history) history->AddRemoval(std::move(gone));
  }
  return removed;
}

long DeduplicateNumbers(ResultTable& table, BatchHost& host, ResultHistory* history) {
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
    removed = RemoveDuplicateRows(table, static_cast<std::size_t>(field), history);
  }
  host.SetProgress(0);
  host.Reports().ShowInfoBox("成功去重号码" + std::to_string(before - table.RowCount()) + "条！", "提示");
  return static_cast<long>(removed);
}

}  // namespace phoneloc
