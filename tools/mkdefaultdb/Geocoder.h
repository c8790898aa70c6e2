#pragma once
// The one place that talks to libphonenumber. Everything the database says
// about where a number is comes from its offline geocoder, asked in Chinese.

#include <cstdint>
#include <memory>
#include <string>

namespace mkdb {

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

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace mkdb
