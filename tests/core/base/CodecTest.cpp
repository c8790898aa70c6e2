#include "core/base/Codec.h"

#include <gtest/gtest.h>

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

TEST(CodecTest, GbkRoundTrip) {
  const std::string text = "归属地省份：内蒙古 呼和浩特";
  EXPECT_EQ(GbkToUtf8(Utf8ToGbk(text)), text);
  EXPECT_EQ(Utf8ToGbk("手机"), "\xCA\xD6\xBB\xFA");
}

}  // namespace
}  // namespace phoneloc
