/*
 * Runs a small HTTP server on a free loopback port for tests. The constructor starts an accept
 * thread, and each connection gets a worker thread. The worker reads one request with the search
 * service's RequestReader and logs it. It then looks up what the setters registered under the
 * shared mutex (a page, a handler, a delay or a hang), sends one answer and closes. The destructor
 * sets stopping, shuts down every open connection and the listening socket, wakes sleeping workers
 * and joins all threads.
 */
#include "peers/LoopbackHttpServer.h"

#include "searchd/Http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <set>
#include <stdexcept>
#include <thread>

namespace trawlix::test {

namespace {

using searchd::ReasonPhrase;
using searchd::RequestReader;

// Generous: a browser's head, and whatever body a client under test posts, are read whole.
constexpr std::size_t kMaxHead = 64 * 1024;
constexpr std::size_t kMaxRequestBody = 64 * 1024 * 1024;

// Sends everything or gives up quietly: a client may hang up at any time.
bool SendAll(int fd, const std::string &bytes) {
  // send may write only part of the buffer, so the loop resumes at the offset; EINTR retries, and
  // a zero or failing send ends it.
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL makes a peer that hung up show as an error here rather than raise SIGPIPE in
    // the test process.
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Every head carries Content-Length and Connection: close; Content-Type is left out when empty,
// and extra headers follow in order, e.g. status 404, type text/plain, length 0 gives the status
// line, Server, Content-Length: 0, Connection: close, Content-Type: text/plain and a blank line.
std::string Head(int status, const std::string &contentType, std::size_t length,
                 const std::vector<std::pair<std::string, std::string>> &extra = {}) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) +
                     "\r\nServer: trawlix-loopback\r\nContent-Length: " + std::to_string(length) +
                     "\r\nConnection: close\r\n";
  if (!contentType.empty()) head += "Content-Type: " + contentType + "\r\n";
  for (const auto &[name, value] : extra) head += name + ": " + value + "\r\n";
  return head + "\r\n";
}

}  // namespace

struct LoopbackHttpServer::State {
  struct Worker {
    std::thread thread;
    // Shared with the worker, which sets it as its last step, so the accept loop can join finished
    // threads without blocking.
    std::shared_ptr<std::atomic<bool>> done;
  };
  struct Request {
    std::string path;
    std::vector<std::string> headers;
  };

  int listenFd = -1;
  int port = 0;
  std::thread acceptThread;
  std::list<Worker> workers;  // touched by the accept thread, then by the destructor

  mutable std::mutex mutex;
  std::condition_variable wake;  // signalled when the server stops
  bool stopping = false;
  // Descriptors being served right now; the destructor shuts these down to unblock their workers.
  std::set<int> connections;
  std::map<std::string, HttpPage> pages;
  std::map<std::string, std::function<HttpPage(const std::string &)>> handlers;
  std::set<std::string> hanging;
  std::map<std::string, std::chrono::milliseconds> delays;
  // Every request in arrival order, logged before any delay or handler runs.
  std::vector<Request> requests;

  // The entry for a request target: the exact target first, then the target without its query.
  template <typename Map>
  static auto find(Map &map, const std::string &target) {
    auto it = map.find(target);
    const std::size_t query = target.find('?');
    if (it == map.end() && query != std::string::npos) it = map.find(target.substr(0, query));
    return it;
  }

