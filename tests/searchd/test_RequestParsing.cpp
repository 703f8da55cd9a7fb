// The service's HTTP request reading (which the tests' loopback servers share): the reader fed
// every way a request can be cut into reads, and the service's own server in this process: heads
// and bodies that arrive in pieces, line ends of either kind, heads and bodies past the limits,
// lengths that cannot be trusted, and a second request sent behind the first.

#include "searchd/HttpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace trawlix::searchd {
namespace {

// Answers with what it was given: method, path, query, the Host header and the body, a line each.
class EchoHandler : public RequestHandler {
public:
  HttpResponse handle(const HttpRequest &request) override {
    return HttpResponse::Text(200, request.method + "\n" + request.path + "\n" + request.query +
                                       "\n" + request.header("host") + "\n" + request.body);
  }
};

// The server on an ephemeral loopback port with small limits, serving on a thread of its own.
class EchoServer {
public:
  EchoServer() {
    HttpLimits limits;
    limits.maxHeadBytes = 1024;
    limits.maxBodyBytes = 64;
    limits.workers = 1;
    server_ = std::make_unique<HttpServer>("127.0.0.1", 0, limits,
                                           [] { return std::make_unique<EchoHandler>(); });
    thread_ = std::thread([this] { server_->run(); });
  }
  ~EchoServer() {
    server_->stop();
    thread_.join();
  }
  EchoServer(const EchoServer &) = delete;
  EchoServer &operator=(const EchoServer &) = delete;

  // Sends each piece with a send of its own (so that the server mostly reads them apart), then,
  // when asked, ends the client's side; returns everything the server sent until it closed.
  std::string exchange(const std::vector<std::string> &pieces, bool endSending = false) const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(server_->port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0) {
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      for (const std::string &piece : pieces)
        if (::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL) < 0) break;
      if (endSending) ::shutdown(fd, SHUT_WR);
      char buffer[4096];
      pollfd ready{fd, POLLIN, 0};
      while (::poll(&ready, 1, 20000) == 1) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
      }
    }
    ::close(fd);
    return answer;
  }

private:
  std::unique_ptr<HttpServer> server_;
  std::thread thread_;
};

// The status of an answer, and its body.
int StatusOf(const std::string &answer) {
  if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12) return 0;
  return std::stoi(answer.substr(9, 3));
}
std::string BodyOf(const std::string &answer) {
  const std::size_t blank = answer.find("\r\n\r\n");
  return blank == std::string::npos ? std::string() : answer.substr(blank + 4);
}

// The text split into pieces of `size` bytes.
std::vector<std::string> Pieces(const std::string &text, std::size_t size) {
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < text.size(); at += size) pieces.push_back(text.substr(at, size));
  return pieces;
}

