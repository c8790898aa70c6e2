/*
 * Merges parsed sources so that for each NUM the row from the source listed last wins. Every row
 * gets a Ref with an eight-byte head of its key; the Refs are sorted by head, key, source and row,
 * and each run of equal keys keeps only its last row. The output is therefore ordered by NUM.
 * replaced counts the rows left out, and every source's rows are moved out or cleared.
 */
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "core/locdata/DbImport.h"

namespace phoneloc {

MergedRows MergeSources(std::vector<ParsedSource>& sources) {
  // The leading eight bytes, big-endian, order keys as the text does, so
  // that whole strings are compared only when those bytes agree.
  struct Ref {
    std::uint64_t head;
    std::string_view num;
    // Sources and rows are indexed with 32 bits.
    std::uint32_t source, row;
  };
  auto head = [](std::string_view s) {
    std::uint64_t h = 0;
    // Keys shorter than eight bytes are padded with zero bytes, so "1380013" becomes its seven
    // bytes followed by 0x00.
    for (std::size_t i = 0; i < 8; ++i) h = h << 8 | (i < s.size() ? static_cast<unsigned char>(s[i]) : 0u);
    return h;
  };
  // Equal heads are needed for equal keys, so most unequal pairs are rejected without a string
  // compare.
  auto sameNum = [](const Ref& a, const Ref& b) { return a.head == b.head && a.num == b.num; };
  std::vector<Ref> refs;
  std::size_t total = 0;
  for (const auto& s : sources) total += s.rows.size();
  refs.reserve(total);
  for (std::size_t s = 0; s < sources.size(); ++s)
    for (std::size_t r = 0; r < sources[s].rows.size(); ++r) {
      const std::string& num = sources[s].rows[r].num;
      // num views the source's own string, which stays in place until its run has been compared.
      refs.push_back({head(num), num, static_cast<std::uint32_t>(s), static_cast<std::uint32_t>(r)});
    }
  std::sort(refs.begin(), refs.end(), [](const Ref& a, const Ref& b) {
    if (a.head != b.head) return a.head < b.head;
    if (a.num != b.num) return a.num < b.num;
    // Ties are broken by source, then by row, so the last Ref of a run is the latest source and,
    // within it, the last row.
    if (a.source != b.source) return a.source < b.source;
    return a.row < b.row;
  });

  MergedRows out;
  out.rows.reserve(refs.size());
  for (std::size_t i = 0; i < refs.size();) {
    std::size_t j = i + 1;
    while (j < refs.size() && sameNum(refs[j], refs[i])) ++j;
    const Ref& last = refs[j - 1];
    out.replaced += j - i - 1;
    // The move happens only after the run's comparisons are done, so no view is read once its
    // string has been moved.
    out.rows.push_back(std::move(sources[last.source].rows[last.row]));
    i = j;
  }
  for (auto& s : sources) s.rows.clear();
  return out;
}

}  // namespace phoneloc
