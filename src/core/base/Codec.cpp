#include "core/base/Codec.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include "core/base/LittleEndian.h"
#include "core/base/Text.h"

namespace phoneloc {
namespace {

const char kReplacement[] = "\xEF\xBF\xBD";

// The one UTF-8 decoder: the length of the well-formed sequence at s[i] with
// its code point in *cpOut, or 0 when the bytes there are not one (a stray
// byte, an overlong form, a surrogate, a value past U+10FFFF, cut off).
std::size_t ValidSeqAt(std::string_view s, std::size_t i, std::uint32_t* cpOut) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = b(i);
  if (c < 0x80) {
    *cpOut = c;
    return 1;
  }
  std::size_t len;
  std::uint32_t cp;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    cp = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  *cpOut = cp;
  return len;
}

bool IsValidGbk(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    if (c == 0x80 || c == 0xFF || i + 1 >= s.size()) return false;
    auto t = static_cast<unsigned char>(s[i + 1]);
    if ((t >= 0x40 && t <= 0x7E) || (t >= 0x80 && t <= 0xFE)) {
      i += 2;
    } else if (t >= 0x30 && t <= 0x39 && i + 3 < s.size()) {
      // GB18030 four-byte form.
      auto t2 = static_cast<unsigned char>(s[i + 2]);
      auto t3 = static_cast<unsigned char>(s[i + 3]);
      if (t2 < 0x81 || t2 > 0xFE || t3 < 0x30 || t3 > 0x39) return false;
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

// The converters the text codec itself needs, which iconv always knows.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : c_(to, from) {
    if (!c_.Usable()) throw std::runtime_error("iconv_open failed");
  }
  std::string Convert(std::string_view in, std::string_view bad) {
    std::string out;
    out.reserve(in.size() * 3 / 2 + 16);
    c_.Append(out, in, bad);
    return out;
  }

 private:
  TextConverter c_;
};

std::string DecodeUtf16(std::string_view s, bool bigEndian) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  char16_t pending = 0;
  for (; i + 1 < s.size(); i += 2) {
    const char16_t u =
        bigEndian ? static_cast<char16_t>(static_cast<unsigned char>(s[i]) << 8 | static_cast<unsigned char>(s[i + 1]))
                  : static_cast<char16_t>(le::U16(s.data() + i));
    AppendUtf16(out, u, pending);
  }
  FlushUtf16(out, pending);
  if (i < s.size()) out += kReplacement;
  return out;
}

}  // namespace

char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  std::uint32_t cp;
  const std::size_t len = ValidSeqAt(s, i, &cp);
  if (len == 0) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

void AppendUtf16(std::string& out, char16_t unit, char16_t& pendingHigh) {
  if (pendingHigh) {
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(pendingHigh) - 0xD800) << 10) + (unit - 0xDC00));
      pendingHigh = 0;
      return;
    }
    AppendUtf8(out, 0xFFFD);
    pendingHigh = 0;
  }
  if (unit >= 0xD800 && unit <= 0xDBFF) pendingHigh = unit;
  else AppendUtf8(out, unit);  // a lone low surrogate becomes U+FFFD there
}

void FlushUtf16(std::string& out, char16_t& pendingHigh) {
  if (pendingHigh) AppendUtf8(out, 0xFFFD);
  pendingHigh = 0;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool IsValidUtf8(std::string_view s, bool* hasWide) {
  bool wide = false;
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::uint32_t cp;
    std::size_t len = ValidSeqAt(s, i, &cp);
    if (len == 0) {
      if (hasWide) *hasWide = wide;
      return false;
    }
    if (cp >= 0x800) wide = true;
    i += len;
  }
  if (hasWide) *hasWide = wide;
  return true;
}

namespace {
// Valid UTF-8 whose characters beyond ASCII are all ones a telephone number
// is written with (a list copied from a web page with no-break spaces): as
// GBK the same bytes would be Chinese characters inside a number.
bool OnlyNumberForms(std::string_view utf8) {
  bool any = false;
  for (std::size_t i = 0; i < utf8.size();) {
    if (static_cast<unsigned char>(utf8[i]) < 0x80) {
      ++i;
      continue;
    }
    if (!IsNumberFormCharacter(NextCodePoint(utf8, i))) return false;
    any = true;
  }
  return any;
}
}  // namespace

TextEncoding DetectEncoding(std::string_view b) {
  if (b.size() >= 3 && b.substr(0, 3) == "\xEF\xBB\xBF") return TextEncoding::Utf8Bom;
  if (b.size() >= 2 && b.substr(0, 2) == "\xFF\xFE") return TextEncoding::Utf16LE;
  if (b.size() >= 2 && b.substr(0, 2) == "\xFE\xFF") return TextEncoding::Utf16BE;
  bool ascii = true;
  for (char c : b)
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) return TextEncoding::Utf8;
  bool wide = false;
  bool utf8 = IsValidUtf8(b, &wide);
  if (utf8 && (wide || OnlyNumberForms(b))) return TextEncoding::Utf8;
  if (IsValidGbk(b)) return TextEncoding::Gbk;
  return TextEncoding::Utf8;
}

