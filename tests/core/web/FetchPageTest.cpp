#include "core/web/FetchPage.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <chrono>
#include <string>
#include <vector>

#include "support/LocalHttpServer.h"

namespace phoneloc {
namespace {

using namespace std::chrono_literals;
using test::ClosedPort;
using test::LocalHttpServer;
using test::Reply;
using test::SilentServer;

constexpr std::size_t kMiB = std::size_t{1} << 20;

struct BodyCase {
  const char* name;
  std::string body;
};

TEST(FetchPageTest, ReturnsTheBodyByteForByte) {
  const std::vector<BodyCase> cases = {
      {"number", "22"},
      {"number and line break", "22\r\n"},
      {"blanks and line breaks only", "  \r\n\t \n \r\n"},
      {"GBK text", "\xD6\xD0\xB9\xFA\xD2\xC6\xB6\xAF=http://a/\r\n\xC1\xAA\xCD\xA8"},
      {"bytes that are not text", std::string("\x00\x01\xFF\xFE\x80 end", 10)},
      {"CR only", "a\rb\r"},
  };
  LocalHttpServer server;
  for (std::size_t i = 0; i < cases.size(); ++i)
    server.Route("/page" + std::to_string(i), Reply::Ok(cases[i].body));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(FetchPage(server.Url("/page" + std::to_string(i))), cases[i].body);
  }
}

TEST(FetchPageTest, SendsOneGetWithTheBrowserUserAgentAndNoCookies) {
  LocalHttpServer server;
  server.Route("/set", Reply{302, "", {{"Set-Cookie", "id=1; Path=/"}, {"Location", "/check"}}});
  server.Route("/check", Reply::Ok("ok"));
  EXPECT_EQ(FetchPage(server.Url("/set")), "ok");
  EXPECT_EQ(FetchPage(server.Url("/check")), "ok");
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  for (const auto& r : requests) {
    SCOPED_TRACE(r.target);
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.headers.at("user-agent"), "Mozilla/5.0");
    EXPECT_EQ(r.headers.count("cookie"), 0u);
  }
}

TEST(FetchPageTest, FollowsRedirectsToTheFinalPage) {
  LocalHttpServer server;
  server.Route("/final", Reply::Ok("final page"));
  for (int status : {301, 302, 303, 307}) {
    SCOPED_TRACE(status);
    server.Route("/moved", Reply::Redirect(server.Url("/final"), status));
    EXPECT_EQ(FetchPage(server.Url("/moved")), "final page");
  }
  server.Route("/relative", Reply::Redirect("/final"));
  EXPECT_EQ(FetchPage(server.Url("/relative")), "final page");
}

TEST(FetchPageTest, FollowsFifteenRedirectsInARowButNotSixteen) {
  LocalHttpServer server;
  // /hop/N redirects to /hop/N-1; /hop/0 is the page.
  server.Route("/hop/0", Reply::Ok("arrived"));
  for (int n = 1; n <= 16; ++n)
    server.Route("/hop/" + std::to_string(n), Reply::Redirect("/hop/" + std::to_string(n - 1)));
  EXPECT_EQ(FetchPage(server.Url("/hop/15")), "arrived");
  EXPECT_EQ(FetchPage(server.Url("/hop/16")), "");
}

