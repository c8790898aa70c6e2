#include "core/web/Promotions.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

#include "support/LocalHttpServer.h"
#include "support/TempDir.h"
#include "core/web/AdInfo.h"

namespace phoneloc {
namespace {

using test::LocalHttpServer;
using test::ReadFile;
using test::Reply;
using test::TempDir;
using test::WriteFile;

WebSettings SiteAt(const LocalHttpServer& server) {
  WebSettings web;
  web.site = server.Url("");
  return web;
}

struct Loaded {
  Promotions promotions;
  RecordingReporter reporter;
  int quitRequests = 0;
};

void Load(Loaded& out, const std::filesystem::path& appDir, const WebSettings& web,
          bool newVersionFound = false) {
  out.promotions = LoadPromotions(appDir, web, newVersionFound, out.reporter,
                                  [&out] { ++out.quitRequests; });
}

std::vector<std::string> Paths(const LocalHttpServer& server) {
  std::vector<std::string> paths;
  for (const auto& r : server.Requests()) paths.push_back(r.target);
  return paths;
}

struct CrLfCase {
  std::string text;
  std::string stored;
};

TEST(PromotionsTest, StoredLinesEndWithCrLf) {
  const std::vector<CrLfCase> cases = {
      {"a\nb", "a\r\nb\r\n"},
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"a\rb", "a\r\nb\r\n"},
      {"a\n\nb\n", "a\r\n\r\nb\r\n"},
      {"a\n\n", "a\r\n\r\n"},
      {"\n", "\r\n"},
      {"  [21] \t\n", "  [21] \t\r\n"},
      {"\xD6\xD0=\xCE\xC4\n", "\xD6\xD0=\xCE\xC4\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WithCrLfLines(c.text), c.stored);
  }
}

TEST(PromotionsTest, LoadsEverythingTheSettingsSwitchOn) {
  LocalHttpServer server;
  const std::string settings =
      "[20]\n"
      "ZS_ZYYQ_KQ=0\n"
      "[21]\n"
      "ZS_GDZM_KQ=1\n"
      "ZS_GDZM_INTERVAL=10000\n"
      "ZS_GDZM_WEB=" + server.Url("/ticker.txt") + "\n"
      "ZS_ZYYQ_KQ=1\n"
      "ZS_ZYYQ_CAPTION=\xCD\xC6\xBC\xF6\n"  // 推荐 in GBK
      "ZS_ZYYQ_WEB=" + server.Url("/tab.html") + "\n"
      "zs_dbwy_kq = 1\n"
      "ZS_DBWY_CAPTION=\"pane\"\n"
      "ZS_DBWY_WIDTH=120\n"
      "ZS_DBWY_WEB=" + server.Url("/pane.html") + "\n"
      "ZS_GGTP_KQ=1\n"
      "ZS_GGTP_CAPTION=hello\n"
      "ZS_GGTP_WEB=" + server.Url("/popup.html") + "\n"
      "ZS_GGTP_WIDTH=300\n"
      "ZS_GGTP_HEIGHT=200\n";
  server.Route("/varnosk.htm", Reply::Ok(settings));
  server.Route("/ticker.txt", Reply::Ok("a=http://a.example/$b=http://b.example/$c=http://c.example/"));
  TempDir dir;
  Loaded got;
  Load(got, dir.path(), SiteAt(server));
  const Promotions& p = got.promotions;

  EXPECT_EQ(Paths(server), (std::vector<std::string>{"/varnosk.htm", "/ticker.txt"}));
  EXPECT_EQ(ReadFile(AdInfoPath(dir.path())), WithCrLfLines(settings));
  EXPECT_TRUE(p.loaded);
  EXPECT_FALSE(p.forcedUpdate);
  EXPECT_TRUE(p.tickerOn);
  EXPECT_EQ(p.tickerInterval, 10000);
  EXPECT_TRUE(p.tickerRunning);
  EXPECT_TRUE(p.TickerFires());
  EXPECT_EQ(p.tickerEntries, (std::vector<TickerEntry>{{"a", "http://a.example/"},
                                                       {"b", "http://b.example/"},
                                                       {"c", "http://c.example/"}}));
  EXPECT_TRUE(p.tab.visible);
  EXPECT_EQ(p.tab.caption, "\xE6\x8E\xA8\xE8\x8D\x90");
  EXPECT_EQ(p.tab.address, server.Url("/tab.html"));
  EXPECT_TRUE(p.pane.visible);
  EXPECT_EQ(p.pane.caption, "pane");
  EXPECT_EQ(p.pane.address, server.Url("/pane.html"));
  EXPECT_EQ(p.paneHeight, 120);
  EXPECT_TRUE(p.popupEnabled);
  EXPECT_EQ(p.popup.caption, "hello");
  EXPECT_EQ(p.popup.address, server.Url("/popup.html"));
  EXPECT_EQ(p.popup.width, 300);
  EXPECT_EQ(p.popup.height, 200);
  EXPECT_TRUE(got.reporter.boxes.empty());
  EXPECT_EQ(got.quitRequests, 0);
}

TEST(PromotionsTest, TheSettingsPageIsStoredByteForByte) {
  LocalHttpServer server;
  // GBK, mixed line ends, no final line break, blanks kept.
  const std::string settings =
      "  [21]\r\nZS_ZYYQ_CAPTION= \xD6\xD0\xCE\xC4 \nZS_ZYYQ_KQ=1\rZS_ZYYQ_WEB=x";
  server.Route("/varnosk.htm", Reply::Ok(settings));
  TempDir dir;
  WriteFile(AdInfoPath(dir.path()), "[21]\r\nZS_GGTP_KQ=1\r\nold file\r\n");
  Loaded got;
  Load(got, dir.path(), SiteAt(server));
  EXPECT_EQ(ReadFile(AdInfoPath(dir.path())),
            "  [21]\r\nZS_ZYYQ_CAPTION= \xD6\xD0\xCE\xC4 \r\nZS_ZYYQ_KQ=1\r\nZS_ZYYQ_WEB=x\r\n");
  EXPECT_TRUE(got.promotions.tab.visible);
  EXPECT_EQ(got.promotions.tab.caption, "\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(got.promotions.tab.address, "");  // not a web address
  EXPECT_FALSE(got.promotions.popupEnabled);  // the old file is gone
  // Only the file itself is left: the temporary one was renamed.
  int files = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
  EXPECT_EQ(files, 1);
}

struct UnavailableCase {
  const char* name;
  Reply reply;
};

TEST(PromotionsTest, AnUnavailableOrBlankSettingsPageLeavesEverythingOff) {
  const std::vector<UnavailableCase> cases = {
      {"blank", Reply::Ok("  \r\n\t\r\n")},
      {"404", Reply{404, "[21]\r\nZS_ZYYQ_KQ=1\r\n"}},
      {"500", Reply{500, "[21]\r\nZS_ZYYQ_KQ=1\r\n"}},
      {"empty", Reply::Ok("")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalHttpServer server;
    server.Route("/varnosk.htm", c.reply);
    TempDir dir;
    const std::string earlier = "[21]\r\nZS_ZYYQ_KQ=1\r\nZS_GGTP_KQ=1\r\n";
    WriteFile(AdInfoPath(dir.path()), earlier);
    Loaded got;
    Load(got, dir.path(), SiteAt(server), true);
    const Promotions& p = got.promotions;
    EXPECT_FALSE(p.loaded);
    EXPECT_FALSE(p.tickerOn);
    EXPECT_FALSE(p.tab.visible);
    EXPECT_FALSE(p.pane.visible);
    EXPECT_FALSE(p.popupEnabled);
    EXPECT_EQ(ReadFile(AdInfoPath(dir.path())), earlier);
    EXPECT_EQ(Paths(server), (std::vector<std::string>{"/varnosk.htm"}));
  }
}

TEST(PromotionsTest, WithoutASiteNothingIsFetchedOrWritten) {
  TempDir dir;
  int fetches = 0;
  RecordingReporter reporter;
  Promotions p = LoadPromotions(
      dir.path(), WebSettings{}, true, reporter, [] {},
      [&](const std::string&) {
        ++fetches;
        return std::string("[21]\r\nZS_ZYYQ_KQ=1\r\n");
      });
  EXPECT_EQ(fetches, 0);
  EXPECT_FALSE(p.loaded);
  EXPECT_FALSE(p.tab.visible);
  EXPECT_FALSE(std::filesystem::exists(AdInfoPath(dir.path())));
}

struct SwitchCase {
  const char* value;  // nullptr: key missing
  bool on;
};

TEST(PromotionsTest, ASwitchIsOnOnlyForOne) {
  const std::vector<SwitchCase> cases = {
      {"1", true}, {" 1 ", true}, {"\"1\"", true}, {"0x1", true}, {"2", false},
      {"0", false}, {"-1", false}, {"yes", false}, {"", false},  {nullptr, false},
  };
  LocalHttpServer server;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(missing)");
    std::string settings = "[21]\r\n";
    if (c.value) {
      for (const char* key : {"ZS_GDZM_KQ", "ZS_ZYYQ_KQ", "ZS_DBWY_KQ", "ZS_GGTP_KQ"})
        settings += std::string(key) + "=" + c.value + "\r\n";
    }
    settings += "ZS_GDZM_WEB=" + server.Url("/ticker.txt") + "\r\n";
    server.Route("/varnosk.htm", Reply::Ok(settings));
    server.Route("/ticker.txt", Reply::Ok("a=http://a.example/"));
    TempDir dir;
    Loaded got;
    Load(got, dir.path(), SiteAt(server));
    EXPECT_TRUE(got.promotions.loaded);
    EXPECT_EQ(got.promotions.tickerOn, c.on);
    EXPECT_EQ(got.promotions.tickerRunning, c.on);
    EXPECT_EQ(got.promotions.tab.visible, c.on);
    EXPECT_EQ(got.promotions.pane.visible, c.on);
    EXPECT_EQ(got.promotions.popupEnabled, c.on);
  }
}

TEST(PromotionsTest, OnlyTheVersionSectionCounts) {
  LocalHttpServer server;
  server.Route("/varnosk.htm", Reply::Ok("[22]\r\nZS_ZYYQ_KQ=1\r\n[2]\r\nZS_DBWY_KQ=1\r\n"
                                         "[021]\r\nZS_GGTP_KQ=1\r\n"));
  TempDir dir;
  Loaded got;
  Load(got, dir.path(), SiteAt(server));
  EXPECT_TRUE(got.promotions.loaded);
  EXPECT_FALSE(got.promotions.tab.visible);
  EXPECT_FALSE(got.promotions.pane.visible);
  EXPECT_FALSE(got.promotions.popupEnabled);
}

struct TickerCase {
  const char* name;
  std::string intervalLine;
  Reply tickerReply;
  int interval;
  bool running;
  bool fires;
  std::vector<TickerEntry> entries;
};

TEST(PromotionsTest, TheTicker) {
  const std::vector<TickerCase> cases = {
      {"default interval", "", Reply::Ok("a=http://a.example/"), 10000, true, true,
       {{"a", "http://a.example/"}}},
      {"hexadecimal interval", "ZS_GDZM_INTERVAL=0x10\r\n", Reply::Ok("a=http://a.example/"),
       16, true, true, {{"a", "http://a.example/"}}},
      {"interval not a number", "ZS_GDZM_INTERVAL=5s\r\n", Reply::Ok("a=http://a.example/"),
       10000, true, true, {{"a", "http://a.example/"}}},
      {"interval 0 never fires", "ZS_GDZM_INTERVAL=0\r\n", Reply::Ok("a=http://a.example/"), 0,
       true, false, {{"a", "http://a.example/"}}},
      {"ticker page missing", "ZS_GDZM_INTERVAL=3000\r\n", Reply{404, "a=http://a.example/"},
       3000, false, false, {}},
      {"ticker page blank", "", Reply::Ok(" "), 10000, true, true, {}},
      {"ticker page redirected", "", Reply::Redirect("/final-ticker.txt"), 10000, true, true,
       {{"final", "http://f.example/"}}},
      {"unsafe addresses are dropped", "",
       Reply::Ok("ok=https://ok.example/$file=file:///etc/passwd$run=calc.exe$"
                 "\"js=javascript:alert(1)\""),
       10000, true, true,
       {{"ok", "https://ok.example/"}, {"file", ""}, {"run", ""}, {"js", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalHttpServer server;
    server.Route("/varnosk.htm",
                 Reply::Ok("[21]\r\nZS_GDZM_KQ=1\r\n" + c.intervalLine +
                           "ZS_GDZM_WEB=" + server.Url("/ticker.txt") + "\r\n"));
    server.Route("/ticker.txt", c.tickerReply);
    server.Route("/final-ticker.txt", Reply::Ok("final=http://f.example/"));
    TempDir dir;
    Loaded got;
    Load(got, dir.path(), SiteAt(server));
    const Promotions& p = got.promotions;
    EXPECT_TRUE(p.tickerOn);
    EXPECT_EQ(p.tickerInterval, c.interval);
    EXPECT_EQ(p.tickerRunning, c.running);
    EXPECT_EQ(p.TickerFires(), c.fires);
    EXPECT_EQ(p.tickerEntries, c.entries);
  }
}

TEST(PromotionsTest, ATickerPageThatIsNotAWebAddressIsNotFetched) {
  TempDir dir;
  std::vector<std::string> fetched;
  RecordingReporter reporter;
  WebSettings web;
  web.site = "http://127.0.0.1:9";
  Promotions p = LoadPromotions(
      dir.path(), web, false, reporter, [] {},
      [&](const std::string& a) {
        fetched.push_back(a);
        return std::string("[21]\r\nZS_GDZM_KQ=1\r\nZS_GDZM_WEB=file:///etc/passwd\r\n");
      });
  EXPECT_EQ(fetched, (std::vector<std::string>{"http://127.0.0.1:9/varnosk.htm"}));
  EXPECT_TRUE(p.tickerOn);
  EXPECT_FALSE(p.tickerRunning);
}

TEST(PromotionsTest, PaneAndTabDetails) {
  LocalHttpServer server;
  server.Route("/varnosk.htm", Reply::Ok("[21]\r\nZS_DBWY_KQ=1\r\nZS_ZYYQ_KQ=1\r\n"
                                         "ZS_ZYYQ_WEB=\"C:\\Windows\\calc.exe\"\r\n"));
  TempDir dir;
  Loaded got;
  Load(got, dir.path(), SiteAt(server));
  const Promotions& p = got.promotions;
  // Switched on without height or address: shown with height 0, empty page.
  EXPECT_TRUE(p.pane.visible);
  EXPECT_EQ(p.paneHeight, 0);
  EXPECT_EQ(p.pane.caption, "");
  EXPECT_EQ(p.pane.address, "");
  EXPECT_TRUE(p.tab.visible);
  EXPECT_EQ(p.tab.address, "");

  server.Route("/varnosk.htm", Reply::Ok("[21]\r\nZS_DBWY_KQ=1\r\nZS_DBWY_WIDTH=-40\r\n"));
  Load(got, dir.path(), SiteAt(server));
  EXPECT_EQ(got.promotions.paneHeight, 0);
}

struct ForcedCase {
  const char* name;
  const char* needUpdate;
  bool newVersionFound;
  bool forced;
};

TEST(PromotionsTest, TheForcedUpdate) {
  const std::vector<ForcedCase> cases = {
      {"switch on, newer version known", "1", true, true},
      {"switch on, no newer version known", "1", false, false},
      {"switch 2", "2", true, false},
      {"switch missing", nullptr, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LocalHttpServer server;
    std::string settings = "[21]\r\nZS_GDZM_KQ=1\r\nZS_GDZM_WEB=" + server.Url("/ticker.txt") +
                           "\r\nZS_GGTP_KQ=1\r\n";
    if (c.needUpdate) settings += std::string("ZS_NEEDUPDATE=") + c.needUpdate + "\r\n";
    server.Route("/varnosk.htm", Reply::Ok(settings));
    server.Route("/ticker.txt", Reply::Ok("a=http://a.example/"));
    TempDir dir;
    Loaded got;
    Load(got, dir.path(), SiteAt(server), c.newVersionFound);
    EXPECT_EQ(got.promotions.forcedUpdate, c.forced);
    EXPECT_EQ(got.quitRequests, c.forced ? 1 : 0);
    if (c.forced) {
      ASSERT_EQ(got.reporter.boxes.size(), 1u);
      EXPECT_EQ(got.reporter.boxes[0].icon, BoxIcon::Warning);
      EXPECT_EQ(got.reporter.boxes[0].caption, "警告");
      EXPECT_EQ(got.reporter.boxes[0].text,
                "发现新版本，此版本不能使用，请至127.0.0.1:" + std::to_string(server.Port()) +
                    "下载新版本！");
    } else {
      EXPECT_TRUE(got.reporter.boxes.empty());
    }
    // The remaining steps run either way.
    EXPECT_TRUE(got.promotions.tickerRunning);
    EXPECT_TRUE(got.promotions.popupEnabled);
  }
}

TEST(PromotionsTest, TheForcedUpdateComesAfterStoringAndBeforeTheTicker) {
  TempDir dir;
  std::vector<std::string> events;
  struct OrderReporter : Reporter {
    std::vector<std::string>* events;
    std::filesystem::path adInfo;
    void ShowBox(BoxIcon, std::string_view, std::string_view caption) override {
      events->push_back(std::string("box ") + std::string(caption) +
                        (std::filesystem::exists(adInfo) ? " (stored)" : " (not stored)"));
    }
  } reporter;
  reporter.events = &events;
  reporter.adInfo = AdInfoPath(dir.path());
  WebSettings web;
  web.site = "http://www.example.com";
  LoadPromotions(
      dir.path(), web, true, reporter, [&] { events.push_back("quit"); },
      [&](const std::string& a) {
        events.push_back("fetch " + a);
        if (a.ends_with("/varnosk.htm"))
          return std::string(
              "[21]\r\nZS_NEEDUPDATE=1\r\nZS_GDZM_KQ=1\r\nZS_GDZM_WEB=http://www.example.com/t\r\n");
        return std::string("a=b");
      });
  EXPECT_EQ(events, (std::vector<std::string>{"fetch http://www.example.com/varnosk.htm",
                                              "box 警告 (stored)", "quit",
                                              "fetch http://www.example.com/t"}));
  EXPECT_EQ(ForcedUpdateText("www.example.com"),
            "发现新版本，此版本不能使用，请至www.example.com下载新版本！");
}

TEST(PromotionsTest, AFolderThatCannotBeWrittenStopsTheLoad) {
  LocalHttpServer server;
  server.Route("/varnosk.htm", Reply::Ok("[21]\r\nZS_ZYYQ_KQ=1\r\n"));
  TempDir dir;
  RecordingReporter reporter;
  EXPECT_THROW(LoadPromotions(dir / "no such folder", SiteAt(server), false, reporter, [] {}),
               std::system_error);
}

}  // namespace
}  // namespace phoneloc
