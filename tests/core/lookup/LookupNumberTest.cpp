#include "core/lookup/LookupNumber.h"

#include <gtest/gtest.h>

#include "core/base/Codec.h"
#include "core/base/Text.h"
#include "core/lookup/Segments.h"
#include "support/TempDir.h"
#include "support/TestDb.h"

namespace phoneloc {
namespace {

class LookupNumberTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto rows = test::SampleRows();
    rows.push_back({"7551234", "X", "Y", "", "", ""});
    rows.push_back({"abcdefg", "字母", "字母", "", "", ""});
    rows.push_back({"1999999123", "too", "long", "", "", ""});
    test::MakeTestDatabase(dir_ / "Data.mdb", rows);
    DBConnection c;
    c.Open(dir_ / "Data.mdb");
    table_.Assign(ResultSet::Run(c.Handle(), "select * from T_L_MOBILEDB"));
  }
  // "city/mobile", "city/fixed", "card type/segment", or "" when not found.
  std::string Find(std::string_view text) {
    const NumberMatch m = LookupNumber(table_, text);
    switch (m.kind) {
      case MatchKind::None:
        EXPECT_EQ(m.index, -1) << text;
        return "";
      case MatchKind::Segment:
        return std::string(SegmentCardType(m.index)) + "/segment";
      case MatchKind::Landline:
        return std::string(table_.Field(m.index, LocField::City)) + "/fixed";
      case MatchKind::Mobile:
        return std::string(table_.Field(m.index, LocField::City)) + "/mobile";
    }
    return "?";
  }
  struct Case {
    const char* input;
    const char* want;
  };
  void Check(std::initializer_list<Case> cases) {
    for (const auto& c : cases) EXPECT_EQ(Find(c.input), c.want) << "input: " << c.input;
  }
  test::TempDir dir_;
  LocationTable table_;
};

// The rules that found a number before the forms below were understood;
// the comments mark the answers that changed with them.
TEST_F(LookupNumberTest, WorkedExamples) {
  Check({
      {" 138-0013-8000 ", "北京/mobile"},
      {"+86 138 0013 8000", "北京/mobile"},
      {"8613800138000", "北京/mobile"},
      {"138一0013一8000", "北京/mobile"},
      {"13800000000", "中国移动/segment"},  // was not found: prefix missing, segment known
      {"0755-12345678", "深圳/fixed"},         // the first 0755 row in table order
      {"010-12345678", "北京/fixed"},          // 0101 fails, 010 found
      {"86 0755 1234567", "深圳/fixed"},
      {"86-755-1234567", "深圳/fixed"},  // was the NUM 7551234: now the trunk zero goes back
      {"0086 13800138000", "北京/mobile"},  // was not found: 0086 is a country code
      {"123456", ""},
      {"", ""},
      {"1380013", "北京/mobile"},          // seven characters, no subscriber digits
      {"1380013abc", "北京/mobile"},       // only the first seven count
      {"+8613800138000", "北京/mobile"},
      {"13+8600138000", "中国联通/segment"},  // "+86" removed anywhere: 1300138000, no row for 1300138
      {"138+8600138000", "北京/mobile"},   // -> 13800138000
      {"8686138001380", ""},               // only one leading 86 is dropped
      {"+8-613800138000", "北京/mobile"},  // "-" goes before "+86" is looked for
      {"138\t00138000", ""},               // a tab inside prevents the match
      {"1380013\t0", "北京/mobile"},       // after the prefix it is ignored
      {"１３８00138000", "北京/mobile"},   // was not found: full-width digits fold
      {"ABCDEFG", "字母/mobile"},          // the search ignores ASCII case
      {"19999991234", "中国电信/segment"},  // a NUM longer than seven never matches
      {"\t0519 8888 8888\r", "常州/fixed"},
  });
}

TEST_F(LookupNumberTest, FullWidthAndInvisibleCharacters) {
  Check({
      {"１３８００１３８０００", "北京/mobile"},
      {"＋８６　１３８　００１３　８０００", "北京/mobile"},  // ideographic spaces
      {"\u3000\t13800138000", "北京/mobile"},                 // a space that trims like a blank
      {"\u200B13800138000", "北京/mobile"},
      {"138\u200C0013\u200D8000", "北京/mobile"},
      {"\uFEFF13800138000", "北京/mobile"},
      {"138\u00A00013\u00A08000", "北京/mobile"},
      {"1380\u2060013 8000", "北京/mobile"},
      {"０５１９－８８８８８８８８", "常州/fixed"},
      {"\u200B", ""},
  });
}

