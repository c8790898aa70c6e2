#include "core/web/Ticker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace phoneloc {
namespace {

struct SplitCase {
  std::string body;
  std::vector<std::string> entries;
};

TEST(TickerTest, SplitsThePageIntoEntries) {
  using V = std::vector<std::string>;
  const std::vector<SplitCase> cases = {
      {"a=1$b=2$c=3", V{"a=1", "b=2", "c=3"}},
      {"  a=1 $ b=2\r\n$\tc=3\r\n", V{"a=1", "b=2", "c=3"}},
      {"single=http://x/", V{"single=http://x/"}},
      // Blanks and control characters separate entries like "$".
      {"my site=http://x/", V{"my", "site=http://x/"}},
      {"a=1\tb=2\nc=3", V{"a=1", "b=2", "c=3"}},
      // Quoted entries keep their blanks; two quotes stand for one.
      {"\"my site=http://x/\"$b=2", V{"my site=http://x/", "b=2"}},
      {"\"say \"\"hi\"\"=u\"", V{"say \"hi\"=u"}},
      {"\"$ inside=u\"", V{"$ inside=u"}},
      {"\"\"", V{""}},
      {"\"unterminated=u", V{"unterminated=u"}},
      {"\"a b\"c$d", V{"a b", "c", "d"}},
      // A quote inside an unquoted entry is an ordinary character.
      {"a\"b=1", V{"a\"b=1"}},
      // A "$" as the last character adds an empty entry; followed by a
      // blank it does not.
      {"a=1$", V{"a=1", ""}},
      {"a=1 $", V{"a=1", ""}},
      {"a=1$ ", V{"a=1"}},
      {"a=1$\r\n", V{"a=1"}},
      {"$", V{"", ""}},
      {"a=1$$b=2", V{"a=1", "", "b=2"}},
      {"a=1$$", V{"a=1", "", ""}},
      {"", V{}},
      {" ", V{}},
      {"\r\n\t ", V{}},
      {std::string("a=1\0$b=2", 8), V{"a=1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("body \"" + c.body + "\"");
    EXPECT_EQ(SplitTickerText(c.body), c.entries);
  }
}

struct EntryCase {
  std::string entry;
  TickerEntry parsed;
};

TEST(TickerTest, EachEntryIsCaptionEqualsAddress) {
  const std::vector<EntryCase> cases = {
      {"News=http://x/news", {"News", "http://x/news"}},
      {"a=b=c", {"a", "b=c"}},
      {"=http://x/", {"", "http://x/"}},
      {"caption=", {"caption", ""}},
      {"no equals sign", {"", ""}},
      {"", {"", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(ParseTickerEntry(c.entry), c.parsed);
  }
}

TEST(TickerTest, AGbkPageComesBackAsUtf8) {
  // "中文=http://x/$联通=http://y/" in GBK
  std::vector<TickerEntry> entries =
      ParseTickerPage("\xD6\xD0\xCE\xC4=http://x/$\xC1\xAA\xCD\xA8=http://y/");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], (TickerEntry{"\xE4\xB8\xAD\xE6\x96\x87", "http://x/"}));
  EXPECT_EQ(entries[1], (TickerEntry{"\xE8\x81\x94\xE9\x80\x9A", "http://y/"}));
  // UTF-8 stays as it is.
  EXPECT_EQ(ParseTickerPage("\xE4\xB8\xAD\xE6\x96\x87=http://x/"),
            (std::vector<TickerEntry>{{"\xE4\xB8\xAD\xE6\x96\x87", "http://x/"}}));
}

std::vector<std::string> Steps(Ticker& ticker, int n) {
  std::vector<std::string> shown;
  for (int i = 0; i < n; ++i) {
    const TickerEntry* e = ticker.Step();
    shown.push_back(e ? e->caption : "(none)");
  }
  return shown;
}

TEST(TickerTest, StepsStartWithTheSecondEntryAndWrap) {
  Ticker three(ParseTickerPage("a=1$b=2$c=3"));
  EXPECT_EQ(Steps(three, 5), (std::vector<std::string>{"b", "c", "a", "b", "c"}));

  Ticker one(ParseTickerPage("only=1"));
  EXPECT_EQ(Steps(one, 3), (std::vector<std::string>{"only", "only", "only"}));

  Ticker none(ParseTickerPage(" "));
  EXPECT_EQ(Steps(none, 2), (std::vector<std::string>{"(none)", "(none)"}));
  EXPECT_EQ(none.Index(), 0);
}

}  // namespace
}  // namespace phoneloc
