/*
 * Keeps each distinct place once, as its five fields joined into one length-prefixed key in a
 * TextPool, and turns prefix rows back into full location rows. Intern writes the fields in a
 * fixed order and Fields reads them back in that same order, so the two must change together.
 * MergePrefixRows joins several sources' rows into one list sorted by key, keeping the last
 * source's row for a repeated key.
 */
#include "core/locdata/PrefixRows.h"

#include <algorithm>
#include <cstring>

namespace phoneloc {
namespace {

// The length goes in as four raw bytes in host byte order, then the bytes themselves: "ab" adds 4
// + 2 bytes. TakeField reads it back the same way.
void AppendField(std::string& out, std::string_view f) {
  const auto n = static_cast<std::uint32_t>(f.size());
  char len[sizeof n];
  std::memcpy(len, &n, sizeof n);
  out.append(len, sizeof n);
  out.append(f);
}

// s must start at a field written by AppendField. It is advanced past that field, so successive
// calls walk the fields in order.
std::string_view TakeField(std::string_view& s) {
  std::uint32_t n = 0;
  std::memcpy(&n, s.data(), sizeof n);
  const std::string_view f = s.substr(sizeof n, n);
  s.remove_prefix(sizeof n + n);
  return f;
}

}  // namespace

std::uint32_t PlaceTable::Intern(const PlaceFields& f) {
  std::string key;
  // 20 is the five 4-byte lengths.
  key.reserve(20 + f.province.size() + f.city.size() + f.areaCode.size() + f.postCode.size() + f.runComp.size());
  for (std::string_view v : {f.province, f.city, f.areaCode, f.postCode, f.runComp}) AppendField(key, v);
  return places_.Intern(key);
}

// Reads back in the order Intern wrote; the views point into the pool.
PlaceFields PlaceTable::Fields(std::uint32_t place) const {
  std::string_view s = places_.At(place);
  PlaceFields f;
  f.province = TakeField(s);
  f.city = TakeField(s);
  f.areaCode = TakeField(s);
  f.postCode = TakeField(s);
  f.runComp = TakeField(s);
  return f;
}

std::string PrefixText(std::uint32_t key) {
  std::string s(7, '0');
  // Digits are filled from the right over a string of zeros: 12345 gives "0012345", and 0 stays
  // "0000000". Only the last seven digits of a larger key are kept.
  for (std::size_t i = 7; i-- > 0 && key > 0; key /= 10) s[i] = static_cast<char>('0' + key % 10);
  return s;
}

LocationRow RowOf(const PlaceTable& places, PrefixRow r) {
  const PlaceFields f = places.Fields(r.place);
  return {PrefixText(r.key),       std::string(f.province), std::string(f.city),
          std::string(f.areaCode), std::string(f.postCode), std::string(f.runComp)};
}

std::vector<PrefixRow> MergePrefixRows(std::vector<std::vector<PrefixRow>>& sources, std::size_t& replaced) {
  std::vector<PrefixRow> all;
  if (sources.size() == 1) {
    all = std::move(sources[0]);
  } else {
    std::size_t total = 0;
    for (const auto& s : sources) total += s.size();
    all.reserve(total);
    for (auto& s : sources) {
      all.insert(all.end(), s.begin(), s.end());
      // Each source is freed as soon as it is copied.
      s = {};
    }
  }
  sources.clear();
  // Stable: of equal keys the later source's row comes last and stays.
  std::stable_sort(all.begin(), all.end(), [](PrefixRow a, PrefixRow b) { return a.key < b.key; });
  replaced = 0;
  std::size_t out = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    // After the stable sort, equal keys sit together in source order, so overwriting leaves the
    // latest one. For example, keys 5 (first source), 5 (second source) give one row holding the
    // second source's place, and replaced is 1.
    if (out > 0 && all[out - 1].key == all[i].key) {
      all[out - 1] = all[i];
      ++replaced;
    } else {
      all[out++] = all[i];
    }
  }
  all.resize(out);
  all.shrink_to_fit();
  return all;
}

}  // namespace phoneloc
