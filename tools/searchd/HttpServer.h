#pragma once

#include "searchd/Http.h"

#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct ssl_ctx_st;

namespace trawlix::searchd {

// The certificate chain and private key (PEM files) of a server that answers over TLS; both
// empty: plain HTTP.
struct TlsFiles {
  std::string certificate;
  std::string key;

  bool enabled() const { return !certificate.empty() || !key.empty(); }
};

// Bounds on every connection: a client that sends too much or too slowly gets an error status
// (or is cut off) and never holds an answering thread, which only ever sees complete requests.
struct HttpLimits {
  std::size_t maxHeadBytes = 16u * 1024u;
  std::size_t maxBodyBytes = 256u * 1024u;
  // One path that takes larger bodies from loopback clients (the pages the program sends to be
  // indexed), and how large.
  std::string largeBodyPath;
  std::size_t maxLargeBodyBytes = 0;
  // To receive a whole request, counted from the moment the connection is accepted.
  std::chrono::milliseconds requestTime{10000};
  std::chrono::milliseconds sendTime{10000};  // to send the whole answer
  int workers = 4;
  // Open at once. When all are taken, the one that has waited longest for its request is
  // closed to make room; when all are being answered, new ones get 503 ...
  std::size_t maxConnections = 256;
  std::size_t maxRefused = 64;  // ... to this many at once; the rest are closed
};

// Answers requests; each answering thread gets its own, so it may hold per-thread state.
class RequestHandler {
public:
  virtual ~RequestHandler() = default;
  // Never throws out (the server turns an exception into a 500 all the same).
  virtual HttpResponse handle(const HttpRequest &request) = 0;
};
using HandlerFactory = std::function<std::unique_ptr<RequestHandler>()>;

// A small HTTP/1.1 server: one request per connection (answers carry Connection: close). One
// thread accepts, reads and writes every connection without blocking (epoll), with deadlines
// from the moment of accepting, so idle or slow clients cost a descriptor and no thread; a
// fixed pool of answering threads gets only requests that have arrived whole. Idle and slow
// clients give way to new ones; under overload a new client's request is read and answered
// 503, not reset. The request line is read
// generously: a target with raw blanks (clients that do not encode them) is taken whole up to
// the last blank before the HTTP version. With TLS the handshake runs in the same loop, under the
// same deadline as the request, so a client that never finishes it holds no thread either.
class HttpServer {
public:
  // Binds address:port (port 0: any free port), over TLS when tls names its files. Throws
  // std::runtime_error when the address cannot be bound or the certificate and key cannot be
  // used (unreadable, not a matching pair, or a key that others may read).
  HttpServer(const std::string &address, int port, HttpLimits limits, HandlerFactory factory,
             const TlsFiles &tls = {});
  ~HttpServer();
  HttpServer(const HttpServer &) = delete;
  HttpServer &operator=(const HttpServer &) = delete;

  int port() const { return port_; }
  bool usesTls() const { return tls_ != nullptr; }

  // Starts the answering threads and serves until stop() is called or stopFd (when >= 0)
  // becomes readable; then closes the connections still arriving, lets the requests being
  // answered finish (their answers go out if the clients take them at once) and returns.
  void run(int stopFd = -1);
  // From any thread.
  void stop();

private:
  struct Connection;
  struct Job {
    int fd;
    std::uint64_t id;
    HttpRequest request;
  };
  struct Done {
    int fd;
    std::uint64_t id;
    std::string bytes;
  };
  class Loop;

  void work();

  struct TlsContextFree {
    void operator()(ssl_ctx_st *context) const;
  };

  HttpLimits limits_;
  std::unique_ptr<ssl_ctx_st, TlsContextFree> tls_;  // null: plain HTTP
  HandlerFactory factory_;
  int listenFd_ = -1;
  int wakeFd_ = -1;  // stop()
  int doneFd_ = -1;  // an answer is ready
  int spareFd_ = -1;  // given up to take a connection when descriptors run out
  int port_ = 0;
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> jobs_;
  std::deque<Done> done_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace trawlix::searchd
