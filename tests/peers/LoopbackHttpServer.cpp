#include "peers/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <strings.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

namespace trawlix::test {

namespace {

constexpr std::size_t kMaxHead = 64 * 1024;
constexpr std::size_t kMaxRequestBody = 1024 * 1024;

const char *ReasonPhrase(int status) {
  switch (status) {
  case 200: return "OK";
  case 204: return "No Content";
  case 301: return "Moved Permanently";
  case 302: return "Found";
  case 303: return "See Other";
  case 304: return "Not Modified";
  case 307: return "Temporary Redirect";
  case 308: return "Permanent Redirect";
  case 400: return "Bad Request";
  case 403: return "Forbidden";
  case 404: return "Not Found";
  case 410: return "Gone";
  case 431: return "Request Header Fields Too Large";
  case 500: return "Internal Server Error";
  case 503: return "Service Unavailable";
  default: return "Status";
  }
}

// Sends everything or gives up quietly: a client may hang up at any time.
bool SendAll(int fd, const std::string &bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

std::string Head(int status, const std::string &contentType, std::size_t length,
                 const std::vector<std::pair<std::string, std::string>> &extra = {}) {
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) +
                     "\r\nServer: trawlix-loopback\r\nContent-Length: " + std::to_string(length) +
                     "\r\nConnection: close\r\n";
  if (!contentType.empty()) head += "Content-Type: " + contentType + "\r\n";
  for (const auto &[name, value] : extra) head += name + ": " + value + "\r\n";
  return head + "\r\n";
}

std::size_t ContentLength(const std::vector<std::string> &headers) {
  for (const std::string &line : headers) {
    if (line.size() < 15 || strncasecmp(line.c_str(), "content-length:", 15) != 0) continue;
    return static_cast<std::size_t>(std::strtoull(line.c_str() + 15, nullptr, 10));
  }
  return 0;
}

}  // namespace

struct LoopbackHttpServer::State {
  struct Worker {
    std::thread thread;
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
  std::set<int> connections;
  std::map<std::string, HttpPage> pages;
  std::map<std::string, std::function<HttpPage(const std::string &)>> handlers;
  std::set<std::string> hanging;
  std::map<std::string, std::chrono::milliseconds> delays;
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
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        std::lock_guard lock(mutex);
        if (stopping) return;
        continue;
      }
      {
        std::lock_guard lock(mutex);
        if (stopping) {
          ::close(fd);
          return;
        }
        connections.insert(fd);
      }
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

  // Reads one request head; nullopt when the client went away or sent too much.
  static std::optional<std::string> readHead(int fd, std::string &rest) {
    std::string data;
    char buffer[8192];
    for (;;) {
      const std::size_t end = data.find("\r\n\r\n");
      if (end != std::string::npos) {
        rest = data.substr(end + 4);
        return data.substr(0, end);
      }
      if (data.size() > kMaxHead) return std::nullopt;
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;
      data.append(buffer, static_cast<std::size_t>(n));
    }
  }

  // Waits until the server stops or the delay is over; true when it is stopping.
  bool sleepUnlessStopped(std::chrono::milliseconds delay) {
    std::unique_lock lock(mutex);
    return wake.wait_for(lock, delay, [this] { return stopping; });
  }

  void serve(int fd) {
    std::string rest;
    const std::optional<std::string> head = readHead(fd, rest);
    if (!head) {
      SendAll(fd, Head(431, "text/plain", 0));
      return;
    }
    std::vector<std::string> lines;
    for (std::size_t start = 0; start <= head->size();) {
      std::size_t end = head->find("\r\n", start);
      if (end == std::string::npos) end = head->size();
      lines.push_back(head->substr(start, end - start));
      start = end + 2;
    }
    const std::string requestLine = lines.front();
    lines.erase(lines.begin());
    const std::size_t sp1 = requestLine.find(' ');
    const std::size_t sp2 = requestLine.find(' ', sp1 == std::string::npos ? 0 : sp1 + 1);
    if (sp1 == std::string::npos || sp2 == std::string::npos) {
      SendAll(fd, Head(400, "text/plain", 0));
      return;
    }
    const std::string method = requestLine.substr(0, sp1);
    const std::string target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);

    // Take in a request body, if any, so that closing does not reset the connection under the
    // answer.
    const std::size_t bodyLength = std::min(ContentLength(lines), kMaxRequestBody);
    char buffer[8192];
    for (std::size_t got = rest.size(); got < bodyLength;) {
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }

    std::optional<HttpPage> page;
    std::function<HttpPage(const std::string &)> handler;
    bool hangs = false;
    std::chrono::milliseconds delay{0};
    {
      std::lock_guard lock(mutex);
      requests.push_back({target, lines});
      const std::size_t query = target.find('?');
      if (auto it = pages.find(target); it != pages.end()) page = it->second;
      else if (auto h = handlers.find(target.substr(0, query)); h != handlers.end())
        handler = h->second;
      else if (auto p = find(pages, target); p != pages.end()) page = p->second;
      if (auto it = find(delays, target); it != delays.end()) delay = it->second;
      auto it = hanging.find(target);
      if (it == hanging.end()) it = hanging.find(target.substr(0, target.find('?')));
      hangs = it != hanging.end();
    }
    if (delay.count() > 0 && sleepUnlessStopped(delay)) return;
    if (handler && !hangs) {
      const std::size_t query = target.find('?');
      page = handler(query == std::string::npos ? std::string() : target.substr(query + 1));
    }

    if (hangs) {
      const std::string start = "<html><head><title>Never done</title></head><body>Loading";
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
    if (method != "HEAD") answer += page->body;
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
  s.acceptThread = std::thread([&s] { s.acceptLoop(); });
}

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
  state_->hanging.erase(path);
  state_->pages[path] = std::move(page);
}

void LoopbackHttpServer::setPage(const std::string &path, const std::string &html) {
  HttpPage page;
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
  state_->delays[path] = delay;
}

std::vector<std::string> LoopbackHttpServer::requestedPaths() const {
  std::lock_guard lock(state_->mutex);
  std::vector<std::string> paths;
  for (const State::Request &r : state_->requests) paths.push_back(r.path);
  return paths;
}

std::vector<std::string> LoopbackHttpServer::requestHeaders(const std::string &path) const {
  std::lock_guard lock(state_->mutex);
  for (auto it = state_->requests.rbegin(); it != state_->requests.rend(); ++it)
    if (it->path == path || it->path.substr(0, it->path.find('?')) == path) return it->headers;
  return {};
}

}  // namespace trawlix::test
