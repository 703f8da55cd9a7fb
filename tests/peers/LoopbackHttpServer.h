#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace trawlix::test {

// One scripted answer.
struct HttpPage {
  int status = 200;
  std::string contentType = "text/html; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // extra headers, e.g. Location
};

// Serves scripted pages over HTTP/1.1 on 127.0.0.1, on an ephemeral port, one thread per
// connection, and records what it was asked. Every answer ends with Connection: close. A path
// that was not set gets a small 404 page. A page set for a path without a query answers that
// path with any query; one set with a query answers only that exact request. Every setter may be
// called while the server runs.
class LoopbackHttpServer {
public:
  LoopbackHttpServer();   // listening when constructed; throws std::runtime_error if it cannot
  ~LoopbackHttpServer();  // stops, cuts every connection (hanging ones too) and joins its threads
  LoopbackHttpServer(const LoopbackHttpServer &) = delete;
  LoopbackHttpServer &operator=(const LoopbackHttpServer &) = delete;

  int port() const;
  std::string url(const std::string &path) const;  // "http://127.0.0.1:<port>" + path

  void setPage(const std::string &path, HttpPage page);
  void setPage(const std::string &path, const std::string &html);  // 200 text/html utf-8
  // Answers every request for path (whatever its query) with what handler makes of the raw
  // query (the part after "?", empty when none); a page set for the exact request still wins.
  // The handler runs on the connection's thread, outside the server's lock. Like setPage, it
  // ends a path's hanging.
  void setHandler(const std::string &path, std::function<HttpPage(const std::string &query)> handler);
  // Sends the head and part of a body promised longer, then nothing until the server stops.
  void setHanging(const std::string &path);
  // Answers path (whatever its answer is) only after delay; cut short when the server stops.
  void setDelay(const std::string &path, std::chrono::milliseconds delay);

  // Every request's path (with its query), in order of arrival.
  std::vector<std::string> requestedPaths() const;
  // The raw header lines ("User-Agent: x") of the last request for path; path may leave out the
  // query. Empty when there was none.
  std::vector<std::string> requestHeaders(const std::string &path) const;

private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace trawlix::test
