#pragma once
// Byte encodings of text files: detection and conversion to UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

namespace phoneloc {

enum class TextEncoding { Utf8, Utf8Bom, Utf16LE, Utf16BE, Gbk };

// True when the bytes are well-formed UTF-8. hasWide tells whether a
// character from U+0800 up (Chinese, for instance) occurs.
bool IsValidUtf8(std::string_view bytes, bool* hasWide = nullptr);

// A BOM decides; else UTF-8 when it is valid UTF-8 holding a character from
// U+0800 up, or holding beyond ASCII only characters a telephone number is
// written with (IsNumberFormCharacter: a no-break space); else GBK
// (GB18030) when the bytes are valid GBK, because short GBK text is often
// valid UTF-8 by accident; else UTF-8.
TextEncoding DetectEncoding(std::string_view bytes);

// Decodes a whole file's bytes into UTF-8 using DetectEncoding. A text that
// is not valid UTF-8 as a whole (lines in GBK and in UTF-8 mixed) is
// decided line by line. Bytes that do not decode become U+FFFD; the result
// is always valid UTF-8.
std::string DecodeText(std::string_view bytes);

// One line of a text whose encoding is not known as a whole (a line of a
// stream), decided as DecodeText decides the lines of a mixed text.
// afterUtf8Bom: the text began with a UTF-8 BOM.
std::string DecodeLine(std::string_view line, bool afterUtf8Bom = false);

// No byte beyond ASCII.
bool IsAscii(std::string_view bytes);

// Text whose lines were written in different encodings (a GBK list with
// lines pasted from a UTF-8 one), decoded line by line as DecodeLine decides
// each: a line break is the same byte in both and never part of a
// multi-byte character.
std::string DecodeByLine(std::string_view bytes, bool afterUtf8Bom);

// Whole texts from one of iconv's encodings into another (a legacy code
// page into UTF-8, say). Bytes that do not convert are replaced, never an
// error. Some converters keep a character back until the next one tells
// whether a combining mark follows (CP1258 Vietnamese, CP1255 Hebrew); it is
// given out before a replacement and at the end of each text.
class TextConverter {
 public:
  // iconv's names, "UTF-8" and "CP1258" for instance.
  TextConverter(const char* to, const char* from);
  ~TextConverter();
  TextConverter(const TextConverter&) = delete;
  TextConverter& operator=(const TextConverter&) = delete;

  // False when iconv knows one of the two encodings not.
  bool Usable() const;
  // Appends the converted text to out, each byte that does not convert as
  // bad. The text is complete: nothing carries over to the next call.
  void Append(std::string& out, std::string_view text, std::string_view bad);

 private:
  void Flush(std::string& out);
  void* cd_;
};

// GB18030 <-> UTF-8. Invalid input is replaced, never an error.
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);

// The program's one UTF-8 decoder and encoder.
//
// The code point starting at s[i]; i moves past it. A malformed sequence
// (stray byte, overlong form, surrogate, cut off) yields U+FFFD and moves one
// byte, so damaged text still ends up as valid UTF-8.
char32_t NextCodePoint(std::string_view s, std::size_t& i);

// Appends one code point as UTF-8 (surrogates and values past U+10FFFF
// become U+FFFD).
void AppendUtf8(std::string& out, char32_t cp);

// UTF-16 code units to UTF-8; a lone surrogate becomes U+FFFD. The pending
// high surrogate is carried between pieces of one text; FlushUtf16 ends the
// text.
void AppendUtf16(std::string& out, char16_t unit, char16_t& pendingHigh);
void FlushUtf16(std::string& out, char16_t& pendingHigh);

// Makes any bytes valid UTF-8 by replacing broken sequences with U+FFFD.
std::string SanitizeUtf8(std::string_view bytes);

}  // namespace phoneloc