  void acceptLoop() {
    for (;;) {
      const int fd = ::accept(listenFd, nullptr, nullptr);
      // Once the destructor has shut down the listening socket, accept fails with stopping already
      // set, so the loop ends; any other failure just tries again.
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        std::lock_guard lock(mutex);
        if (stopping) return;
        continue;
      }
      {
        std::lock_guard lock(mutex);
        // stopping is checked under the same lock the destructor holds while shutting connections
        // down, so a socket accepted late is closed here instead of escaping that sweep.
        if (stopping) {
          ::close(fd);
          return;
        }
        connections.insert(fd);
      }
      // Finished workers are reaped on each accept so the list does not grow with every
      // connection.
      workers.remove_if([](Worker &w) {
        if (!w.done->load()) return false;
        w.thread.join();
        return true;
      });
      auto done = std::make_shared<std::atomic<bool>>(false);
      workers.push_back({std::thread([this, fd, done] {
                           serve(fd);
                           {
                             std::lock_guard lock(mutex);
                             connections.erase(fd);
                           }
                           ::close(fd);
                           done->store(true);
                         }),
                         done});
    }
  }

  // Reads one request, head and body (so that closing does not reset the connection under the
  // answer), with the local search service's own reader. A client waiting to be told to send
  // its body is told at once.
  static RequestReader readRequest(int fd) {
    RequestReader reader({kMaxHead, kMaxRequestBody, {}, 0});
    char buffer[8192];
    bool continued = false;
    while (reader.reading()) {
      // A 100 Continue goes out at most once, as soon as the reader says the client is waiting for
      // it.
      if (!continued && reader.awaitsContinue()) {
        continued = true;
        SendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
      }
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      // End of stream or a read error ends the input; end() lets the reader decide whether what
      // came is a whole request.
      if (n <= 0) {
        reader.end();
        break;
      }
      reader.feed(std::string_view(buffer, static_cast<std::size_t>(n)));
    }
    return reader;
  }

  // Waits until the server stops or the delay is over; true when it is stopping.
  bool sleepUnlessStopped(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex);
    return wake.wait_for(lock, delay, [this] { return stopping; });
  }

  void serve(int fd) {
    const RequestReader reader = readRequest(fd);
    if (reader.stage() == RequestReader::Stage::Failed) {
      // A connection that failed before sending anything gets no answer; otherwise the reader's
      // status goes back with an empty body.
      if (reader.started()) SendAll(fd, Head(reader.status(), "text/plain", 0));
      return;
    }
    const searchd::HttpRequest &request = reader.request();
    const std::string &method = request.method;
    const std::string &target = request.target;
    std::vector<std::string> lines;
    for (const auto &[name, value] : request.headers) lines.push_back(name + ": " + value);

    std::optional<HttpPage> page;
    std::function<HttpPage(const std::string &)> handler;
    bool hangs = false;
    std::chrono::milliseconds delay{0};
    {
      std::lock_guard lock(mutex);
      requests.push_back({target, lines});
      const std::size_t query = target.find('?');
      // Order of choice: an exact page, then a handler for the path without query, then a page for
      // the path without query; so for "/a?x=1" with a page and a handler both at "/a", the
      // handler answers.
      if (auto it = pages.find(target); it != pages.end()) page = it->second;
      else if (auto h = handlers.find(target.substr(0, query)); h != handlers.end())
        handler = h->second;
      else if (auto p = find(pages, target); p != pages.end()) page = p->second;
      if (auto it = find(delays, target); it != delays.end()) delay = it->second;
      auto it = hanging.find(target);
      if (it == hanging.end()) it = hanging.find(target.substr(0, target.find('?')));
      hangs = it != hanging.end();
    }
    // A delay that ends because the server is stopping drops the connection without an answer.
    if (delay.count() > 0 && sleepUnlessStopped(delay)) return;
    if (handler && !hangs) {
      const std::size_t query = target.find('?');
      // Runs after the lock is released and gets the text after '?', or an empty string when there
      // is none.
      page = handler(query == std::string::npos ? std::string() : target.substr(query + 1));
    }

    if (hangs) {
      const std::string start = "<html><head><title>Never done</title></head><body>Loading";
      // The head promises a 1 MiB body but only its start is sent, then the worker sleeps until
      // the server stops.
      if (SendAll(fd, Head(200, "text/html; charset=utf-8", 1024 * 1024) + start))
        sleepUnlessStopped(std::chrono::hours(24));
      return;
    }
    if (!page) {
      page = HttpPage{404, "text/html; charset=utf-8",
                      "<html><head><title>Not Found</title></head><body><h1>Not Found</h1>"
                      "</body></html>",
                      {}};
    }
    std::string answer = Head(page->status, page->contentType, page->body.size(), page->headers);
    // A HEAD answer keeps the body's Content-Length but leaves out the body.
    if (method != "HEAD") answer += page->body;
    // Closing only the write side after a full send ends the body with a FIN before the worker
    // closes the socket.
    if (SendAll(fd, answer)) ::shutdown(fd, SHUT_WR);
  }
};

