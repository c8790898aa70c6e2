#include "core/workbook/SheetData.h"

#include <algorithm>
#include <numeric>

namespace phoneloc {

namespace {

// Frees the spare room of a vector grown by doubling when it is large. The
// copy this takes briefly needs both, so a little spare room stays.
template <typename V>
void Trim(V& v) {
  if (v.capacity() > v.size() + v.size() / 2) v.shrink_to_fit();
}

}  // namespace

void SheetBuilder::Unsort() {
  std::vector<std::uint32_t>& starts = data_.rowFirst_;
  rowOf_.assign(data_.slots_.size(), 0);
  for (std::size_t r = 0; r < starts.size(); ++r) {
    std::size_t end = r + 1 < starts.size() ? starts[r + 1] : data_.slots_.size();
    std::fill(rowOf_.begin() + starts[r], rowOf_.begin() + static_cast<std::ptrdiff_t>(end),
              static_cast<std::uint32_t>(r + 1));
  }
  starts.clear();
  sorted_ = false;
}

bool SheetBuilder::ResolveShared(const SheetBuilder& table, const std::vector<TextRef>& entries,
                                 std::uint32_t& badIndex) {
  using Slot = SheetData::Slot;
  const std::string& texts = table.data_.text_;
  const std::uint32_t base = data_.Room(texts.size());
  // One allocation of the joined size: doubling would briefly hold both.
  if (data_.text_.capacity() < data_.text_.size() + texts.size())
    data_.text_.reserve(data_.text_.size() + texts.size());
  data_.text_.append(texts);
  if (!pending_) return true;
  pending_ = false;
  std::vector<Slot>& slots = data_.slots_;
  bool empties = false;
  for (Slot& s : slots) {
    if (s.RawLen() != kPendingLen) continue;
    if (s.off >= entries.size()) {
      badIndex = s.off;
      return false;
    }
    const TextRef t = entries[s.off];
    s.off = base + t.off;
    s.colLen = s.Col() << 17 | t.len;
    empties |= t.len == 0;
  }
  // In order, a cell without text takes no slot (see Set): drop those, and
  // the rows they alone started.
  if (!sorted_ || !empties) return true;
  std::vector<std::uint32_t>& starts = data_.rowFirst_;
  std::size_t kept = 0, row = 0;
  for (std::size_t k = 0; k < slots.size(); ++k) {
    while (row < starts.size() && starts[row] <= k) starts[row++] = static_cast<std::uint32_t>(kept);
    if (slots[k].Len() != 0) slots[kept++] = slots[k];
  }
  while (row < starts.size()) starts[row++] = static_cast<std::uint32_t>(kept);
  slots.resize(kept);
  while (!starts.empty() && starts.back() == kept) starts.pop_back();
  return true;
}

SheetData SheetBuilder::Finish(std::vector<double> widthsPoints, double defaultWidthPoints) {
  using Slot = SheetData::Slot;
  std::vector<Slot>& slots = data_.slots_;
  std::vector<std::uint32_t>& starts = data_.rowFirst_;
  if (!sorted_) {
    // Order by row and column, the later of two cells at one place winning,
    // hence the stable sort; then drop the cells without text.
    std::vector<std::uint32_t> order(slots.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
      return rowOf_[a] != rowOf_[b] ? rowOf_[a] < rowOf_[b] : slots[a].Col() < slots[b].Col();
    });
    std::vector<Slot> kept;
    kept.reserve(slots.size());
    starts.clear();
    for (std::size_t i = 0; i < order.size(); ++i) {
      std::uint32_t k = order[i];
      bool overridden = i + 1 < order.size() && rowOf_[order[i + 1]] == rowOf_[k] &&
                        slots[order[i + 1]].Col() == slots[k].Col();
      if (overridden || slots[k].Len() == 0) continue;
      while (starts.size() < rowOf_[k]) starts.push_back(static_cast<std::uint32_t>(kept.size()));
      kept.push_back(slots[k]);
    }
    slots.swap(kept);
    rowOf_.clear();
    rowOf_.shrink_to_fit();
  }
  // Rows get a start only up to the last one holding text.
  const std::size_t rows = starts.size();
  starts.push_back(static_cast<std::uint32_t>(slots.size()));
  std::uint32_t cols = 0;
  std::size_t bytes = 0;
  for (const Slot& s : slots) {
    cols = std::max(cols, s.Col());
    bytes += s.Len();
  }
  // The text is left as it grew: copying it to trim it would be the
  // highest point of memory use of the whole read.
  Trim(slots);
  Trim(starts);

  data_.rows_ = rows;
  data_.cols_ = cols;
  data_.cellBytes_ = bytes;
  if (moreSkipped_ > 0)
    data_.skipped_.push_back("and " + std::to_string(moreSkipped_) + " more parts skipped in the same way");
  data_.widths_ = std::move(widthsPoints);
  data_.defaultWidth_ = defaultWidthPoints;
  SheetData out = std::move(data_);
  data_ = SheetData();
  sorted_ = true;
  lastKey_ = 0;
  moreSkipped_ = 0;
  return out;
}

}  // namespace phoneloc
