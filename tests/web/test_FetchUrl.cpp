/*
 * Tests FetchUrl against a loopback HTTP server. The string it fills holds exactly the body sent,
 * whatever the status and after any redirect, and the request carries the browser user agent. On a
 * refused connection, a timeout, a body over the size limit or an unusable URL, the string is
 * empty and the call still returns true.
 */
#include "web/FetchUrl.h"

#include "peers/LoopbackHttpServer.h"
#include "support/ClosedPort.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace trawlix {
namespace {

using namespace std::chrono_literals;
using test::HttpPage;
using test::LoopbackHttpServer;

WebHelper Browser() {
  WebHelper helper;
  helper.UserAgent = kBrowserUserAgent;
  return helper;
}

// The body FetchUrl gives for url; the result must be true whatever happened.
std::string Fetch(const std::string &url, const WebHelper &helper = Browser()) {
  // Filled first, so a result that does not replace the whole string, or leaves it untouched on
  // failure, shows up as a mismatch.
  std::string body = "left over from before";
  EXPECT_TRUE(FetchUrl(helper, url, body));
  return body;
}

TEST(FetchUrl, ReturnsTheWholeBodyWhateverItsSizeOrStatus) {
  LoopbackHttpServer server;
  // 1025 bytes is one past 1024, and the zeros at 3 and 1024 would cut short a body copied as a C
  // string.
  std::string withZeros = std::string(1025, 'a');
  withZeros[3] = '\0';
  withZeros[1024] = '\0';
  const struct {
    const char *path;
    int status;
    std::string body;
  } cases[] = {
      {"/1025", 200, std::string(1025, 'x')},
      {"/2050", 200, std::string(2050, 'y')},
      {"/empty", 200, ""},
      {"/zeros", 200, withZeros},
      {"/missing", 404, "<p>no such page</p>"},
      {"/broken", 500, "trouble"},
  };
  for (const auto &c : cases) {
    HttpPage page;
    page.status = c.status;
    page.body = c.body;
    server.setPage(c.path, page);
  }
  for (const auto &c : cases) EXPECT_EQ(Fetch(server.url(c.path)), c.body) << c.path;
}

TEST(FetchUrl, AnnouncesTheUserAgentAndFollowsRedirects) {
  LoopbackHttpServer server;
  HttpPage moved;
  moved.status = 302;
  moved.headers = {{"Location", "/there"}};
  server.setPage("/here", moved);
  server.setPage("/there", "arrived");
  EXPECT_EQ(Fetch(server.url("/here")), "arrived");
  const std::vector<std::string> headers = server.requestHeaders("/here");
  EXPECT_NE(std::find(headers.begin(), headers.end(),
                      "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)"),
            headers.end());
}

TEST(FetchUrl, AFailureGivesAnEmptyText) {
  LoopbackHttpServer server;
  server.setHanging("/hangs");
  HttpPage huge;
  // 64 KiB against a 16 KiB limit, and a page that never answers against a 500 ms total timeout.
  huge.body = std::string(64 * 1024, 'z');
  server.setPage("/huge", huge);
  WebHelper quick = Browser();
  quick.totalTimeout = 500ms;
  quick.maxBodyBytes = 16 * 1024;
  for (const std::string &url : {"http://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort()) + "/",
                                server.url("/hangs"), server.url("/huge"), std::string("not a url"),
                                std::string("ftp://127.0.0.1/")})
    EXPECT_EQ(Fetch(url, quick), "") << url;
}

}  // namespace
}  // namespace trawlix
