#include "searchd/HttpServer.h"

#include "searchd/Text.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace trawlix::searchd {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kMaxHeaders = 100;
constexpr std::size_t kMaxTargetBytes = 8192;

int remainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

// Waits for the socket; false on time-out or error.
bool waitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, remainingMs(deadline));
    if (n < 0 && errno == EINTR) continue;
    return n > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
  }
}

bool sendAll(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitFor(fd, POLLOUT, deadline))
      continue;
    return false;
  }
  return true;
}

// Reads more bytes into buffer; 0 on end of stream, -1 on error or time-out.
ssize_t receive(int fd, std::string &buffer, std::size_t most, Clock::time_point deadline) {
  char chunk[16384];
  for (;;) {
    if (!waitFor(fd, POLLIN, deadline)) return -1;
    const ssize_t n = ::recv(fd, chunk, std::min(sizeof chunk, most), MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n > 0) buffer.append(chunk, static_cast<std::size_t>(n));
    return n;
  }
}

std::string render(const HttpResponse &response, bool withBody) {
  std::string out;
  out.reserve(256 + response.body.size());
  out += "HTTP/1.1 " + std::to_string(response.status) + " " + ReasonPhrase(response.status) +
         "\r\nServer: trawlix-searchd\r\nContent-Type: " + response.contentType +
         "\r\nContent-Length: " + std::to_string(response.body.size()) +
         "\r\nConnection: close\r\n";
  for (const auto &[name, value] : response.headers) out += name + ": " + value + "\r\n";
  out += "\r\n";
  if (withBody) out += response.body;
  return out;
}

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

bool token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) || std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
  });
}

// Parses the head (request line and header lines, without the blank line). 0 when good, else
// the status to answer with.
int parseHead(std::string_view head, HttpRequest &request) {
  std::vector<std::string_view> lines;
  while (!head.empty()) {
    const std::size_t end = head.find('\n');
    std::string_view line = head.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    head.remove_prefix(end + 1);
  }
  if (lines.empty()) return 400;
  const std::string_view line = lines[0];
  const std::size_t first = line.find(' ');
  const std::size_t last = line.rfind(' ');
  if (first == std::string_view::npos || last == first) return 400;
  request.method = std::string(line.substr(0, first));
  const std::string_view version = line.substr(last + 1);
  std::string_view target = line.substr(first + 1, last - first - 1);
  while (!target.empty() && target.front() == ' ') target.remove_prefix(1);
  while (!target.empty() && target.back() == ' ') target.remove_suffix(1);
  if (!token(request.method)) return 400;
  if (!version.starts_with("HTTP/")) return 400;
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return 505;
  if (target.size() > kMaxTargetBytes) return 414;
  // An absolute target ("http://host/path", as sent through proxies) names the same path.
  if (const std::size_t scheme = target.find("://");
      scheme != std::string_view::npos && target.front() != '/') {
    const std::size_t slash = target.find('/', scheme + 3);
    target = slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
  }
  if (target.empty() || target.front() != '/') return 400;
  const std::size_t question = target.find('?');
  request.path = PercentDecode(target.substr(0, question));
  if (question != std::string_view::npos) request.query = std::string(target.substr(question + 1));
  if (lines.size() - 1 > kMaxHeaders) return 431;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::string_view header = lines[i];
    const std::size_t colon = header.find(':');
    if (colon == std::string_view::npos || !token(header.substr(0, colon))) return 400;
    request.headers.emplace_back(lower(std::string(header.substr(0, colon))),
                                 trim(header.substr(colon + 1)));
  }
  return 0;
}

// Content-Length as a number; -1 when absent, -2 when malformed or given twice differently.
long long contentLength(const HttpRequest &request) {
  long long length = -1;
  for (const auto &[name, value] : request.headers) {
    if (name != "content-length") continue;
    if (value.empty() || value.size() > 18 ||
        !std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); }))
      return -2;
    const long long parsed = std::stoll(value);
    if (length != -1 && parsed != length) return -2;
    length = parsed;
  }
  return length;
}

}  // namespace

HttpServer::HttpServer(const std::string &address, int port, HttpLimits limits,
                       HandlerFactory factory)
    : limits_(limits), factory_(std::move(factory)) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo *found = nullptr;
  const std::string service = std::to_string(port);
  if (const int error = ::getaddrinfo(address.c_str(), service.c_str(), &hints, &found); error)
    throw std::runtime_error("cannot use the address " + address + ": " + gai_strerror(error));
  std::string reason = "no usable address";
  for (addrinfo *a = found; a && listenFd_ < 0; a = a->ai_next) {
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
    if (fd < 0) continue;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 128) == 0) {
      listenFd_ = fd;
    } else {
      reason = std::strerror(errno);
      ::close(fd);
    }
  }
  ::freeaddrinfo(found);
  if (listenFd_ < 0)
    throw std::runtime_error("cannot listen on " + address + ":" + service + ": " + reason);
  sockaddr_storage bound{};
  socklen_t length = sizeof bound;
  ::getsockname(listenFd_, reinterpret_cast<sockaddr *>(&bound), &length);
  port_ = ntohs(bound.ss_family == AF_INET6
                    ? reinterpret_cast<sockaddr_in6 *>(&bound)->sin6_port
                    : reinterpret_cast<sockaddr_in *>(&bound)->sin_port);
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

