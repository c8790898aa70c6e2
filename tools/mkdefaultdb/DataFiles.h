#pragma once
// The hand-kept tables the database is built from. Both are UTF-8,
// tab-separated, with one header line; blank lines and '#' lines are
// ignored. Any malformed line stops the build:
// a silently skipped line would show up much later as a blank field in the
// lookup window.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "PlaceNames.h"

namespace mkdb {

// SEGMENT<TAB>RUNCOMP, SEGMENT being the first 3 or 4 digits of a mobile
// number. The longest matching segment wins, so "170" numbers can be split
// per fourth digit while "134" and "1349" name different operators.
class SegmentTable {
 public:
  static SegmentTable Load(const std::string& path);

  std::optional<std::string> OperatorFor(std::string_view number) const;

 private:
  std::map<std::string, std::string, std::less<>> bySegment_;
};

// PROVINCE<TAB>CITY<TAB>POSTCODE, with the same short names the database
// stores.
class PostcodeTable {
 public:
  static PostcodeTable Load(const std::string& path);

  std::optional<std::string> PostcodeFor(const Place& place) const;
  // Entries never asked for, so stale lines can be reported.
  std::map<Place, std::string> Unused() const;

 private:
  std::map<Place, std::string> byPlace_;
  mutable std::map<Place, bool> used_;
};

// OLD_PROVINCE<TAB>OLD_CITY<TAB>PROVINCE<TAB>CITY<TAB>AREACODE<TAB>POSTCODE<TAB>REASON:
// a place the geocoder still names that no longer exists, and the city that
// holds it now. The area code and postcode are the current city's, given
// here because the geocoder's fixed-line data may know the city only by
// its old name.
struct Rename {
  Place current;
  std::string areaCode;
  std::string postcode;
  std::string reason;
};

class RenameTable {
 public:
  static RenameTable Load(const std::string& path);

  const Rename* Find(const Place& old) const;
  // Old names the geocoder no longer uses, so stale lines can be reported.
  std::map<Place, Rename> Unused() const;

 private:
  std::map<Place, Rename> byOld_;
  mutable std::map<Place, bool> used_;
};

}  // namespace mkdb
