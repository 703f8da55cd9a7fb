#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The service's HTTP requests and answers, and the reader that makes requests out of the bytes a
// connection brings. Plain C++ and nothing else, so that the tests' loopback servers read their
// requests with the very same code as the service.

namespace trawlix::searchd {

// One HTTP request as the server read it.
struct HttpRequest {
  std::string method;
  std::string target;  // the request target as sent
  std::string path;    // percent-decoded, without the query
  std::string query;   // raw, after "?"
  std::vector<std::pair<std::string, std::string>> headers;  // names as sent, values trimmed
  std::string body;
  bool loopback = false;  // the client connected from this machine's loopback interface

  // The value of a header (its name in any case), empty when absent.
  std::string header(std::string_view name) const;
  // The query's parameters in order, split at "&" and ";" (the Sets client joins its items with
  // ";"), names and values percent-decoded.
  std::vector<std::pair<std::string, std::string>> parameters() const;
  // The first parameter with this name; empty when absent.
  std::string parameter(std::string_view name) const;
};

// One answer: the server adds the status line, Content-Length and Connection: close.
struct HttpResponse {
  int status = 200;
  std::string contentType = "text/html; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // extra ones

  static HttpResponse Text(int status, std::string text);
};

const char *ReasonPhrase(int status);

// Bounds on one request while it is read.
struct RequestLimits {
  // The request line and header lines with their line ends; the blank line is not counted.
  std::size_t maxHeadBytes = 16u * 1024u;
  std::size_t maxBodyBytes = 256u * 1024u;
  // One path whose requests may bring larger bodies (none when empty), and how large.
  std::string largeBodyPath;
  std::size_t maxLargeBodyBytes = 0;
};

// Reads one HTTP/1.0 or 1.1 request out of the bytes of a connection, however they are cut into
// reads: a line end split between two reads, bare line feeds, blank lines before the request
// line. The head is refused when it grows past its limit, even if it never ends; the body is
// read by Content-Length alone (a request without one has none; chunked bodies are refused), so
// bytes behind the request (a pipelined second one) are kept apart, never read into its body.
// Knows nothing of sockets: a non-blocking server and a blocking one feed it alike.
class RequestReader {
public:
  enum class Stage {
    Head,    // the head is still arriving
    Body,    // the head is read and request() holds it; the body is still arriving
    Done,    // request() is whole; rest() holds what arrived behind it
    Failed,  // the request cannot be served: answer with status() and message()
  };

  explicit RequestReader(RequestLimits limits = {});

  // Takes the next bytes received; returns the stage reached. Bytes fed once the request is
  // whole go to rest(); once it has failed they are dropped.
  Stage feed(std::string_view bytes);
  // The client has ended its side: a request still arriving has been cut short.
  Stage end();

  Stage stage() const { return stage_; }
  // Whether more bytes are wanted.
  bool reading() const { return stage_ == Stage::Head || stage_ == Stage::Body; }
  // Whether any byte has arrived at all (a client that leaves without a word needs no answer).
  bool started() const { return started_; }
  // Whether the head arrived whole, even if it could not be understood.
  bool headRead() const { return headRead_; }
  // The client waits for "100 Continue" before it sends the body.
  bool awaitsContinue() const;

  // The request: its head from Stage::Body on (and as far as it could be read when it failed),
  // its body once Done.
  const HttpRequest &request() const { return request_; }
  HttpRequest &request() { return request_; }
  // The status to answer a failed request with, and a line saying why.
  int status() const { return status_; }
  const std::string &message() const { return message_; }
  // What arrived behind the whole request.
  const std::string &rest() const { return rest_; }

private:
  Stage headArrived(std::size_t headEnd, std::size_t bodyStart);
  Stage takeBody(std::string_view bytes);
  Stage fail(int status, std::string message);

  RequestLimits limits_;
  Stage stage_ = Stage::Head;
  bool started_ = false;
  bool headRead_ = false;
  std::string head_;            // the head as it arrives (and what came with its end)
  std::size_t scanned_ = 0;     // head_ before this holds no line end left to look at
  std::size_t lineStart_ = 0;   // where the line being read starts
  std::size_t headStart_ = 0;   // where the request line starts, after blank lines
  std::size_t bodyLength_ = 0;  // from Content-Length
  HttpRequest request_;
  int status_ = 0;
  std::string message_;
  std::string rest_;
};

}  // namespace trawlix::searchd