HttpServer::~HttpServer() {
  ::close(listenFd_);
  ::close(wakeFd_);
}

void HttpServer::stop() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void HttpServer::run(int stopFd) {
  {
    std::lock_guard lock(mutex_);
    stopping_ = false;
  }
  for (int i = 0; i < std::max(1, limits_.workers); ++i) workers_.emplace_back([this] { work(); });
  for (;;) {
    pollfd watched[3] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}, {stopFd, POLLIN, 0}};
    const int n = ::poll(watched, stopFd >= 0 ? 3 : 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || watched[1].revents || (stopFd >= 0 && watched[2].revents)) break;
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE) ::usleep(10000);  // out of descriptors: no spin
      continue;
    }
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    std::unique_lock lock(mutex_);
    if (queue_.size() >= limits_.queuedConnections) {
      lock.unlock();
      const std::string busy = render(HttpResponse::Text(503, "busy\n"), true);
      sendAll(fd, busy, Clock::now() + std::chrono::milliseconds(100));
      ::close(fd);
      continue;
    }
    queue_.push_back(fd);
    lock.unlock();
    ready_.notify_one();
  }
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  ready_.notify_all();
  // Connections already accepted are still answered.
  for (std::thread &worker : workers_) worker.join();
  workers_.clear();
}

void HttpServer::work() {
  std::unique_ptr<RequestHandler> handler;
  try {
    handler = factory_();
  } catch (const std::exception &failure) {
    std::fprintf(stderr, "trawlix-searchd: cannot answer requests: %s\n", failure.what());
  }
  for (;;) {
    int fd = -1;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      fd = queue_.front();
      queue_.pop_front();
    }
    serve(fd, handler.get());
    ::close(fd);
  }
}

void HttpServer::serve(int fd, RequestHandler *handler) {
  const auto deadline = Clock::now() + limits_.requestTime;
  bool complete = false;  // whether all the client sent has been read
  auto answer = [&](const HttpResponse &response, bool withBody) {
    sendAll(fd, render(response, withBody), Clock::now() + limits_.sendTime);
    if (!complete) {
      // Closing with unread input would reset the connection and could destroy the answer on
      // its way; let the client see it, then read off what it still sends, briefly.
      ::shutdown(fd, SHUT_WR);
      std::string rest;
      const auto drainUntil = Clock::now() + std::chrono::milliseconds(500);
      while (rest.size() < (1u << 20) && receive(fd, rest, 16384, drainUntil) > 0) rest.clear();
    }
  };

  std::string buffer;
  std::size_t headEnd = std::string::npos;
  std::size_t bodyStart = 0;
  while (headEnd == std::string::npos) {
    const std::size_t scanFrom = buffer.size() > 3 ? buffer.size() - 3 : 0;
    const ssize_t n = receive(fd, buffer, limits_.maxHeadBytes + 1 - std::min(buffer.size(), limits_.maxHeadBytes), deadline);
    if (n == 0) return;  // the client went away
    if (n < 0) {
      if (!buffer.empty()) answer(HttpResponse::Text(408, "request not received in time\n"), true);
      return;
    }
    if (const std::size_t crlf = buffer.find("\r\n\r\n", scanFrom); crlf != std::string::npos) {
      headEnd = crlf;
      bodyStart = crlf + 4;
    } else if (const std::size_t lf = buffer.find("\n\n", scanFrom); lf != std::string::npos) {
      headEnd = lf;
      bodyStart = lf + 2;
    }
    if (headEnd == std::string::npos && buffer.size() > limits_.maxHeadBytes) {
      answer(HttpResponse::Text(431, "request head too large\n"), true);
      return;
    }
  }

  HttpRequest request;
  if (const int status = parseHead(std::string_view(buffer).substr(0, headEnd), request)) {
    answer(HttpResponse::Text(status, std::string(ReasonPhrase(status)) + "\n"), true);
    return;
  }
  const bool head = request.method == "HEAD";
  if (!request.header("transfer-encoding").empty()) {
    answer(HttpResponse::Text(411, "send the body with a Content-Length\n"), !head);
    return;
  }
  const long long length = contentLength(request);
  if (length == -2) {
    answer(HttpResponse::Text(400, "bad Content-Length\n"), !head);
    return;
  }
  if (length > static_cast<long long>(limits_.maxBodyBytes)) {
    answer(HttpResponse::Text(413, "request body too large\n"), !head);
    return;
  }
  const std::size_t wanted = length > 0 ? static_cast<std::size_t>(length) : 0;
  if (wanted > buffer.size() - bodyStart && lower(request.header("expect")) == "100-continue")
    sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n", deadline);
  while (buffer.size() - bodyStart < wanted) {
    const ssize_t n = receive(fd, buffer, wanted - (buffer.size() - bodyStart), deadline);
    if (n == 0) return;
    if (n < 0) {
      answer(HttpResponse::Text(408, "request body not received in time\n"), true);
      return;
    }
  }
  request.body = buffer.substr(bodyStart, wanted);
  complete = buffer.size() - bodyStart == wanted;

  HttpResponse response;
  if (!handler) {
    response = HttpResponse::Text(503, "the index cannot be opened\n");
  } else {
    try {
      response = handler->handle(request);
    } catch (const std::exception &) {
      response = HttpResponse::Text(500, "internal error\n");
    }
  }
  answer(response, !head);
}

}  // namespace trawlix::searchd
