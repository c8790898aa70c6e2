#include "core/base/Codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace phoneloc {
namespace {

TEST(CodecTest, DetectionFollowsBomThenUtf8WithChineseThenGbk) {
  struct Case {
    std::string bytes;
    TextEncoding want;
  } cases[] = {
      {"\xEF\xBB\xBF" "abc", TextEncoding::Utf8Bom},
      {"\xFF\xFE" "a\0", TextEncoding::Utf16LE},
      {"\xFE\xFF" "\0a", TextEncoding::Utf16BE},
      {"手机 13800138000", TextEncoding::Utf8},
      // "手机" in GBK: not valid UTF-8.
      {"\xCA\xD6\xBB\xFA", TextEncoding::Gbk},
      // "一" and "省" in GBK happen to be valid UTF-8 (two-byte sequences
      // below U+0800), which is why UTF-8 needs a wide character to win.
      {"138\xD2\xBB" "0013", TextEncoding::Gbk},
      {"\xCA\xA1", TextEncoding::Gbk},
      {"13800138000\r\n", TextEncoding::Utf8},  // plain ASCII: new text is written as UTF-8
      {"\xFF\xFF\xFF", TextEncoding::Utf8},    // neither: decoded with replacements
  };
  for (const auto& c : cases) EXPECT_EQ(DetectEncoding(c.bytes), c.want) << c.bytes;
}

TEST(CodecTest, DecodeGivesTheSameTextFromEveryEncoding) {
  const std::string want = "手机\r\n138一0013一8000\r\n";
  const std::string gbk = "\xCA\xD6\xBB\xFA\r\n138\xD2\xBB" "0013\xD2\xBB" "8000\r\n";
  EXPECT_EQ(DecodeText(gbk), want);
  EXPECT_EQ(DecodeText(want), want);
  EXPECT_EQ(DecodeText("\xEF\xBB\xBF" + want), want);
  std::string le = "\xFF\xFE", be = "\xFE\xFF";
  // UTF-16 of the same text, built by hand.
  const char16_t* u = u"手机\r\n138一0013一8000\r\n";
  for (const char16_t* p = u; *p; ++p) {
    le += static_cast<char>(*p & 0xFF);
    le += static_cast<char>(*p >> 8);
    be += static_cast<char>(*p >> 8);
    be += static_cast<char>(*p & 0xFF);
  }
  EXPECT_EQ(DecodeText(le), want);
  EXPECT_EQ(DecodeText(be), want);
}

// A list put together from a GBK file and a UTF-8 one keeps both kinds of
// line readable: what is not UTF-8 as a whole is decided line by line.
TEST(CodecTest, MixedGbkAndUtf8LinesAreDecodedLineByLine) {
  const std::string gbkPhone = "\xCA\xD6\xBB\xFA";  // "手机"
  const std::string gbkOne = "138\xD2\xBB";         // "138一", valid UTF-8 by accident
  struct Case {
    const char* name;
    std::string bytes, want;
  } cases[] = {
      {"GBK line, then UTF-8", gbkPhone + "\r\n手机\r\n", "手机\r\n手机\r\n"},
      {"UTF-8 line, then GBK", "省13800138000\n" + gbkPhone + "\n", "省13800138000\n手机\n"},
      {"GBK that is valid UTF-8 by accident", "北京\r" + gbkOne + "\r" + gbkPhone, "北京\r138一\r手机"},
      {"UTF-8 BOM with a GBK line", "\xEF\xBB\xBF手机\r\n" + gbkPhone + "\r\n", "手机\r\n手机\r\n"},
      {"a line in neither", "手机\n\xFF\xFF\n" + gbkPhone, "手机\n\xEF\xBF\xBD\xEF\xBF\xBD\n手机"},
  };
  for (const Case& c : cases) EXPECT_EQ(DecodeText(c.bytes), c.want) << c.name;
}

TEST(CodecTest, BrokenBytesBecomeReplacementCharacters) {
  std::string out = DecodeText(std::string("ab\xFF\xFE\xFD", 5));
  bool wide = false;
  EXPECT_TRUE(IsValidUtf8(out, &wide));
  EXPECT_EQ(out.substr(0, 2), "ab");
  // Surrogates and overlong forms are not UTF-8.
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));
}

