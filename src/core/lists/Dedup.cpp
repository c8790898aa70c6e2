#include "lists/Dedup.h"

#include <unicode/unistr.h>

#include <deque>
#include <unordered_set>
#include <vector>

#include "frame/Text.h"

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

std::size_t RemoveDuplicateRows(ResultTable& table, std::size_t field) {
  const std::size_t n = table.RowCount();
  std::unordered_set<std::string_view> seen;
  seen.reserve(n);
  // Folded texts that differ from the stored ones live here; the others are
  // looked at in the table itself. A deque never moves its elements.
  std::deque<std::string> folded;
  std::vector<bool> remove(n, false);
  std::size_t removed = 0;
  for (std::size_t r = 0; r < n; ++r) {
    std::string_view v = table.Value(r, field);
    bool plain = true;
    for (char c : v) {
      auto u = static_cast<unsigned char>(c);
      if (u >= 0x80 || (u >= 'A' && u <= 'Z')) {
        plain = false;
        break;
      }
    }
    std::string_view key = v;
    if (!plain) {
      std::string f = FoldCase(v);
      if (f != v) {
        folded.push_back(std::move(f));
        key = folded.back();
      }
    }
    if (!seen.insert(key).second) {
      remove[r] = true;
      ++removed;
    }
  }
  if (removed) table.RemoveRows(remove);
  return removed;
}

long DeduplicateNumbers(ResultTable& table, BatchHost& host) {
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
    removed = RemoveDuplicateRows(table, static_cast<std::size_t>(field));
  }
  host.SetProgress(0);
  host.Reports().ShowInfoBox("成功去重号码" + std::to_string(before - table.RowCount()) + "条！", "提示");
  return static_cast<long>(removed);
}

}  // namespace phoneloc
