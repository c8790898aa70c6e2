#include "ui/lists/SortOrder.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace phoneloc::ui {
namespace {

// Collating each of a great many distinct texts costs more than it helps.
constexpr std::size_t kMaxCollatedValues = 200000;

std::uint64_t Prefix(std::string_view v) {
  std::uint64_t k = 0;
  for (std::size_t i = 0; i < 8; ++i)
    k = (k << 8) | (i < v.size() ? static_cast<unsigned char>(v[i]) : 0u);
  return k;
}

struct Key {
  std::uint64_t key;
  std::uint32_t row;
};

template <class Tie>
void SortKeys(std::vector<Key>& keys, bool descending, Tie tie) {
  std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
    if (a.key != b.key) return descending ? a.key > b.key : a.key < b.key;
    int t = tie(a.row, b.row);
    if (t != 0) return descending ? t > 0 : t < 0;
    return a.row < b.row;
  });
}

}  // namespace

std::vector<std::uint32_t> SortedRows(const phoneloc::ResultTable& table, std::size_t field,
                                      bool descending) {
  const std::size_t n = table.RowCount();
  std::vector<std::string_view> values(n);
  bool ascii = true;
  for (std::size_t r = 0; r < n; ++r) {
    values[r] = table.Value(r, field);
    if (ascii)
      for (char c : values[r])
        if (static_cast<unsigned char>(c) >= 0x80) {
          ascii = false;
          break;
        }
  }

  std::vector<Key> keys(n);
  if (ascii) {
    for (std::size_t r = 0; r < n; ++r) keys[r] = {Prefix(values[r]), static_cast<std::uint32_t>(r)};
    SortKeys(keys, descending, [&](std::uint32_t a, std::uint32_t b) {
      std::string_view x = values[a], y = values[b];
      x.remove_prefix(std::min<std::size_t>(8, x.size()));
      y.remove_prefix(std::min<std::size_t>(8, y.size()));
      return x.compare(y);
    });
  } else {
    // Rank the distinct values once; rows then compare by rank.
    std::unordered_map<std::string_view, std::uint32_t> index;
    std::vector<std::string_view> distinct;
    std::vector<std::uint32_t> valueOf(n);
    for (std::size_t r = 0; r < n; ++r) {
      auto [it, added] = index.try_emplace(values[r], static_cast<std::uint32_t>(distinct.size()));
      if (added) distinct.push_back(values[r]);
      valueOf[r] = it->second;
    }
    std::vector<std::uint32_t> byRank(distinct.size());
    for (std::uint32_t i = 0; i < byRank.size(); ++i) byRank[i] = i;
    if (distinct.size() <= kMaxCollatedValues) {
      QCollator collator(QLocale(QLocale::Chinese, QLocale::China));
      collator.setNumericMode(true);
      std::vector<QCollatorSortKey> sortKeys;
      sortKeys.reserve(distinct.size());
      for (std::string_view v : distinct)
        sortKeys.push_back(collator.sortKey(QString::fromUtf8(v.data(), static_cast<qsizetype>(v.size()))));
      std::sort(byRank.begin(), byRank.end(), [&](std::uint32_t a, std::uint32_t b) {
        int c = sortKeys[a].compare(sortKeys[b]);
        return c != 0 ? c < 0 : distinct[a] < distinct[b];
      });
    } else {
      std::sort(byRank.begin(), byRank.end(),
                [&](std::uint32_t a, std::uint32_t b) { return distinct[a] < distinct[b]; });
    }
    std::vector<std::uint32_t> rank(distinct.size());
    for (std::uint32_t i = 0; i < byRank.size(); ++i) rank[byRank[i]] = i;
    for (std::size_t r = 0; r < n; ++r) keys[r] = {rank[valueOf[r]], static_cast<std::uint32_t>(r)};
    SortKeys(keys, descending, [](std::uint32_t, std::uint32_t) { return 0; });
  }

  std::vector<std::uint32_t> order(n);
  for (std::size_t i = 0; i < n; ++i) order[i] = keys[i].row;
  return order;
}

}  // namespace phoneloc::ui
