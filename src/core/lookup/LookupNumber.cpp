#include "lookup/LookupNumber.h"

#include "frame/Text.h"

namespace phoneloc {

std::string_view CleanNumber(std::string_view text, std::string& buffer) {
  std::string_view s = TrimCtl(text);
  // Most inputs are bare digits: nothing to remove.
  bool plain = true;
  for (char c : s) {
    if (c < '0' || c > '9') {
      plain = false;
      break;
    }
  }
  if (!plain) {
    // "-", "一" and " " are single characters: removing them one kind after
    // the other is the same as removing them together.
    std::string& b = buffer;
    b.clear();
    for (std::size_t i = 0; i < s.size(); ++i) {
      char c = s[i];
      if (c == '-' || c == ' ') continue;
      if (c == '\xE4' && i + 2 < s.size() && s[i + 1] == '\xB8' && s[i + 2] == '\x80') {
        i += 2;
        continue;
      }
      b.push_back(c);
    }
    // Then every "+86" from left to right, then every remaining "+".
    std::size_t w = 0;
    for (std::size_t i = 0; i < b.size();) {
      if (b[i] == '+') {
        i += (b.compare(i, 3, "+86") == 0) ? 3 : 1;
        continue;
      }
      b[w++] = b[i++];
    }
    b.resize(w);
    s = b;
  }
  if (s.size() >= 2 && s[0] == '8' && s[1] == '6') s.remove_prefix(2);
  return s;
}

std::int32_t LookupNumber(const LocationTable& table, std::string_view text, bool& isLandline) {
  isLandline = false;
  // Fast path for the usual input, a mobile number whose first seven
  // characters are digits: the removals of the cleaning can only touch what
  // follows them, so the prefix is read straight into the direct index.
  {
    std::string_view s = TrimCtl(text);
    if (s.size() >= 2 && s[0] == '8' && s[1] == '6') s.remove_prefix(2);
    if (s.size() >= 7 && s[0] == '1') {
      std::size_t slot = 0;
      bool digits = true;
      for (std::size_t i = 1; i < 7; ++i) {
        unsigned d = static_cast<unsigned char>(s[i]) - '0';
        digits &= d <= 9;
        slot = slot * 10 + d;
      }
      if (digits) return table.FindMobileSlot(slot);
    }
  }
  thread_local std::string buffer;
  std::string_view s = CleanNumber(text, buffer);

  // The first seven positions; an ASCII head is the common case.
  std::string_view prefix;
  bool asciiHead = s.size() >= 7;
  for (std::size_t i = 0; asciiHead && i < 7; ++i)
    if (static_cast<unsigned char>(s[i]) >= 0x80) asciiHead = false;
  if (asciiHead) {
    prefix = s.substr(0, 7);
  } else {
    if (Positions(s) < 7) return -1;
    prefix = CutPositions(s, 7);
  }

  std::int32_t row = table.FindNum(prefix);
  if (row >= 0) return row;
  if (prefix[0] == '1') return -1;
  row = table.FindAreaCode(CutPositions(prefix, 4));
  if (row < 0) row = table.FindAreaCode(CutPositions(prefix, 3));
  if (row >= 0) isLandline = true;
  return row;
}

}  // namespace phoneloc
