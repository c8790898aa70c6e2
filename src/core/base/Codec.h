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
