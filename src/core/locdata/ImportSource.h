#pragma once
// What the readers of location sources (phone.dat, CSV tables) share: how
// they report a fault, the marks of prefixes seen, and where they put what
// they read. Internal to the import.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/locdata/DbImport.h"
#include "core/locdata/PrefixRows.h"

namespace phoneloc::import {

// Every seven-digit prefix with long names fits in a few hundred MB; a
// larger source is no location table (or a device that never ends).
constexpr std::uint64_t kMaxSourceBytes = 1ull << 30;

// Where in a source a fault lies, in the log's words and in the user's.
struct Place {
  std::string detail, user;
};
Place Byte(std::size_t offset);
Place Line(std::size_t line);

// Throws ImportError naming the source and the place of the fault: what is
// the reason for the log, userWhat the same for the user.
[[noreturn]] void Fail(std::string_view source, const Place& place, const std::string& what,
                       const std::string& userWhat);
// A short, single-line rendering of untrusted text for an error message.
std::string Excerpt(std::string_view s);
bool EndsWithNoCase(std::string_view s, std::string_view suffix);
bool SevenDigits(std::string_view s, std::uint32_t& value);

// Dense "seen" marks for seven-digit keys.
class PrefixSet {
 public:
  PrefixSet() : bits_(10000000, false) {}
  // False when the key was there already.
  bool Insert(std::uint32_t key) {
    if (bits_[key]) return false;
    bits_[key] = true;
    return true;
  }

 private:
  std::vector<bool> bits_;
};

// Where a parser puts what it reads: the rows by prefix, and what it counts
// and finds (date, duplicates, skipped entries) into facts, whose rows stay
// empty.
struct Scan {
  ParsedSource& facts;
  PlaceTable& places;
  std::vector<PrefixRow>& rows;
};

// Bytes of a source by offset; the view lasts until the next call. Fewer
// bytes than asked only at the end of the file.
using ReadBytes = std::function<std::string_view(std::uint64_t offset, std::size_t n)>;

// Hands out the rows of a scan whole, as the public parsers do.
void ExpandRows(ParsedSource& out, const PlaceTable& places, const std::vector<PrefixRow>& rows);

}  // namespace phoneloc::import