TEST(FetchPageTest, ErrorStatusesGiveEmptyTextNotTheErrorPage) {
  LocalHttpServer server;
  server.Route("/missing", Reply{404, "<html>not found</html>"});
  server.Route("/broken", Reply{500, "<html>oops</html>"});
  server.Route("/gone-after-redirect", Reply::Redirect("/missing"));
  server.Route("/redirect-nowhere", Reply{302, "moved, but where?"});
  server.Route("/no-content", Reply{204, ""});
  for (const char* path :
       {"/missing", "/broken", "/gone-after-redirect", "/redirect-nowhere", "/unrouted"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(FetchPage(server.Url(path)), "");
  }
  EXPECT_EQ(FetchPage(server.Url("/no-content")), "");
}

TEST(FetchPageTest, OnlyHttpAndHttpsAddressesAreFetched) {
  LocalHttpServer server;
  server.Route("/to-file", Reply::Redirect("file:///etc/hostname"));
  server.Route("/to-ftp", Reply::Redirect("ftp://127.0.0.1/x"));
  EXPECT_EQ(FetchPage(server.Url("/to-file")), "");
  EXPECT_EQ(FetchPage(server.Url("/to-ftp")), "");
  for (const char* address :
       {"file:///etc/hostname", "ftp://127.0.0.1/", "dict://127.0.0.1/", "", "no address at all"}) {
    SCOPED_TRACE(address);
    EXPECT_EQ(FetchPage(address), "");
  }
}

TEST(FetchPageTest, BodiesUpToOneMebibyteComeBackLargerOnesFail) {
  LocalHttpServer server;
  std::string exact(kMiB, 'a');
  std::string over(kMiB + 1, 'b');
  server.Route("/exact", Reply::Ok(exact));
  server.Route("/over", Reply::Ok(over));
  Reply overNoLength = Reply::Ok(over);
  overNoLength.sendContentLength = false;
  server.Route("/over-no-length", overNoLength);
  Reply exactNoLength = Reply::Ok(exact);
  exactNoLength.sendContentLength = false;
  server.Route("/exact-no-length", exactNoLength);

  EXPECT_EQ(FetchPage(server.Url("/exact")), exact);
  EXPECT_EQ(FetchPage(server.Url("/exact-no-length")), exact);
  EXPECT_EQ(FetchPage(server.Url("/over")), "");
  EXPECT_EQ(FetchPage(server.Url("/over-no-length")), "");
}

TEST(FetchPageTest, TheBodyLimitIsAParameter) {
  LocalHttpServer server;
  server.Route("/ten", Reply::Ok("0123456789"));
  FetchLimits limits;
  limits.maxBodyBytes = 10;
  EXPECT_EQ(FetchPage(server.Url("/ten"), false, limits), "0123456789");
  limits.maxBodyBytes = 9;
  EXPECT_EQ(FetchPage(server.Url("/ten"), false, limits), "");
}

TEST(FetchPageTest, AServerThatNeverAnswersIsGivenUpWithinTheTimeLimit) {
  SilentServer silent;
  FetchLimits limits;
  limits.connectTimeout = 300ms;
  limits.totalTimeout = 300ms;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(FetchPage(silent.Url("/update.htm"), false, limits), "");
  // Far below the 15 s a default fetch would wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(FetchPageTest, AnAbortEndsAFetchThatWaitsForASilentServer) {
  SilentServer silent;
  std::atomic<bool> abort{false};
  FetchLimits limits;  // 15 s
  limits.abort = &abort;
  std::string body = "not yet";
  auto start = std::chrono::steady_clock::now();
  std::thread fetch([&] { body = FetchPage(silent.Url("/varnosk.htm"), false, limits); });
  abort = true;
  fetch.join();
  EXPECT_EQ(body, "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
}

TEST(FetchPageTest, ATransferThatBreaksOffGivesEmptyText) {
  LocalHttpServer server;
  const std::string body = "caption=http://example.invalid/$second=http://example.invalid/2";
  // The head and a few bytes of the body, then silence until the limit.
  Reply stalls = Reply::Ok(body);
  stalls.sendOnly = 80;
  stalls.holdOpen = true;
  server.Route("/stalls", stalls);
  // The head promises more than comes before the connection closes.
  Reply cut = Reply::Ok(body);
  cut.sendOnly = 70;
  server.Route("/cut", cut);

  FetchLimits limits;
  limits.connectTimeout = 300ms;
  limits.totalTimeout = 300ms;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(FetchPage(server.Url("/stalls"), false, limits), "");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  EXPECT_EQ(FetchPage(server.Url("/cut"), false, limits), "");
}

TEST(FetchPageTest, ARefusedConnectionGivesEmptyText) {
  ClosedPort closed;
  EXPECT_EQ(FetchPage(closed.Url("/update.htm")), "");
}

TEST(FetchPageTest, ConvertsFromUtf8OnlyWhenAsked) {
  LocalHttpServer server;
  server.Route("/utf8", Reply::Ok("\xE4\xB8\xAD\xE6\x96\x87=1"));  // 中文=1
  EXPECT_EQ(FetchPage(server.Url("/utf8")), "\xE4\xB8\xAD\xE6\x96\x87=1");
  EXPECT_EQ(FetchPage(server.Url("/utf8"), true), "\xD6\xD0\xCE\xC4=1");
}

TEST(FetchPageTest, TheDefaultFetcherFetches) {
  LocalHttpServer server;
  server.Route("/update.htm", Reply::Ok("21"));
  PageFetcher fetch = DefaultPageFetcher();
  EXPECT_EQ(fetch(server.Url("/update.htm")), "21");
  EXPECT_EQ(fetch(server.Url("/nothing")), "");
}

}  // namespace
}  // namespace phoneloc
