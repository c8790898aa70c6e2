#include "core/base/Text.h"

#include <limits>

namespace phoneloc {

std::string GroupedCount(std::uint64_t magnitude, bool negative) {
  const std::string digits = std::to_string(magnitude);
  std::string r;
  r.reserve(digits.size() + digits.size() / 3 + 1);
  if (negative) r += '-';
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) r += ',';
    r += digits[i];
  }
  return r;
}

std::string_view TrimCtl(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
  return s.substr(b, e - b);
}

std::string UpperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return r;
}

bool SameName(std::string_view a, std::string_view b) {
  a = TrimCtl(a);
  b = TrimCtl(b);
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::size_t Positions(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++n;
      ++i;
    } else {
      n += 2;
      i += Utf8SeqLen(c);
    }
  }
  return n;
}

std::string_view CutPositions(std::string_view s, std::size_t maxPositions) {
  std::size_t n = 0, i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    std::size_t w = c < 0x80 ? 1 : 2;
    if (n + w > maxPositions) break;
    n += w;
    i += c < 0x80 ? 1 : Utf8SeqLen(c);
  }
  return s.substr(0, i < s.size() ? i : s.size());
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0, i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(text.substr(start, i - start));
      if (c == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  if (start < n) lines.push_back(text.substr(start));
  return lines;
}

bool ParseInt32(std::string_view s, std::int32_t& out) {
  std::size_t i = 0;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    neg = s[i] == '-';
    ++i;
  }
  bool hex = false;
  if (i < s.size() && s[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  if (i >= s.size()) return false;
  std::uint64_t v = 0;
  for (; i < s.size(); ++i) {
    char c = s[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    v = v * (hex ? 16 : 10) + static_cast<unsigned>(d);
    if (v > 0xFFFFFFFFull) return false;
  }
  if (hex) {
    // A hexadecimal number fills the 32 bits as written: $FFFFFFFF is -1.
    auto u = static_cast<std::uint32_t>(v);
    auto r = static_cast<std::int32_t>(u);
    out = neg ? static_cast<std::int32_t>(0u - u) : r;
    return true;
  }
  if (neg) {
    if (v > 2147483648ull) return false;
    out = static_cast<std::int32_t>(-static_cast<std::int64_t>(v));
  } else {
    if (v > 2147483647ull) return false;
    out = static_cast<std::int32_t>(v);
  }
  return true;
}

void AppendOnOneLine(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out.append(text);
  for (std::size_t i = start; i < out.size(); ++i)
    if (static_cast<unsigned char>(out[i]) < 0x20) out[i] = ' ';
}

bool IsNumberFormCharacter(char32_t cp) {
  return cp == 0xA0 || (cp >= 0x200B && cp <= 0x200D) || cp == 0x2060 || cp == 0xFEFF ||
         (cp >= 0x2010 && cp <= 0x2015) || cp == 0x2212 || cp == 0x3000 || cp == 0x4E00 ||
         (cp >= 0xFF01 && cp <= 0xFF5E);
}

void AppendCsvField(std::string& out, std::string_view v) {
  if (v.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.append(v);
    return;
  }
  out.push_back('"');
  for (char c : v) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
}

}  // namespace phoneloc