LoopbackHttpServer::LoopbackHttpServer() : state_(std::make_unique<State>()) {
  State &s = *state_;
  s.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s.listenFd < 0) throw std::runtime_error("loopback HTTP server: no socket");
  const int on = 1;
  ::setsockopt(s.listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port, which getsockname reads back; on any failure the
  // socket is closed before throwing.
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (::bind(s.listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      ::listen(s.listenFd, 128) != 0 ||
      ::getsockname(s.listenFd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
    ::close(s.listenFd);
    throw std::runtime_error(std::string("loopback HTTP server: cannot listen: ") +
                             std::strerror(errno));
  }
  s.port = ntohs(address.sin_port);
  // Capturing the State by reference works because it lives on the heap behind state_ and keeps
  // its address.
  s.acceptThread = std::thread([&s] { s.acceptLoop(); });
}

// The accept thread is joined before the workers, because it alone adds to the worker list until
// it returns.
LoopbackHttpServer::~LoopbackHttpServer() {
  State &s = *state_;
  {
    std::lock_guard lock(s.mutex);
    s.stopping = true;
    // Wakes every worker blocked in a read or write; each closes its own socket.
    for (const int fd : s.connections) ::shutdown(fd, SHUT_RDWR);
  }
  s.wake.notify_all();
  ::shutdown(s.listenFd, SHUT_RDWR);  // wakes accept()
  s.acceptThread.join();
  ::close(s.listenFd);
  for (State::Worker &w : s.workers) w.thread.join();
}

int LoopbackHttpServer::port() const { return state_->port; }

std::string LoopbackHttpServer::url(const std::string &path) const {
  return "http://127.0.0.1:" + std::to_string(state_->port) + path;
}

void LoopbackHttpServer::setPage(const std::string &path, HttpPage page) {
  std::lock_guard lock(state_->mutex);
  // A page set for a path takes that path out of hanging, so it is served again; setDelay leaves
  // hanging alone.
  state_->hanging.erase(path);
  state_->pages[path] = std::move(page);
}

void LoopbackHttpServer::setPage(const std::string &path, const std::string &html) {
  HttpPage page;
  // Only the body is set; status and content type keep HttpPage's defaults.
  page.body = html;
  setPage(path, std::move(page));
}

void LoopbackHttpServer::setHandler(const std::string &path,
                                    std::function<HttpPage(const std::string &query)> handler) {
  std::lock_guard lock(state_->mutex);
  state_->hanging.erase(path);
  state_->handlers[path] = std::move(handler);
}

void LoopbackHttpServer::setHanging(const std::string &path) {
  std::lock_guard lock(state_->mutex);
  state_->hanging.insert(path);
}

void LoopbackHttpServer::setDelay(const std::string &path, std::chrono::milliseconds delay) {
  std::lock_guard lock(state_->mutex);
  // The delay stays until replaced; a zero delay is skipped by serve(), which sleeps only when the
  // count is above zero.
  state_->delays[path] = delay;
}

std::vector<std::string> LoopbackHttpServer::requestedPaths() const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> paths;
  // Targets come in arrival order, query strings included.
  for (const State::Request &r : state_->requests) paths.push_back(r.path);
  return paths;
}

std::vector<std::string> LoopbackHttpServer::requestHeaders(const std::string &path) const {
  std::lock_guard lock(state_->mutex);
  // Searches from the newest request, matching the target exactly or without its query, so after
  // "/s?q=1" then "/s?q=2", asking for "/s" gives the second's headers; no match gives an empty
  // list.
  for (auto it = state_->requests.rbegin(); it != state_->requests.rend(); ++it)
    if (it->path == path || it->path.substr(0, it->path.find('?')) == path) return it->headers;
  return {};
}

}  // namespace trawlix::test
