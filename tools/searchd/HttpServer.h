#pragma once

#include "searchd/Http.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trawlix::searchd {

// Bounds on every connection: a client that sends too much or too slowly gets an error status
// (or is cut off) instead of holding a thread.
struct HttpLimits {
  std::size_t maxHeadBytes = 16u * 1024u;
  std::size_t maxBodyBytes = 256u * 1024u;
  std::chrono::milliseconds requestTime{10000};  // to receive a whole request
  std::chrono::milliseconds sendTime{10000};     // to send the whole answer
  int workers = 4;
  std::size_t queuedConnections = 64;  // beyond these, 503 at once
};

// Answers requests; each answering thread gets its own, so it may hold per-thread state.
class RequestHandler {
public:
  virtual ~RequestHandler() = default;
  // Never throws out (the server turns an exception into a 500 all the same).
  virtual HttpResponse handle(const HttpRequest &request) = 0;
};
using HandlerFactory = std::function<std::unique_ptr<RequestHandler>()>;

// A small HTTP/1.1 server: one request per connection (answers carry Connection: close), a fixed
// pool of answering threads fed by one accepting thread, requests read with bounds on size and
// time. The request line is read generously: a target with raw blanks (clients that do not
// encode them) is taken whole up to the last blank before the HTTP version.
class HttpServer {
public:
  // Binds address:port (port 0: any free port). Throws std::runtime_error when the address
  // cannot be bound.
  HttpServer(const std::string &address, int port, HttpLimits limits, HandlerFactory factory);
  ~HttpServer();
  HttpServer(const HttpServer &) = delete;
  HttpServer &operator=(const HttpServer &) = delete;

  int port() const { return port_; }

  // Starts the answering threads and accepts connections until stop() is called or stopFd
  // (when >= 0) becomes readable; returns once the connections taken are answered.
  void run(int stopFd = -1);
  // From any thread.
  void stop();

private:
  void work();
  void serve(int fd, RequestHandler *handler);

  HttpLimits limits_;
  HandlerFactory factory_;
  int listenFd_ = -1;
  int wakeFd_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<int> queue_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace trawlix::searchd
