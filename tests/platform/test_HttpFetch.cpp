/*
 * Tests HttpGet against a LoopbackHttpServer that each test starts fresh. They cover what a fetch
 * returns, how FetchOptions change it (error statuses, redirects, total timeout, body cap) and the
 * exact FetchError texts for failures. The last test checks the server itself, which the browser
 * tests rely on: matching queries and stopping while clients hold connections open.
 */
#include "platform/net/HttpFetch.h"

#include "peers/LoopbackHttpServer.h"
#include "support/ClosedPort.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <thread>

namespace trawlix {
namespace {

using namespace std::chrono_literals;
using test::HttpPage;
using test::LoopbackHttpServer;

class HttpFetchTest : public ::testing::Test {
protected:
  LoopbackHttpServer server;

  // The text of the FetchError that fetching url throws, or a note that none came.
  static std::string failure(const std::string &url, const FetchOptions &options = {}) {
    // Returning the error text, or a marker when nothing is thrown, lets each case compare one
    // string.
    try {
      HttpGet(url, options);
    } catch (const FetchError &e) {
      return e.what();
    }
    return "(no FetchError)";
  }
};

TEST_F(HttpFetchTest, ReturnsStatusBodyTypeAndAddress) {
  HttpPage page;
  page.contentType = "text/plain; charset=iso-8859-1";
  // The length 7 is given so the embedded NUL stays in the body. The body must come back byte for
  // byte, with no conversion from the charset it declares.
  page.body = std::string("caf\xe9\0end", 7);
  server.setPage("/a.txt", page);
  FetchOptions options;
  options.userAgent = "Trawlix-Test/1";
  const FetchResult r = HttpGet(server.url("/a.txt?q=1"), options);
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, page.body);
  EXPECT_EQ(r.contentType, "text/plain; charset=iso-8859-1");
  // The effective address keeps the query, while the server records headers under the path alone.
  EXPECT_EQ(r.effectiveUrl, server.url("/a.txt?q=1"));
  const auto headers = server.requestHeaders("/a.txt");
  EXPECT_NE(std::find(headers.begin(), headers.end(), "User-Agent: Trawlix-Test/1"), headers.end());
}

TEST_F(HttpFetchTest, ErrorStatusFailsOnlyWhenAsked) {
  server.setPage("/gone", HttpPage{410, "text/html", "<p>gone</p>", {}});
  // /missing has no page, so the server answers 404. Without failOnHttpError that comes back as a
  // normal result with a body.
  const FetchResult r = HttpGet(server.url("/missing"));
  EXPECT_EQ(r.status, 404);
  EXPECT_NE(r.body.find("Not Found"), std::string::npos);

  FetchOptions strict;
  strict.failOnHttpError = true;
  // With failOnHttpError set, an error status throws a FetchError naming the address, the code and
  // the reason phrase.
  EXPECT_EQ(failure(server.url("/missing"), strict),
            "The page at " + server.url("/missing") + " answered 404 Not Found");
  EXPECT_EQ(failure(server.url("/gone"), strict), "The page at " + server.url("/gone") +
                                                      " answered 410 Gone");
}

TEST_F(HttpFetchTest, FollowsRedirectsWithinLimits) {
  server.setPage("/old", HttpPage{302, "text/html", "", {{"Location", "/new"}}});
  server.setPage("/new", "<p>new</p>");
  server.setPage("/loop", HttpPage{301, "text/html", "", {{"Location", "/loop"}}});
  server.setPage("/away", HttpPage{302, "text/html", "", {{"Location", "ftp://127.0.0.1/x"}}});

  const FetchResult moved = HttpGet(server.url("/old"));
  EXPECT_EQ(moved.status, 200);
  EXPECT_EQ(moved.body, "<p>new</p>");
  EXPECT_EQ(moved.effectiveUrl, server.url("/new"));

  FetchOptions stay;
  stay.followRedirects = false;
  // With redirects off, the 302 itself is the result.
  EXPECT_EQ(HttpGet(server.url("/old"), stay).status, 302);

  EXPECT_NE(failure(server.url("/loop")).find("redirects"), std::string::npos);
  const std::vector<std::string> paths = server.requestedPaths();
  // The loop is given up after eleven requests to /loop: the first one and ten followed redirects.
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/loop"), 11);
  // A redirect to an ftp address ends in a FetchError rather than being followed.
  EXPECT_NE(failure(server.url("/away")), "(no FetchError)");
}

TEST_F(HttpFetchTest, TimesOut) {
  server.setDelay("/slow", 5s);
  server.setHanging("/hang");
  FetchOptions quick;
  quick.totalTimeout = 300ms;
  for (const char *path : {"/slow", "/hang"}) {
    const std::string text = failure(server.url(path), quick);
    // An rfind at position 0 checks that the text starts with this prefix. Both a slow answer and
    // one that never finishes must hit the 300 ms total.
    EXPECT_EQ(text.rfind("Timed out fetching " + server.url(path), 0), 0u) << text;
  }
}

TEST_F(HttpFetchTest, RefusesBodiesOverTheCap) {
  FetchOptions small;
  small.maxBodyBytes = 1000;
  server.setPage("/fits", std::string(1000, 'x'));
  server.setPage("/over", std::string(1001, 'x'));
  // The cap is inclusive: 1000 bytes under a cap of 1000 fit, and 1001 bytes do not.
  EXPECT_EQ(HttpGet(server.url("/fits"), small).body.size(), 1000u);
  EXPECT_EQ(failure(server.url("/over"), small),
            "The page at " + server.url("/over") + " is larger than the limit of 1000 bytes");
  // A body that announces more than the cap is refused without waiting for it.
  server.setHanging("/hang");
  // The timeout is raised well past anything the test waits for, so the refusal below cannot come
  // from a timeout.
  small.totalTimeout = 20s;
  EXPECT_NE(failure(server.url("/hang"), small).find("larger than the limit"), std::string::npos);
}

TEST_F(HttpFetchTest, BadAddressesAndUnreachableHosts) {
  // A loopback port with nothing listening, so the connection is refused.
  const std::string refused = "http://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort()) + "/";
  struct Case {
    std::string url;
    std::string error;
  };
  const Case cases[] = {
      {"http://", "Not a valid web address: http://"},
      {"ftp://127.0.0.1/file", "Cannot fetch ftp://127.0.0.1/file: only http and https"},
      {"file:///etc/hosts", "Cannot fetch file:///etc/hosts: only http and https"},
      {refused, "Couldn't connect to server"},
  };
  for (const Case &c : cases) {
    const std::string text = failure(c.url);
    EXPECT_NE(text.find(c.error), std::string::npos) << c.url << ": " << text;
  }
  // None of the bad addresses may reach the server.
  EXPECT_TRUE(server.requestedPaths().empty());
}

TEST_F(HttpFetchTest, ManyThreadsAtOnce) {
  server.setPage("/p", "<p>page</p>");
  std::vector<std::thread> threads;
  std::vector<std::string> bodies(8);
  for (std::size_t i = 0; i < bodies.size(); ++i)
    threads.emplace_back([&, i] { bodies[i] = HttpGet(server.url("/p")).body; });
  for (std::thread &t : threads) t.join();
  for (const std::string &body : bodies) EXPECT_EQ(body, "<p>page</p>");
  EXPECT_EQ(server.requestedPaths().size(), 8u);
}

// The peer itself: browser tests lean on its query matching and on its stopping while a client
// still holds a connection open, mid-request or mid-answer.
TEST(LoopbackHttpServer, MatchesQueriesAndStopsUnderOpenConnections) {
  // These sockets outlive the server's scope, so the server is destroyed while they are still
  // open.
  std::vector<int> sockets;
  {
    LoopbackHttpServer server;
    server.setPage("/s", "any query");
    server.setPage("/s?q=1", "exactly q=1");
    EXPECT_EQ(HttpGet(server.url("/s?q=1")).body, "exactly q=1");
    // A page set with an exact query wins for that query. Any other query, or none, falls back to
    // the page set for the path alone.
    EXPECT_EQ(HttpGet(server.url("/s?q=2")).body, "any query");
    EXPECT_EQ(HttpGet(server.url("/s")).body, "any query");
    EXPECT_EQ(server.requestedPaths(), (std::vector<std::string>{"/s?q=1", "/s?q=2", "/s"}));

    server.setHanging("/hang");
    // The first connection sends nothing, so it is left mid-request. The second asks for the
    // hanging page.
    for (const char *request : {"", "GET /hang HTTP/1.1\r\nHost: x\r\n\r\n"}) {
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      address.sin_port = htons(static_cast<std::uint16_t>(server.port()));
      ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
      ASSERT_EQ(::send(fd, request, std::strlen(request), 0), static_cast<ssize_t>(std::strlen(request)));
      sockets.push_back(fd);
    }
    // Wait until the hanging answer has begun, so the server is mid-answer when it stops.
    char first = 0;
    // Blocks until the first byte of the hanging answer arrives.
    ASSERT_EQ(::recv(sockets[1], &first, 1, 0), 1);
  }
  for (const int fd : sockets) ::close(fd);
}

}  // namespace
}  // namespace trawlix
