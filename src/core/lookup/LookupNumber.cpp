#include "core/lookup/LookupNumber.h"

#include "core/base/Text.h"
#include "core/lookup/Segments.h"

namespace phoneloc {
namespace {

bool AllDigits(std::string_view s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

bool StartsWith(std::string_view s, std::string_view head) { return s.substr(0, head.size()) == head; }

// Characters people put between the digits, removed like "-".
bool IsSeparator(char c) {
  switch (c) {
    case '-': case ' ': case '(': case ')': case '[': case ']': case '.': case '/': return true;
    default: return false;
  }
}

// Appends text with full-width forms folded to ASCII (U+FF01-U+FF5E), the
// ideographic space as a blank, the dashes U+2010-U+2015 and U+2212 as
// "-", and without the invisible characters U+200B-U+200D, U+2060, U+FEFF
// and U+00A0. Numbers copied from documents and web pages carry all of
// these; other bytes pass unchanged.
void FoldForms(std::string_view text, std::string& out) {
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    const auto c1 = i + 1 < n ? static_cast<unsigned char>(text[i + 1]) : 0;
    const auto c2 = i + 2 < n ? static_cast<unsigned char>(text[i + 2]) : 0;
    if (c == 0xC2 && c1 == 0xA0) {  // U+00A0
      i += 1;
      continue;
    }
    if (c == 0xEF && c1 == 0xBC && c2 >= 0x81 && c2 <= 0xBF) {  // U+FF01-U+FF3F
      out.push_back(static_cast<char>(c2 - 0x60));
      i += 2;
      continue;
    }
    if (c == 0xEF && c1 == 0xBD && c2 >= 0x80 && c2 <= 0x9E) {  // U+FF40-U+FF5E
      out.push_back(static_cast<char>(c2 - 0x20));
      i += 2;
      continue;
    }
    if (c == 0xEF && c1 == 0xBB && c2 == 0xBF) {  // U+FEFF
      i += 2;
      continue;
    }
    if (c == 0xE3 && c1 == 0x80 && c2 == 0x80) {  // U+3000
      out.push_back(' ');
      i += 2;
      continue;
    }
    if (c == 0xE2 && c1 == 0x80 && c2 >= 0x8B && c2 <= 0x8D) {  // U+200B-U+200D
      i += 2;
      continue;
    }
    if (c == 0xE2 && c1 == 0x80 && c2 >= 0x90 && c2 <= 0x95) {  // U+2010-U+2015
      out.push_back('-');
      i += 2;
      continue;
    }
    if (c == 0xE2 && c1 == 0x81 && c2 == 0xA0) {  // U+2060
      i += 2;
      continue;
    }
    if (c == 0xE2 && c1 == 0x88 && c2 == 0x92) {  // U+2212
      out.push_back('-');
      i += 2;
      continue;
    }
    out.push_back(static_cast<char>(c));
  }
}

// Dialled before a mobile number to place the call through a cheaper
// carrier; they say nothing about the number itself.
bool IsCarrierPrefix(std::string_view five) {
  return five == "17951" || five == "17911" || five == "12593" || five == "17909" || five == "10193";
}

constexpr std::size_t kCarrierForm = 5 + 11;

// The bare-digit path picks the kind with bit masks: no segment gives 0.
static_assert(static_cast<int>(MatchKind::None) == 0);

}  // namespace

std::string_view CleanNumber(std::string_view text, std::string& buffer, bool* countryCode) {
  bool country = false;
  std::string_view s = TrimCtl(text);
  // Most inputs are bare digits: nothing to fold or remove.
  if (!AllDigits(s)) {
    std::string& b = buffer;
    b.clear();
    // Nothing to fold in ASCII text, the usual case.
    bool ascii = true;
    for (char c : text) ascii &= static_cast<unsigned char>(c) < 0x80;
    if (ascii) b.assign(text);
    else FoldForms(text, b);
    const std::string_view t = TrimCtl(b);
    const auto begin = static_cast<std::size_t>(t.data() - b.data());
    const std::size_t end = begin + t.size();
    // The separators and "一" are single characters: removing them one kind
    // after the other is the same as removing them together.
    std::size_t w = 0;
    for (std::size_t i = begin; i < end; ++i) {
      const char c = b[i];
      if (IsSeparator(c)) continue;
      if (c == '\xE4' && i + 2 < end && b[i + 1] == '\xB8' && b[i + 2] == '\x80') {
        i += 2;
        continue;
      }
      b[w++] = c;
    }
    b.resize(w);
    // Then every "+86" from left to right, then every remaining "+". Only a
    // "+86" in front is a country code.
    w = 0;
    for (std::size_t i = 0; i < b.size();) {
      if (b[i] == '+') {
        if (b.compare(i, 3, "+86") == 0) {
          if (w == 0) country = true;
          i += 3;
        } else {
          i += 1;
        }
        continue;
      }
      b[w++] = b[i++];
    }
    b.resize(w);
    s = b;
  }
  if (StartsWith(s, "0086")) {
    s.remove_prefix(4);
    country = true;
  }
  if (StartsWith(s, "86")) {
    s.remove_prefix(2);
    country = true;
  }
  if (s.size() == kCarrierForm && IsCarrierPrefix(s.substr(0, 5)) && s[5] == '1' && AllDigits(s.substr(5)))
    s.remove_prefix(5);
  // Within the country a landline's area code starts with its trunk zero;
  // written after a country code it goes without it. Beijing's 10 is the
  // one area code that begins with 1, and no mobile segment begins with 10.
  if (country && !s.empty() && ((s[0] >= '2' && s[0] <= '9') || StartsWith(s, "10"))) {
    std::string withZero;
    withZero.reserve(s.size() + 1);
    withZero.push_back('0');
    withZero.append(s);
    buffer = std::move(withZero);
    s = buffer;
  }
  if (countryCode) *countryCode = country;
  return s;
}

NumberMatch LookupNumber(const LocationTable& table, std::string_view text) {
  // Fast path for the usual input, a mobile number whose first seven
  // characters are digits: the cleaning can only touch what follows them,
  // so the prefix is read straight into the direct index. A carrier's call
  // prefix in front makes sixteen characters or more, and "10" may be
  // Beijing's area code after a country code: those take the full cleaning.
  {
    std::string_view s = text;
    // Most lists have nothing to trim: the check is cheaper than the call.
    if (!s.empty() && (static_cast<unsigned char>(s.front()) <= 32 || static_cast<unsigned char>(s.back()) <= 32))
      s = TrimCtl(s);
    if (s.size() >= 2 && s[0] == '8' && s[1] == '6') s.remove_prefix(2);
    if (s.size() >= 7 && s.size() < kCarrierForm && s[0] == '1' && s[1] != '0') {
      std::size_t slot = 0;
      bool digits = true;
      for (std::size_t i = 1; i < 7; ++i) {
        unsigned d = static_cast<unsigned char>(s[i]) - '0';
        digits &= d <= 9;
        slot = slot * 10 + d;
      }
      if (digits) {
        // Decoded without a branch: the read mostly misses the cache, and
        // a branch on its value would hold back the next lookups' reads.
        const std::int32_t code = table.MobileSlotCode(slot);
        const std::int32_t none = code >> 31;             // all ones without a row
        const std::int32_t index = (code ^ none) + none;  // -2 - entry -> entry, -1 stays
        const std::int32_t ifNone = ~(index >> 31) & static_cast<std::int32_t>(MatchKind::Segment);
        const std::int32_t kind = (~none & static_cast<std::int32_t>(MatchKind::Mobile)) | (none & ifNone);
        return {static_cast<MatchKind>(kind), index};
      }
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
    if (Positions(s) < 7) return {};
    prefix = CutPositions(s, 7);
  }

  if (std::int32_t row = table.FindNum(prefix); row >= 0) return {MatchKind::Mobile, row};
  // A number that begins with 1 is never tried as a fixed-line number.
  if (prefix[0] == '1') return NumberMatch::Segment(AllDigits(prefix) ? FindSegment(prefix) : -1);
  std::int32_t row = table.FindAreaCode(CutPositions(prefix, 4));
  if (row < 0) row = table.FindAreaCode(CutPositions(prefix, 3));
  return NumberMatch::Row(row, true);
}

}  // namespace phoneloc