TEST_F(LookupNumberTest, BracketsDotsSlashesAndDashes) {
  Check({
      {"(0755) 1234 5678", "深圳/fixed"},
      {"（0519）88888888", "常州/fixed"},
      {"[010]12345678", "北京/fixed"},
      {"138.0013.8000", "北京/mobile"},
      {"0519/88888888", "常州/fixed"},
      {"138\u20100013\u20118000", "北京/mobile"},  // hyphens
      {"138\u20130013\u20148000", "北京/mobile"},  // en and em dash
      {"138\u20150013 8000", "北京/mobile"},        // horizontal bar
      {"0755\u221212345678", "深圳/fixed"},         // minus sign
      {"138－0013－8000", "北京/mobile"},
      {"(+86) 138 0013 8000", "北京/mobile"},
      {"138_0013_8000", ""},  // not one of them
  });
}

TEST_F(LookupNumberTest, CountryCodesAndTheTrunkZero) {
  Check({
      {"0086 13800138000", "北京/mobile"},
      {"008613800138000", "北京/mobile"},
      {"00 86 138 0013 8000", "北京/mobile"},
      {"0086-138-0013-8000", "北京/mobile"},
      {"+86 755 1234 5678", "深圳/fixed"},
      {"+86 10 12345678", "北京/fixed"},
      {"86-755-1234567", "深圳/fixed"},
      {"(+86) 519 8888 8888", "常州/fixed"},
      {"0086 755 12345678", "深圳/fixed"},
      {"+86 0755 12345678", "深圳/fixed"},  // the zero written: none added
      {"+86 999 1234567", ""},              // zero put back, no such area code
      {"755 1234 5678", "Y/mobile"},        // no country code: no zero, the NUM 7551234
      {"+86 1380013 8000", "北京/mobile"},  // a mobile number takes no zero
      {"755+861234567", "Y/mobile"},        // "+86" inside is no country code
      {"8610 12345678", "北京/fixed"},       // 10, Beijing's code, is no mobile segment
      {"+86 10086", ""},                    // 010086: too short
  });
}

TEST_F(LookupNumberTest, CarrierCallPrefixes) {
  Check({
      {"1795113800138000", "北京/mobile"},
      {"17911 138 0013 8000", "北京/mobile"},
      {"12593-13800138000", "北京/mobile"},
      {"1790913800138000", "北京/mobile"},
      {"1019313800138000", "北京/mobile"},
      {"+86 17951 13800138000", "北京/mobile"},
      {"17951138001380001", ""},   // twelve digits after it: no mobile number
      {"179511380013800", ""},     // ten digits after it
      {"1795107551234567", ""},    // a fixed-line number after it keeps it
      {"1795213800138000", ""},    // not a carrier prefix; segment 179 unknown
  });
}

TEST_F(LookupNumberTest, CardTypeBySegmentWhenThePrefixIsMissing) {
  Check({
      {"13000011234", "中国联通/segment"},
      {"13000001234", "济南/mobile"},  // a row with the prefix wins over its segment
      {"13491234567", "中国电信/segment"},  // the longer segment 1349 wins over 134
      {"13401234567", "中国移动/segment"},
      {"16212345678", "中国电信虚拟运营商/segment"},
      {"16512345678", "中国移动虚拟运营商/segment"},
      {"16712345678", "中国联通虚拟运营商/segment"},
      {"17001234567", "中国电信虚拟运营商/segment"},
      {"17031234567", "中国移动虚拟运营商/segment"},
      {"17091234567", "中国联通虚拟运营商/segment"},
      {"17112345678", "中国联通虚拟运营商/segment"},
      {"17401234567", "中国电信/segment"},
      {"17411234567", ""},
      {"19212345678", "中国广电/segment"},
      {"16101234567", "中国广电/segment"},
      {"16111234567", ""},
      {"19412345678", ""},
      {"15412345678", ""},
      {"12345678901", ""},
      {"8619212345678", "中国广电/segment"},
      {"192-1234-5678", "中国广电/segment"},
      {"1921abc5678", ""},  // the prefix must be digits
  });
}

