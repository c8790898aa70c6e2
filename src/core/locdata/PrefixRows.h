#pragma once
// Location rows held by prefix: each distinct place (the five text columns)
// once, each prefix as two 32-bit numbers. An import holds every source
// this way, so that its memory follows the distinct prefixes and places,
// not the size of the files or how often they repeat a prefix.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/TextPool.h"
#include "core/locdata/DbImport.h"

namespace phoneloc {

// The columns after NUM, in table order.
struct PlaceFields {
  std::string_view province, city, areaCode, postCode, runComp;
};

class PlaceTable {
 public:
  // The number of this place, the same for equal fields.
  std::uint32_t Intern(const PlaceFields& f);
  // The fields, valid until the next Intern.
  PlaceFields Fields(std::uint32_t place) const;
  std::size_t Size() const { return places_.Size(); }

 private:
  // Each place as its fields with a 32-bit length in front of each, so
  // that any bytes can be told apart.
  TextPool places_;
};

// NUM as a number: seven digits (from 0000000) read as one.
struct PrefixRow {
  std::uint32_t key;
  std::uint32_t place;
};

// NUM's text for key: seven digits, leading zeros kept.
std::string PrefixText(std::uint32_t key);

LocationRow RowOf(const PlaceTable& places, PrefixRow r);

// Layers sources given in order, each without a repeated key: a later
// source's row replaces an earlier one's. Sorted by key; replaced counts
// the rows overridden. The sources are emptied.
std::vector<PrefixRow> MergePrefixRows(std::vector<std::vector<PrefixRow>>& sources, std::size_t& replaced);

}  // namespace phoneloc
