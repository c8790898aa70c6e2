#include "core/web/UpdateCheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/LocalHttpServer.h"
#include "support/Messages.h"

namespace phoneloc {
namespace {

using test::LocalHttpServer;
using test::Reply;

WebSettings SiteAt(const LocalHttpServer& server) {
  WebSettings web;
  web.site = server.Url("");
  return web;
}

struct OutcomeCase {
  std::string body;
  UpdateOutcome expected;
};

TEST(UpdateCheckTest, OutcomeOfTheVersionPage) {
  const std::vector<OutcomeCase> cases = {
      {"22", UpdateOutcome::NewVersion},
      {"  22", UpdateOutcome::NewVersion},
      {"$16", UpdateOutcome::NewVersion},
      {"100", UpdateOutcome::NewVersion},
      {"21", UpdateOutcome::NoNewVersion},  // equal is not newer
      {"20", UpdateOutcome::NoNewVersion},
      {"-22", UpdateOutcome::NoNewVersion},
      {"22\r\n", UpdateOutcome::NoNewVersion},  // reads as 0
      {"22 ", UpdateOutcome::NoNewVersion},
      {"<html>error</html>", UpdateOutcome::NoNewVersion},
      {"", UpdateOutcome::Unreachable},
      {"  \r\n\t ", UpdateOutcome::Unreachable},
      {std::string("\0 \n", 3), UpdateOutcome::Unreachable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("body \"" + c.body + "\"");
    EXPECT_EQ(UpdateOutcomeOf(c.body), c.expected);
  }
}

struct NoticeCase {
  UpdateOutcome outcome;
  int mode;
  bool show;
  BoxIcon icon;
  const char* text;
  bool openPage;
};

TEST(UpdateCheckTest, WhichBoxEachOutcomeShows) {
  const std::vector<NoticeCase> cases = {
      {UpdateOutcome::NewVersion, 1, true, BoxIcon::Information, texts::kNewVersion, true},
      {UpdateOutcome::NewVersion, 0, true, BoxIcon::Information, texts::kNewVersion, true},
      {UpdateOutcome::NoNewVersion, 1, true, BoxIcon::Information, texts::kNoNewVersion, false},
      {UpdateOutcome::NoNewVersion, 0, false, BoxIcon::Information, texts::kNoNewVersion, false},
      {UpdateOutcome::Unreachable, 1, true, BoxIcon::Warning, texts::kUpdateUnreachable, false},
      {UpdateOutcome::Unreachable, 0, false, BoxIcon::Warning, texts::kUpdateUnreachable, false},
      {UpdateOutcome::Unreachable, 2, false, BoxIcon::Warning, texts::kUpdateUnreachable, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " mode " + std::to_string(c.mode));
    UpdateNotice n = UpdateNoticeFor(c.outcome, c.mode);
    EXPECT_EQ(n.show, c.show);
    EXPECT_EQ(n.openUpgradePage, c.openPage);
    if (c.show) {
      EXPECT_EQ(n.icon, c.icon);
      EXPECT_EQ(n.text, c.text);
      EXPECT_EQ(n.caption, "提示");
    }
  }
}

struct CheckCase {
  const char* name;
  Reply reply;
  int mode;
  UpdateOutcome outcome;
  std::vector<std::string> boxTexts;
  bool opensUpgradePage;
};

TEST(UpdateCheckTest, ChecksAgainstTheSite) {
  const std::vector<CheckCase> cases = {
      {"newer, asked", Reply::Ok("22"), 1, UpdateOutcome::NewVersion, {texts::kNewVersion}, true},
      {"newer, quiet", Reply::Ok("22"), 0, UpdateOutcome::NewVersion, {texts::kNewVersion}, true},
      {"same, asked", Reply::Ok("21"), 1, UpdateOutcome::NoNewVersion, {texts::kNoNewVersion}, false},
      {"same, quiet", Reply::Ok("21"), 0, UpdateOutcome::NoNewVersion, {}, false},
      {"line break, asked", Reply::Ok("22\r\n"), 1, UpdateOutcome::NoNewVersion, {texts::kNoNewVersion}, false},
      {"blanks, asked", Reply::Ok(" \r\n"), 1, UpdateOutcome::Unreachable, {texts::kUpdateUnreachable}, false},
      {"404, asked", Reply{404, "23"}, 1, UpdateOutcome::Unreachable, {texts::kUpdateUnreachable}, false},
      {"404, quiet", Reply{404, "23"}, 0, UpdateOutcome::Unreachable, {}, false},
      {"redirected", Reply::Redirect("/moved/update.htm"), 1, UpdateOutcome::NewVersion, {texts::kNewVersion}, true},
  };
  LocalHttpServer server;
  server.Route("/moved/update.htm", Reply::Ok("  30"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.Route("/update.htm", c.reply);
    RecordingReporter reporter;
    std::vector<std::string> opened;
    UpdateOutcome outcome = CheckForUpdate(SiteAt(server), c.mode, reporter,
                                           [&](const std::string& a) { opened.push_back(a); });
    EXPECT_EQ(outcome, c.outcome);
    std::vector<std::string> texts;
    for (const auto& box : reporter.boxes) {
      texts.push_back(box.text);
      EXPECT_EQ(box.caption, "提示");
    }
    EXPECT_EQ(texts, c.boxTexts);
    EXPECT_EQ(opened, c.opensUpgradePage ? std::vector<std::string>{server.Url("/updatenew.htm")}
                                         : std::vector<std::string>{});
  }
}

TEST(UpdateCheckTest, AnUnansweringServerCountsAsUnreachable) {
  test::SilentServer silent;
  WebSettings web;
  web.site = silent.Url("");
  FetchLimits limits;
  limits.connectTimeout = std::chrono::milliseconds(200);
  limits.totalTimeout = std::chrono::milliseconds(200);
  RecordingReporter reporter;
  int opened = 0;
  UpdateOutcome outcome = CheckForUpdate(
      web, kUpdateModeQuiet, reporter, [&](const std::string&) { ++opened; },
      [&](const std::string& a) { return FetchPage(a, false, limits); });
  EXPECT_EQ(outcome, UpdateOutcome::Unreachable);
  EXPECT_TRUE(reporter.boxes.empty());
  EXPECT_EQ(opened, 0);
}

TEST(UpdateCheckTest, WithoutASiteNothingIsFetched) {
  WebSettings web;  // no Site setting
  int fetches = 0;
  PageFetcher counting = [&](const std::string&) {
    ++fetches;
    return std::string("22");
  };
  RecordingReporter reporter;
  EXPECT_EQ(CheckForUpdate(web, kUpdateModeAsked, reporter, nullptr, counting),
            UpdateOutcome::Unreachable);
  EXPECT_EQ(fetches, 0);
  ASSERT_EQ(reporter.boxes.size(), 1u);
  EXPECT_EQ(reporter.boxes[0].icon, BoxIcon::Warning);
  EXPECT_EQ(reporter.boxes[0].text, texts::kUpdateUnreachable);
}

TEST(UpdateCheckTest, TheBoxIsClosedBeforeTheUpgradePageOpens) {
  std::vector<std::string> events;
  struct OrderReporter : Reporter {
    std::vector<std::string>* events;
    void ShowBox(BoxIcon, std::string_view text, std::string_view) override {
      events->push_back("box " + std::string(text));
    }
  } reporter;
  reporter.events = &events;
  WebSettings web;
  web.site = "http://127.0.0.1:9";
  CheckForUpdate(
      web, kUpdateModeQuiet, reporter, [&](const std::string& a) { events.push_back("open " + a); },
      [](const std::string&) { return std::string("22"); });
  EXPECT_EQ(events, (std::vector<std::string>{"box " + std::string(texts::kNewVersion),
                                              "open http://127.0.0.1:9/updatenew.htm"}));
}

}  // namespace
}  // namespace phoneloc
