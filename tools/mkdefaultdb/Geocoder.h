#pragma once
// The one place that talks to libphonenumber. Everything the database says
// about where a number is comes from its offline geocoder, asked in Chinese.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mkdb {

// One line of the geocoder's Chinese table for +86: the digits of a
// national number prefix and the place text. Shorter prefixes stand for all
// numbers below them not covered by a longer one.
struct PrefixEntry {
  std::string digits;
  std::string description;
};

class Geocoder {
 public:
  Geocoder();
  ~Geocoder();
  Geocoder(const Geocoder&) = delete;
  Geocoder& operator=(const Geocoder&) = delete;

  // The place a mainland number (without +86) belongs to, e.g.
  // "江苏省常州市". Empty when the geocoder only knows the country, or knows
  // nothing.
  std::string Describe(std::uint64_t nationalNumber) const;

  // Like Describe, for a fixed-line number: the number must be valid and of
  // fixed-line type, else the answer is empty. Used to read the area codes.
  std::string DescribeFixedLine(std::uint64_t nationalNumber) const;

  // The table's entries for mobile numbers (13 to 19), as the library holds
  // them. Throws when the built-in table does not look like one.
  std::vector<PrefixEntry> MobileEntries() const;

  // The same from a file in libphonenumber's own text form (zh/86.txt:
  // "86PREFIX|place" lines, '#' comments), so that the database can be
  // built from newer data than the installed library's.
  static std::vector<PrefixEntry> ReadMobileEntries(const std::string& path);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mkdb
