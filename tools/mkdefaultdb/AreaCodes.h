#pragma once
// Area codes are not in the geocoder's mobile data, but its fixed-line data
// names the place behind every area code. Reading that backwards gives each
// city its code.

#include <map>
#include <optional>
#include <set>
#include <string>

#include "Geocoder.h"
#include "PlaceNames.h"

namespace mkdb {

class AreaCodeIndex {
 public:
  // Asks the geocoder about 010, 020-029 and 0310-0999. Throws when the
  // built-in corrections below no longer fit the geocoder's data.
  explicit AreaCodeIndex(const Geocoder& geocoder);

  std::optional<std::string> CodeFor(const Place& place) const;

  // Every code the geocoder gave for the place, smallest first.
  const std::set<int>* CandidatesFor(const Place& place) const;

 private:
  std::map<Place, std::set<int>> candidates_;
  std::map<int, std::string> provinceOfCode_;
};

}  // namespace mkdb