TEST(RequestParsing, RequestsAreReadWholeHoweverTheyArriveAndRefusedWithTheRightStatus) {
  const EchoServer server;
  const std::string get = "GET /search?q=zebra HTTP/1.1\r\nHost: here\r\n\r\n";
  const std::string post =
      "POST /visited HTTP/1.1\r\nHost: here\r\nContent-Length: 5\r\n\r\nhello";
  const std::string tooLongHeader = "X-Filler: " + std::string(1100, 'a') + "\r\n";
  const struct {
    const char *name;
    std::vector<std::string> pieces;
    int status;
    std::string body;  // of a 200: the echo; else empty to skip
    bool endSending = false;
  } cases[] = {
      {"whole", {get}, 200, "GET\n/search\nq=zebra\nhere\n"},
      {"a byte at a time", Pieces(get, 1), 200, "GET\n/search\nq=zebra\nhere\n"},
      {"the blank line cut between CR and LF",
       {"GET /a HTTP/1.1\r\nHost: here\r\n\r", "\n"}, 200, "GET\n/a\n\nhere\n"},
      {"bare line feeds", {"GET /a HTTP/1.0\nHost: here\n\n"}, 200, "GET\n/a\n\nhere\n"},
      {"a body in pieces", Pieces(post, 7), 200, "POST\n/visited\n\nhere\nhello"},
      {"a body behind a split head",
       {"POST /visited HTTP/1.1\r\nContent-Le", "ngth: 5\r\n\r\nhe", "llo"}, 200,
       "POST\n/visited\n\n\nhello"},
      {"an encoded path and an absolute target",
       {"GET http://elsewhere.test/a%20b?x=%41 HTTP/1.1\r\nHost: here\r\n\r\n"}, 200,
       "GET\n/a b\nx=%41\nhere\n"},
      {"a body without a length is not read: the request has none",
       {"POST /visited HTTP/1.1\r\nHost: here\r\n\r\nhello"}, 200, "POST\n/visited\n\nhere\n"},
      {"a second request behind the first is not read into its body",
       {post + "GET /second HTTP/1.1\r\n\r\n"}, 200, "POST\n/visited\n\nhere\nhello"},
      {"two requests in one piece: only the first is answered",
       {get + get}, 200, "GET\n/search\nq=zebra\nhere\n"},
      {"a head past the limit", {"GET / HTTP/1.1\r\n" + tooLongHeader + "\r\n"}, 431, ""},
      {"a head past the limit, never ended", Pieces("GET / HTTP/1.1\r\n" + tooLongHeader, 256),
       431, ""},
      {"a body past the limit",
       {"POST /visited HTTP/1.1\r\nContent-Length: 65\r\n\r\n"}, 413, ""},
      {"a length that is no number", {"POST /v HTTP/1.1\r\nContent-Length: 5x\r\n\r\nhello"},
       400, ""},
      {"a negative length", {"POST /v HTTP/1.1\r\nContent-Length: -5\r\n\r\nhello"}, 400, ""},
      {"two lengths that differ",
       {"POST /v HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\nhello!"}, 400, ""},
      {"a length too long to hold",
       {"POST /v HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n"}, 400, ""},
      {"a chunked body", {"POST /v HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"},
       411, ""},
      {"a body cut short", {"POST /v HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc"}, 400, "", true},
      {"a head cut short", {"GET /v HTTP/1.1\r\nHost: x\r\n"}, 400, "", true},
      {"another HTTP version", {"GET / HTTP/2.0\r\n\r\n"}, 505, ""},
      {"no version", {"GET /\r\n\r\n"}, 400, ""},
      {"a target that is not a path", {"GET zebra HTTP/1.1\r\n\r\n"}, 400, ""},
      {"a header line without a colon", {"GET / HTTP/1.1\r\nHost here\r\n\r\n"}, 400, ""},
      {"a target past its limit", {"GET /" + std::string(8200, 'a') + " HTTP/1.1\r\n\r\n"},
       431, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string answer = server.exchange(c.pieces, c.endSending);
    EXPECT_EQ(StatusOf(answer), c.status) << answer;
    if (c.status == 200) {
      EXPECT_EQ(BodyOf(answer), c.body);
    }
    // One request per connection: one answer, then the server closes.
    EXPECT_EQ(answer.find("HTTP/1.1 ", 1), std::string::npos) << answer;
  }
}

// What reading gave, in one line: the stage, then the request or the failure.
std::string Outcome(const RequestReader &reader) {
  using Stage = RequestReader::Stage;
  const HttpRequest &r = reader.request();
  switch (reader.stage()) {
  case Stage::Head: return "head";
  case Stage::Failed:
    return "failed " + std::to_string(reader.status()) + (reader.started() ? "" : " unasked");
  case Stage::Body:
    return "body " + r.method + " " + r.target + (reader.awaitsContinue() ? " continue" : "");
  case Stage::Done:
    return "done " + r.method + " " + r.target + " path=" + r.path + " query=" + r.query +
           " host=" + r.header("Host") + " body=[" + r.body + "] rest=[" + reader.rest() + "]";
  }
  return {};
}

// Reads the text fed in the given pieces, then, when asked, as the client's end.
std::string Read(const std::vector<std::string> &pieces, bool end) {
  RequestLimits limits;
  limits.maxHeadBytes = 128;
  limits.maxBodyBytes = 16;
  limits.largeBodyPath = "/large";
  limits.maxLargeBodyBytes = 64;
  RequestReader reader(limits);
  for (const std::string &piece : pieces) reader.feed(piece);
  if (end) reader.end();
  return Outcome(reader);
}

// Every request reads the same whether it comes whole, cut in two at any byte, or a byte at a
// time; and what came behind a whole request reads as the next one.
TEST(RequestReader, ReadsTheSameHoweverTheBytesAreCutIntoReads) {
  const std::string get = "GET /search?q=zebra HTTP/1.1\r\nHost: here\r\n\r\n";
  const std::string post = "POST /v HTTP/1.1\r\nHost: here\r\nContent-Length: 5\r\n\r\nhello";
  // The head's limit counts its lines with their line ends, not the blank line.
  const std::string fullHead = "GET / HTTP/1.1\r\nX-Filler: " + std::string(100, 'f') + "\r\n";
  ASSERT_EQ(fullHead.size(), 128u);
  const struct {
    const char *name;
    std::string text;
    std::string outcome;
    bool end = false;          // the client ends its side after the text
    std::string next = {};     // the outcome of reading what came behind, when anything did
  } cases[] = {
      {"line ends of CR LF", get,
       "done GET /search?q=zebra path=/search query=q=zebra host=here body=[] rest=[]"},
      {"bare line feeds, a header name in capitals, blanks around its value",
       "GET /a%20b HTTP/1.0\nHOST:  here \t\n\n",
       "done GET /a%20b path=/a b query= host=here body=[] rest=[]"},
      {"blank lines before the request line are passed over", "\r\n\n" + get,
       "done GET /search?q=zebra path=/search query=q=zebra host=here body=[] rest=[]"},
      {"a body by its length", post, "done POST /v path=/v query= host=here body=[hello] rest=[]"},
      {"two requests in one read: the second is kept apart", post + get,
       "done POST /v path=/v query= host=here body=[hello] rest=[" + get + "]", false,
       "done GET /search?q=zebra path=/search query=q=zebra host=here body=[] rest=[]"},
      {"a body without a length: the request has none, the bytes are what comes next",
       "POST /v HTTP/1.1\r\nHost: here\r\n\r\nhello",
       "done POST /v path=/v query= host=here body=[] rest=[hello]", false, "head"},
      {"a head just within its limit", fullHead + "\r\n",
       "done GET / path=/ query= host= body=[] rest=[]"},
      {"a head a byte past its limit", fullHead.substr(0, 16) + "Y" + fullHead.substr(16) + "\r\n",
       "failed 431"},
      {"a head past its limit that never ends", fullHead + fullHead, "failed 431"},
      {"a larger body on the path that may bring one",
       "POST /large HTTP/1.1\r\nContent-Length: 40\r\n\r\n" + std::string(40, 'b'),
       "done POST /large path=/large query= host= body=[" + std::string(40, 'b') + "] rest=[]"},
      {"the same body on another path",
       "POST /v HTTP/1.1\r\nContent-Length: 40\r\n\r\n" + std::string(40, 'b'), "failed 413"},
      {"a client that waits to be told to send its body",
       "POST /v HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 5\r\n\r\n",
       "body POST /v continue"},
      {"a body cut short", "POST /v HTTP/1.1\r\nContent-Length: 5\r\n\r\nhel", "failed 400",
       true},
      {"a client that leaves without a word", "", "failed 400 unasked", true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read({c.text}, c.end), c.outcome);
    for (std::size_t cut = 1; cut < c.text.size(); ++cut)
      ASSERT_EQ(Read({c.text.substr(0, cut), c.text.substr(cut)}, c.end), c.outcome)
          << "cut after " << cut << " bytes";
    std::vector<std::string> bytes;
    for (const char b : c.text) bytes.emplace_back(1, b);
    EXPECT_EQ(Read(bytes, c.end), c.outcome) << "a byte at a time";
    if (!c.next.empty()) {
      const std::size_t at = c.outcome.find("rest=[");
      ASSERT_NE(at, std::string::npos);
      EXPECT_EQ(Read({c.outcome.substr(at + 6, c.outcome.size() - at - 7)}, false), c.next);
    }
  }
}

}  // namespace
}  // namespace trawlix::searchd