std::string SanitizeUtf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    std::uint32_t cp;
    std::size_t len = ValidSeqAt(s, i, &cp);
    if (len == 0) {
      out += kReplacement;
      ++i;
    } else {
      out.append(s.substr(i, len));
      i += len;
    }
  }
  return out;
}

namespace {
std::string GbkToUtf8IfValid(std::string_view b) { return IsValidGbk(b) ? GbkToUtf8(b) : std::string(b); }
}  // namespace

namespace {
iconv_t Descriptor(void* cd) { return static_cast<iconv_t>(cd); }
const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);
}  // namespace

TextConverter::TextConverter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}

TextConverter::~TextConverter() {
  if (Usable()) iconv_close(Descriptor(cd_));
}

bool TextConverter::Usable() const { return Descriptor(cd_) != kNoDescriptor; }

void TextConverter::Append(std::string& out, std::string_view text, std::string_view bad) {
  const iconv_t cd = Descriptor(cd_);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* src = const_cast<char*>(text.data());
  std::size_t left = text.size();
  char buf[16384];
  while (left > 0) {
    char* dst = buf;
    std::size_t room = sizeof buf;
    const std::size_t r = iconv(cd, &src, &left, &dst, &room);
    out.append(buf, static_cast<std::size_t>(dst - buf));
    if (r != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    // EILSEQ, or EINVAL for a character cut off at the end: the character
    // held back so far comes first, then one byte is replaced.
    Flush(out);
    out.append(bad);
    ++src;
    --left;
  }
  Flush(out);
}

// Gives out what the converter holds and returns it to its initial state.
void TextConverter::Flush(std::string& out) {
  for (;;) {
    char buf[64];
    char* dst = buf;
    std::size_t room = sizeof buf;
    const std::size_t r = iconv(Descriptor(cd_), nullptr, nullptr, &dst, &room);
    out.append(buf, static_cast<std::size_t>(dst - buf));
    if (r != static_cast<std::size_t>(-1) || errno != E2BIG) return;
  }
}

std::string GbkToUtf8(std::string_view gbk) {
  bool ascii = true;
  for (char c : gbk)
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) return std::string(gbk);
  Iconv cv("UTF-8", "GB18030");
  return cv.Convert(gbk, kReplacement);
}

std::string Utf8ToGbk(std::string_view utf8) {
  Iconv cv("GB18030", "UTF-8");
  return cv.Convert(utf8, "?");
}

bool IsAscii(std::string_view s) {
  // Without an early exit the loop vectorises; most lines are ASCII.
  unsigned char any = 0;
  for (char c : s) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

namespace {

// After a UTF-8 BOM every line that is valid UTF-8 stays UTF-8; otherwise a
// line is decided as a whole text would be (see DetectEncoding).
void AppendDecodedLine(std::string& out, std::string_view line, bool utf8Declared, Iconv& gbk) {
  bool wide = false;
  if (IsAscii(line))
    out.append(line);
  else if (IsValidUtf8(line, &wide) && (wide || utf8Declared || !IsValidGbk(line) || OnlyNumberForms(line)))
    out.append(line);
  else if (IsValidGbk(line))
    out += gbk.Convert(line, kReplacement);
  else
    out += SanitizeUtf8(line);
}

}  // namespace

// Text whose lines were written in different encodings (a GBK list with
// lines pasted from a UTF-8 one) is decoded line by line: a line break is
// the same byte in both and never part of a multi-byte character.
std::string DecodeByLine(std::string_view b, bool utf8Declared) {
  std::string out;
  out.reserve(b.size() + b.size() / 2);
  Iconv gbk("UTF-8", "GB18030");
  std::size_t start = 0;
  while (start < b.size()) {
    const std::size_t e = b.find_first_of("\r\n", start);
    const std::string_view line = b.substr(start, (e == std::string_view::npos ? b.size() : e) - start);
    AppendDecodedLine(out, line, utf8Declared, gbk);
    if (e == std::string_view::npos) break;
    out += b[e];
    start = e + 1;
  }
  return out;
}

std::string DecodeLine(std::string_view line, bool afterUtf8Bom) {
  std::string out;
  if (IsAscii(line)) return std::string(line);
  Iconv gbk("UTF-8", "GB18030");
  AppendDecodedLine(out, line, afterUtf8Bom, gbk);
  return out;
}

std::string DecodeText(std::string_view b) {
  switch (DetectEncoding(b)) {
    case TextEncoding::Utf8Bom:
      b.remove_prefix(3);
      if (IsValidUtf8(b)) return std::string(b);
      return DecodeByLine(b, true);
    case TextEncoding::Utf16LE:
      return DecodeUtf16(b.substr(2), false);
    case TextEncoding::Utf16BE:
      return DecodeUtf16(b.substr(2), true);
    case TextEncoding::Gbk:
    case TextEncoding::Utf8:
      break;
  }
  // Valid UTF-8 as a whole is decided as a whole: short GBK text that is
  // valid UTF-8 by accident has no wide character and goes to GBK.
  bool wide = false;
  if (IsValidUtf8(b, &wide)) return wide || OnlyNumberForms(b) ? std::string(b) : GbkToUtf8IfValid(b);
  return DecodeByLine(b, false);
}

}  // namespace phoneloc