// The bare-digit path skips the cleaning; a separator after the prefix
// sends the same number through it. Both must agree.
TEST_F(LookupNumberTest, BareDigitsAnswerAsTheCleanedForm) {
  for (const char* n : {"13800138000", "13000001234", "13000011234", "19212345678", "17951138001", "16112345678",
                        "8613800138000", "8617001234567", "861012345678", "10123456789", "1380013", "1999999",
                        "11111111111"}) {
    const std::string plain = n;
    const std::string spaced = plain + " ";
    const std::string dashed = plain.substr(0, 7) + "-" + plain.substr(7);
    const NumberMatch want = LookupNumber(table_, dashed);
    EXPECT_EQ(LookupNumber(table_, plain), want) << n;
    EXPECT_EQ(LookupNumber(table_, spaced), want) << n;
  }
}

TEST_F(LookupNumberTest, CleanedText) {
  struct Case {
    const char* input;
    const char* want;
    bool country;
  } cases[] = {
      {"++8686", "", true},  // "+" "+86" "86" -> "+86" -> "86" -> ""
      {"8686", "086", true},  // the second 86 after a country code: an area code without its zero
      {" 1 3 8 ", "138", false},
      {"+-8-6-1", "1", true},
      {"+86 755", "0755", true},
      {"00 86 (10) 1234", "0101234", true},
      {"755", "755", false},
      {"（０７５５）", "0755", false},
      {"1795113800138000", "13800138000", false},
      {"13+86", "13", false},
  };
  for (const auto& c : cases) {
    std::string buf;
    bool country = !c.country;
    EXPECT_EQ(CleanNumber(c.input, buf, &country), c.want) << c.input;
    EXPECT_EQ(country, c.country) << c.input;
  }
}

TEST(LocationTableTest, AnEmptyTableLeavesOnlyTheSegments) {
  LocationTable t;
  t.Assign(ResultSet{});
  const NumberMatch mobile = LookupNumber(t, "13800138000");
  EXPECT_EQ(mobile.kind, MatchKind::Segment);
  EXPECT_EQ(SegmentCardType(mobile.index), "中国移动");
  EXPECT_FALSE(LookupNumber(t, "075512345678").Found());
}

TEST(SegmentsTest, EveryEntryAnswersForItsNumbers) {
  // A number of a three-digit entry may fall into a four-digit one below it.
  for (std::size_t e = 0; e < SegmentEntries().size(); ++e) {
    const SegmentEntry& s = SegmentEntries()[e];
    std::string number(s.digits);
    number.resize(11, '0');
    const int found = FindSegment(number);
    ASSERT_GE(found, 0) << s.digits;
    const std::string_view got = SegmentEntries()[static_cast<std::size_t>(found)].digits;
    EXPECT_TRUE(static_cast<std::size_t>(found) == e || (s.digits.size() == 3 && got.substr(0, 3) == s.digits))
        << s.digits << " answered by " << got;
    EXPECT_FALSE(s.cardType.empty()) << s.digits;
  }
  EXPECT_EQ(FindSegment("130"), -1);
  EXPECT_EQ(FindSegment("2300"), -1);
  EXPECT_EQ(SegmentCardType(-1), "");
}

// The characters that make a line of a list UTF-8 without a Chinese one
// (IsNumberFormCharacter) are those the cleaning knows: between the digits
// each is dropped or taken for a separator, and a full-width one folds to
// its ASCII form.
TEST(CleanNumberTest, KnowsEveryNumberFormCharacter) {
  std::size_t known = 0;
  for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
    if (!IsNumberFormCharacter(cp) || (cp >= 0xD800 && cp <= 0xDFFF)) continue;
    ++known;
    std::string c;
    AppendUtf8(c, cp);
    std::string buffer;
    const std::string text = "138" + c + "00138000";
    const std::string_view clean = CleanNumber(text, buffer);
    if (cp >= 0xFF01 && cp <= 0xFF5E) {
      EXPECT_EQ(clean.find(c), std::string_view::npos) << "U+" << std::hex << static_cast<std::uint32_t>(cp);
    } else {
      EXPECT_EQ(clean, "13800138000") << "U+" << std::hex << static_cast<std::uint32_t>(cp);
    }
  }
  EXPECT_GT(known, 100u);
}

}  // namespace
}  // namespace phoneloc