// The one decoder every reader and writer uses: a well-formed sequence gives
// its code point, anything else one U+FFFD per byte, so a broken text stays
// as long in characters as it was in broken bytes.
TEST(CodecTest, NextCodePointDecodesOrStepsOneByte) {
  struct Case {
    const char* name;
    std::string bytes;
    std::u32string want;
  } cases[] = {
      {"ASCII", "a1", U"a1"},
      {"two bytes", "\xC3\xA9", U"\u00E9"},
      {"three bytes", "手", U"手"},
      {"four bytes", "\xF0\x9F\x98\x80", U"\U0001F600"},
      {"a real U+FFFD", "\xEF\xBF\xBD", U"\uFFFD"},
      {"overlong", "\xC0\xAF", U"\uFFFD\uFFFD"},
      {"overlong three bytes", "\xE0\x80\xAF", U"\uFFFD\uFFFD\uFFFD"},
      {"surrogate", "\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},
      {"past U+10FFFF", "\xF4\x90\x80\x80x", U"\uFFFD\uFFFD\uFFFD\uFFFDx"},
      {"cut off", "a\xE6\x89", U"a\uFFFD\uFFFD"},
      {"stray continuation", "\x80手", U"\uFFFD手"},
  };
  for (const Case& c : cases) {
    std::u32string got;
    for (std::size_t i = 0; i < c.bytes.size();) got += NextCodePoint(c.bytes, i);
    EXPECT_EQ(got, c.want) << c.name;
    std::string encoded;
    for (char32_t cp : got) AppendUtf8(encoded, cp);
    EXPECT_TRUE(IsValidUtf8(encoded)) << c.name;
  }
}

// Workbook readers hand over UTF-16 a piece at a time: a pair split between
// two pieces is still one character, and a lone half is U+FFFD.
TEST(CodecTest, Utf16SurrogatesPairAcrossPieces) {
  struct Case {
    const char* name;
    std::vector<std::u16string> pieces;
    std::string want;
  } cases[] = {
      {"pair in one piece",
       {u"a\U0001F600b"},
       "a\xF0\x9F\x98\x80"
       "b"},
      {"pair split", {u"a\xD83D", u"\xDE00"}, "a\xF0\x9F\x98\x80"},
      {"high then letter", {u"\xD83Dx"}, "\xEF\xBF\xBDx"},
      {"high then high", {u"\xD83D\xD83D\xDE00"}, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
      {"lone low", {u"\xDE00"}, "\xEF\xBF\xBD"},
      {"high at the end", {u"手\xD83D"}, "手\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    std::string out;
    char16_t pending = 0;
    for (const std::u16string& piece : c.pieces)
      for (char16_t u : piece) AppendUtf16(out, u, pending);
    FlushUtf16(out, pending);
    EXPECT_EQ(out, c.want) << c.name;
  }
}

// CP1258 and CP1255 hold each letter back until the next byte tells
// whether a combining mark follows: the last letter of a text, and a letter
// before a byte that does not decode, must still come out.
TEST(CodecTest, ConvertersGiveOutTheCharacterTheyHeldBack) {
  struct Case {
    const char* name;
    const char* from;
    std::string bytes, want;
  } cases[] = {
      {"last letter", "CP1258", "Format", "Format"},
      {"last letter, Hebrew", "CP1255", "\xF9\xEC\xE5\xED", "שלום"},
      {"letter before an undefined byte", "CP1258",
       "ab\x81"
       "c",
       "ab\xEF\xBF\xBD"
       "c"},
      {"letter before an undefined byte, Hebrew", "CP1255", "\xF9\xEC\xE5\xED\xFF", "שלום\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    TextConverter converter("UTF-8", c.from);
    ASSERT_TRUE(converter.Usable()) << c.from;
    std::string out = "x";
    converter.Append(out, c.bytes, "\xEF\xBF\xBD");
    EXPECT_EQ(out, "x" + c.want) << c.name;
    // Nothing of one text is left over for the next.
    out.clear();
    converter.Append(out, "", "?");
    EXPECT_EQ(out, "") << c.name;
  }
  EXPECT_FALSE(TextConverter("UTF-8", "no such code page").Usable());
}

TEST(CodecTest, GbkRoundTrip) {
  const std::string text = "归属地省份：内蒙古 呼和浩特";
  EXPECT_EQ(GbkToUtf8(Utf8ToGbk(text)), text);
  EXPECT_EQ(Utf8ToGbk("手机"), "\xCA\xD6\xBB\xFA");
}

}  // namespace
}  // namespace phoneloc
