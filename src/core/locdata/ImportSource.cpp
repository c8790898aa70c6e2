/*
 * Helpers shared by the source readers. Fail joins a source name, a Place from Byte or Line and a
 * reason into paired English and Chinese texts and throws ImportError. The remaining functions
 * check names and seven-digit keys, shorten text for messages, and turn interned scan rows into
 * whole rows.
 */
#include "core/locdata/ImportSource.h"

#include "core/base/Text.h"

namespace phoneloc::import {

[[noreturn]] void Fail(std::string_view source, const Place& place, const std::string& what,
                       const std::string& userWhat) {
  // The log text reads "source: byte 12: reason"; the user text puts the name in Chinese quotes,
  // then the place, then the reason after a full-width colon.
  std::string msg(source);
  msg += ": ";
  msg += place.detail;
  msg += ": ";
  msg += what;
  std::string user = "文件“";
  user += source;
  user += "”";
  user += place.user;
  user += "：";
  user += userWhat;
  throw ImportError(msg, user);
}

// The offset stays as the log writes it, to be found with a hex viewer.
Place Byte(std::size_t offset) {
  return {"byte " + std::to_string(offset), "第 " + std::to_string(offset) + " 字节处"};
}
Place Line(std::size_t line) { return {"line " + std::to_string(line), "第 " + std::to_string(line) + " 行"}; }

std::string Excerpt(std::string_view s) {
  std::string_view cut = CutPositions(s, 24);
  std::string r;
  // Control bytes below 32 become '?', so a line break in the source cannot split the message, and
  // "..." marks that CutPositions shortened the text.
  for (char c : cut) r += static_cast<unsigned char>(c) < 32 ? '?' : c;
  if (cut.size() < s.size()) r += "...";
  return r;
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && SameName(s.substr(s.size() - suffix.size()), suffix);
}

bool SevenDigits(std::string_view s, std::uint32_t& value) {
  // With exactly seven digits the value is at most 9999999, so it fits both uint32 and the
  // 10000000 marks of PrefixSet. On failure, value is left untouched.
  if (s.size() != 7) return false;
  std::uint32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  value = v;
  return true;
}

void ExpandRows(ParsedSource& out, const PlaceTable& places, const std::vector<PrefixRow>& rows) {
  // Rows are appended after any already in out, in scan order.
  out.rows.reserve(rows.size());
  for (const PrefixRow& r : rows) out.rows.push_back(RowOf(places, r));
}

}  // namespace phoneloc::import
