#include "searchd/HttpServer.h"

#include "text/PercentEncoding.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <map>
#include <unordered_map>

namespace trawlix::searchd {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kMaxPemBytes = 1u << 20;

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

// Whether a client's address is on the loopback interface (127.0.0.0/8, ::1, or 127.x.y.z mapped
// into IPv6).
bool isLoopback(const sockaddr_storage &peer) {
  if (peer.ss_family == AF_INET)
    return (ntohl(reinterpret_cast<const sockaddr_in &>(peer).sin_addr.s_addr) >> 24) == 127;
  if (peer.ss_family != AF_INET6) return false;
  const in6_addr &address = reinterpret_cast<const sockaddr_in6 &>(peer).sin6_addr;
  return IN6_IS_ADDR_LOOPBACK(&address) ||
         (IN6_IS_ADDR_V4MAPPED(&address) && address.s6_addr[12] == 127);
}

// OpenSSL's reason for the last failure, for a message.
std::string tlsReason() {
  const unsigned long error = ERR_peek_last_error();
  const char *reason = error != 0 ? ERR_reason_error_string(error) : nullptr;
  ERR_clear_error();
  return reason != nullptr ? reason : "unknown error";
}

// A PEM file's bytes; throws when it cannot be read or is not a regular file. A private key must
// also be this user's and closed to everyone else, as the owner's secret is: a key others could
// read is no longer private, and the service will not be the one to spread it further.
std::string readPem(const std::string &path, const char *what, bool privateKey) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) {
    const std::string reason = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    throw std::runtime_error(std::string("cannot read the TLS ") + what + " " + path + ": " +
                             reason);
  }
  if (!S_ISREG(info.st_mode) || static_cast<std::size_t>(info.st_size) > kMaxPemBytes) {
    ::close(fd);
    throw std::runtime_error(std::string("the TLS ") + what + " " + path +
                             " is not a PEM file");
  }
  if (privateKey && ((info.st_mode & 077) != 0 || info.st_uid != ::geteuid())) {
    ::close(fd);
    throw std::runtime_error("the TLS key " + path + " must be a file of this user's that no "
                             "one else may read (chmod 600 " + path + ")");
  }
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(have);
  return bytes;
}

// The server's TLS context: TLS 1.2 and later with OpenSSL's default ciphers, the certificate
// chain and its key checked as a pair, so that a bad file stops the start and not the first
// client. Throws std::runtime_error with what is wrong.
SSL_CTX *makeTlsContext(const TlsFiles &files) {
  if (files.certificate.empty() || files.key.empty())
    throw std::runtime_error("TLS needs both a certificate and its key");
  std::string certificate = readPem(files.certificate, "certificate", false);
  std::string key = readPem(files.key, "key", true);
  ERR_clear_error();
  SSL_CTX *context = SSL_CTX_new(TLS_server_method());
  if (context == nullptr) throw std::runtime_error("TLS cannot start: " + tlsReason());
  auto fail = [&](const std::string &message) {
    OPENSSL_cleanse(key.data(), key.size());
    SSL_CTX_free(context);
    throw std::runtime_error(message);
  };
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  // No renegotiation (a client could make the server repeat its costliest step at will); a
  // client that hangs up without a close_notify has only ended its side, as over plain TCP.
  SSL_CTX_set_options(context, SSL_OP_NO_RENEGOTIATION | SSL_OP_CIPHER_SERVER_PREFERENCE |
                                   SSL_OP_IGNORE_UNEXPECTED_EOF);
  // Answers go out in pieces as the socket takes them; idle connections keep no buffers.
  SSL_CTX_set_mode(context, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER |
                                SSL_MODE_RELEASE_BUFFERS);

  BIO *chain = BIO_new_mem_buf(certificate.data(), static_cast<int>(certificate.size()));
  X509 *leaf = PEM_read_bio_X509_AUX(chain, nullptr, nullptr, nullptr);
  const bool hasLeaf = leaf != nullptr;
  bool chainOk = hasLeaf && SSL_CTX_use_certificate(context, leaf) == 1;
  if (chainOk && X509_cmp_current_time(X509_get0_notAfter(leaf)) < 0)
    std::fprintf(stderr, "trawlix-searchd: the TLS certificate %s has expired: clients will "
                         "refuse it\n", files.certificate.c_str());
  X509_free(leaf);
  while (chainOk) {
    X509 *issuer = PEM_read_bio_X509(chain, nullptr, nullptr, nullptr);
    if (issuer == nullptr) break;
    if (SSL_CTX_add0_chain_cert(context, issuer) != 1) {
      X509_free(issuer);
      chainOk = false;
    }
  }
  BIO_free(chain);
  if (!chainOk) fail("the TLS certificate " + files.certificate + " cannot be used: " +
                     (hasLeaf ? tlsReason() : std::string("no certificate in it")));
  ERR_clear_error();  // the end of the chain reads as an error

  // A key behind a passphrase is refused rather than asked for: the service runs unattended.
  BIO *keyBytes = BIO_new_mem_buf(key.data(), static_cast<int>(key.size()));
  EVP_PKEY *privateKey = PEM_read_bio_PrivateKey(
      keyBytes, nullptr, [](char *, int, int, void *) { return 0; }, nullptr);
  BIO_free(keyBytes);
  OPENSSL_cleanse(key.data(), key.size());
  if (privateKey == nullptr)
    fail("the TLS key " + files.key + " cannot be used: " + tlsReason() +
         " (it must be a PEM private key without a passphrase)");
  const bool keyOk = SSL_CTX_use_PrivateKey(context, privateKey) == 1 &&
                     SSL_CTX_check_private_key(context) == 1;
  EVP_PKEY_free(privateKey);
  if (!keyOk)
    fail("the TLS key " + files.key + " does not belong to the certificate " +
         files.certificate);
  ERR_clear_error();
  return context;
}

}  // namespace

void HttpServer::TlsContextFree::operator()(ssl_ctx_st *context) const { SSL_CTX_free(context); }

// One client connection as the loop sees it.
struct HttpServer::Connection {
  enum class Phase { Handshaking, Reading, Answering, Writing, Draining };
  int fd = -1;
  SSL *tls = nullptr;       // over TLS: the session, after the handshake too
  std::uint64_t id = 0;
  Phase phase = Phase::Reading;
  bool refused = false;     // over the limit: its request is read, then answered 503
  bool complete = false;    // everything the client sent has been read
  bool continued = false;   // "100 Continue" was sent
  bool watching = false;    // registered with epoll
  bool loopback = false;    // the client is on this machine's loopback interface
  std::uint32_t events = 0;
  std::uint32_t waitFor = EPOLLIN;  // what the last read or write that could not go on awaits
  RequestReader reader;     // the request as it arrives
  std::string out;
  std::size_t sent = 0;
  std::size_t drained = 0;
  Clock::time_point deadline;
  Clock::time_point accepted;
};

// The accepting, reading and writing thread.
class HttpServer::Loop {
public:
  Loop(HttpServer &server, int stopFd) : server_(server), limits_(server.limits_), stopFd_(stopFd) {
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0)
      throw std::runtime_error("cannot wait for connections: " + std::string(std::strerror(errno)));
    watchFd(server_.listenFd_);
    watchFd(server_.wakeFd_);
    watchFd(server_.doneFd_);
    if (stopFd_ >= 0) watchFd(stopFd_);
  }
  ~Loop() {
    for (auto &[fd, connection] : connections_) {
      SSL_free(connection.tls);
      ::close(fd);
    }
    ::close(epoll_);
  }

  void serve() {
    epoll_event events[64];
    while (!stopping_) {
      const int n = ::epoll_wait(epoll_, events, 64, timeoutMs());
      if (n < 0 && errno != EINTR) break;
      for (int i = 0; i < n; ++i) {
        const int fd = events[i].data.fd;
        if (fd == server_.listenFd_) acceptAll();
        else if (fd == server_.wakeFd_ || fd == stopFd_) stopping_ = true;
        else if (fd == server_.doneFd_) collectAnswers();
        else if (auto it = connections_.find(fd); it != connections_.end())
          ready(it->second, events[i].events);
      }
      expire();
    }
    finish();
  }

private:
  void watchFd(int fd) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &event);
  }

  void want(Connection &c, std::uint32_t events) {
    if (c.watching && c.events == events) return;
    epoll_event event{};
    event.events = events;
    event.data.fd = c.fd;
    if (events == 0) {
      if (c.watching) ::epoll_ctl(epoll_, EPOLL_CTL_DEL, c.fd, &event);
      c.watching = false;
    } else {
      ::epoll_ctl(epoll_, c.watching ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, c.fd, &event);
      c.watching = true;
    }
    c.events = events;
  }

  void close(Connection &c) {
    want(c, 0);
    arriving_.erase(c.id);
    if (c.refused) --refused_;
    SSL_free(c.tls);
    ::close(c.fd);
    connections_.erase(c.fd);
  }

  int timeoutMs() const {
    if (connections_.empty()) return -1;
    auto nearest = Clock::time_point::max();
    for (const auto &[fd, c] : connections_)
      if (c.phase != Connection::Phase::Answering) nearest = std::min(nearest, c.deadline);
    if (nearest == Clock::time_point::max()) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(nearest - Clock::now());
    return static_cast<int>(std::clamp<long long>(left.count() + 1, 0, 60000));
  }

  void acceptAll() {
    for (;;) {
      sockaddr_storage peer{};
      socklen_t peerLength = sizeof peer;
      const int fd = ::accept4(server_.listenFd_, reinterpret_cast<sockaddr *>(&peer),
                               &peerLength, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) {
        if (errno == EMFILE || errno == ENFILE) {
          // Out of descriptors: a pending connection is taken and closed, else it would wake
          // the loop for ever.
          ::close(server_.spareFd_);
          const int taken = ::accept(server_.listenFd_, nullptr, nullptr);
          if (taken >= 0) ::close(taken);
          server_.spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        }
        return;
      }
      // Full: the connection that has waited longest for its request makes room (a client
      // that means it sends its request at once), unless it came only a moment ago.
      if (connections_.size() - refused_ >= limits_.maxConnections && !arriving_.empty()) {
        Connection &oldest = connections_.at(arriving_.begin()->second);
        if (Clock::now() - oldest.accepted > std::chrono::milliseconds(100)) close(oldest);
      }
      const bool full = connections_.size() - refused_ >= limits_.maxConnections;
      if (full && refused_ >= limits_.maxRefused) {
        ::close(fd);
        continue;
      }
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      Connection &c = connections_[fd];
      c.fd = fd;
      c.id = ++lastId_;
      c.refused = full;
      c.loopback = isLoopback(peer);
      // Large bodies only from this machine: others never get a large buffer out of the service.
      RequestLimits requestLimits{limits_.maxHeadBytes, limits_.maxBodyBytes, {}, 0};
      if (c.loopback) {
        requestLimits.largeBodyPath = limits_.largeBodyPath;
        requestLimits.maxLargeBodyBytes = limits_.maxLargeBodyBytes;
      }
      c.reader = RequestReader(std::move(requestLimits));
      c.accepted = Clock::now();
      if (full) ++refused_;
      else arriving_.emplace(c.id, fd);
      // A refused client gets a moment to say what it wanted, so that it reads the 503.
      c.deadline = Clock::now() + (full ? std::chrono::milliseconds(1000) : limits_.requestTime);
      if (server_.tls_) {
        // The handshake counts against the request's time: the deadline is from accepting.
        c.tls = SSL_new(server_.tls_.get());
        if (c.tls == nullptr || SSL_set_fd(c.tls, fd) != 1) {
          ERR_clear_error();
          close(c);
          continue;
        }
        SSL_set_accept_state(c.tls);
        c.phase = Connection::Phase::Handshaking;
        handshake(c);
        continue;
      }
      want(c, EPOLLIN);
    }
  }

  void ready(Connection &c, std::uint32_t events) {
    if (c.phase == Connection::Phase::Handshaking) handshake(c);
    else if (c.phase == Connection::Phase::Reading) read(c, events);
    else if (c.phase == Connection::Phase::Writing) write(c);
    else if (c.phase == Connection::Phase::Draining) drain(c);
  }

  // Goes on with the TLS handshake; once done, reads what the client sent with it.
  void handshake(Connection &c) {
    ERR_clear_error();
    const int result = SSL_do_handshake(c.tls);
    if (result == 1) {
      c.phase = Connection::Phase::Reading;
      read(c, 0);
      return;
    }
    const int error = SSL_get_error(c.tls, result);
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      want(c, error == SSL_ERROR_WANT_READ ? EPOLLIN : EPOLLOUT);
      return;
    }
    // Plain HTTP to the TLS port: told so in plain HTTP, where it can read it.
    const bool plainHttp = error == SSL_ERROR_SSL &&
                           ERR_GET_REASON(ERR_peek_error()) == SSL_R_HTTP_REQUEST;
    ERR_clear_error();
    if (!plainHttp) {
      close(c);
      return;
    }
    SSL_free(c.tls);
    c.tls = nullptr;
    respond(c, HttpResponse::Text(400, "this service answers over https only\n"), true);
  }

  // Reads what the client sent: the number of bytes, 0 when it closed its side, -1 when nothing
  // more has come yet (c.waitFor says what to wait for), -2 when the connection failed.
  ssize_t receive(Connection &c, char *into, std::size_t most) {
    if (c.tls == nullptr) {
      for (;;) {
        const ssize_t n = ::recv(c.fd, into, most, 0);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        c.waitFor = EPOLLIN;
        return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : -2;
      }
    }
    ERR_clear_error();
    const int n = SSL_read(c.tls, into, static_cast<int>(std::min<std::size_t>(most, 1u << 30)));
    return n > 0 ? n : tlsOutcome(c, n);
  }

  // Sends bytes, as receive() answers.
  ssize_t transmit(Connection &c, const char *bytes, std::size_t size) {
    if (c.tls == nullptr) {
      for (;;) {
        const ssize_t n = ::send(c.fd, bytes, size, MSG_NOSIGNAL);
        if (n >= 0) return n;
        if (errno == EINTR) continue;
        c.waitFor = EPOLLOUT;
        return errno == EAGAIN || errno == EWOULDBLOCK ? -1 : -2;
      }
    }
    ERR_clear_error();
    const int n = SSL_write(c.tls, bytes, static_cast<int>(std::min<std::size_t>(size, 1u << 30)));
    return n > 0 ? n : tlsOutcome(c, n);
  }

  // What a TLS read or write that moved nothing means, as receive() answers. Either may have to
  // wait for the other direction (a key update, say).
  ssize_t tlsOutcome(Connection &c, int result) {
    const int error = SSL_get_error(c.tls, result);
    ERR_clear_error();
    if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
      c.waitFor = error == SSL_ERROR_WANT_READ ? EPOLLIN : EPOLLOUT;
      return -1;
    }
    return error == SSL_ERROR_ZERO_RETURN ? 0 : -2;
  }

  void read(Connection &c, std::uint32_t events) {
    char chunk[16384];
    // The reader bounds what it keeps, head and body; reading stops once the request is whole.
    while (c.reader.reading()) {
      const ssize_t n = receive(c, chunk, sizeof chunk);
      if (n > 0) {
        c.reader.feed(std::string_view(chunk, static_cast<std::size_t>(n)));
        continue;
      }
      if (n == -1) {
        want(c, c.waitFor);
        break;
      }
      // The client went away (or closed its side before a whole request).
      if (n == 0 && c.reader.started() && (events & EPOLLERR) == 0) {
        c.complete = true;
        c.reader.end();
        if (advance(c)) return;
      }
      close(c);
      return;
    }
    advance(c);
  }

  // Acts on what has arrived; false when more is needed.
  bool advance(Connection &c) {
    using Stage = RequestReader::Stage;
    RequestReader &reader = c.reader;
    // After respond() the connection may be gone already (a client that closed its side is
    // finished at once): nothing of it is touched after answering.
    if (reader.stage() == Stage::Head) return false;
    if (c.refused && reader.headRead()) {
      respond(c, HttpResponse::Text(503, "the service is busy; try again in a moment\n"), true);
      return true;
    }
    const bool withBody = reader.request().method != "HEAD";
    if (reader.stage() == Stage::Failed) {
      respond(c, HttpResponse::Text(reader.status(), reader.message()), withBody);
      return true;
    }
    if (reader.stage() == Stage::Body) {
      if (!c.continued && reader.awaitsContinue()) {
        c.continued = true;
        static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        [[maybe_unused]] const ssize_t n = transmit(c, kContinue, sizeof kContinue - 1);
      }
      return false;
    }
    HttpRequest request = std::move(reader.request());
    request.loopback = c.loopback;
    // Nothing behind the request: the client has sent all it will, and may be closed on at once.
    c.complete = c.complete || reader.rest().empty();
    c.reader = RequestReader();
    arriving_.erase(c.id);
    c.phase = Connection::Phase::Answering;
    want(c, 0);
    {
      std::lock_guard lock(server_.mutex_);
      server_.jobs_.push_back({c.fd, c.id, std::move(request)});
    }
    server_.ready_.notify_one();
    return true;
  }

  void respond(Connection &c, const HttpResponse &response, bool withBody) {
    startWriting(c, render(response, withBody));
  }

  void startWriting(Connection &c, std::string bytes) {
    arriving_.erase(c.id);
    c.out = std::move(bytes);
    c.sent = 0;
    c.phase = Connection::Phase::Writing;
    c.deadline = Clock::now() + limits_.sendTime;
    write(c);
  }

  void write(Connection &c) {
    while (c.sent < c.out.size()) {
      const ssize_t n = transmit(c, c.out.data() + c.sent, c.out.size() - c.sent);
      if (n > 0) {
        c.sent += static_cast<std::size_t>(n);
        continue;
      }
      if (n == -1) {
        want(c, c.waitFor);
        return;
      }
      close(c);
      return;
    }
    // The end of the answer, said over TLS too (a client may not take a cut as an end); once
    // and without waiting, as what the client still sends is only read off.
    if (c.tls != nullptr) {
      SSL_shutdown(c.tls);
      ERR_clear_error();
    }
    if (c.complete) {
      close(c);
      return;
    }
    // Closing with unread input would reset the connection and could destroy the answer on its
    // way; let the client see it, then read off what it still sends, briefly.
    ::shutdown(c.fd, SHUT_WR);
    c.phase = Connection::Phase::Draining;
    c.deadline = Clock::now() + std::chrono::milliseconds(500);
    want(c, EPOLLIN);
    drain(c);
  }

  void drain(Connection &c) {
    char chunk[16384];
    for (;;) {
      const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, 0);
      if (n > 0 && (c.drained += static_cast<std::size_t>(n)) < (1u << 20)) continue;
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      close(c);
      return;
    }
  }

  void expire() {
    const auto now = Clock::now();
    std::vector<int> late;
    for (const auto &[fd, c] : connections_)
      if (c.phase != Connection::Phase::Answering && c.deadline <= now) late.push_back(fd);
    for (const int fd : late) {
      Connection &c = connections_.at(fd);
      if (c.phase == Connection::Phase::Reading && c.reader.started() && !c.refused)
        respond(c, HttpResponse::Text(408, "request not received in time\n"), true);
      else if (c.phase == Connection::Phase::Reading && c.refused)
        respond(c, HttpResponse::Text(503, "the service is busy; try again in a moment\n"), true);
      else
        close(c);
    }
  }

  // Calls deliver(connection, bytes) for each answer made since the last call whose
  // connection is still there.
  template <typename Deliver> void takeAnswers(Deliver deliver) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(server_.doneFd_, &count, sizeof count);
    std::deque<Done> done;
    {
      std::lock_guard lock(server_.mutex_);
      done.swap(server_.done_);
    }
    for (Done &answer : done) {
      auto it = connections_.find(answer.fd);
      if (it != connections_.end() && it->second.id == answer.id)
        deliver(it->second, std::move(answer.bytes));
    }
  }

  void collectAnswers() {
    takeAnswers([this](Connection &c, std::string bytes) { startWriting(c, std::move(bytes)); });
  }

  // Stops accepting, drops the connections still arriving and waits (briefly) for the answers
  // being made, sending each at once if its client takes it.
  void finish() {
    std::vector<int> idle;
    std::size_t answering = 0;
    for (const auto &[fd, c] : connections_) {
      if (c.phase == Connection::Phase::Answering) ++answering;
      else idle.push_back(fd);
    }
    for (const int fd : idle) close(connections_.at(fd));
    {
      std::lock_guard lock(server_.mutex_);
      for (const Job &job : server_.jobs_) {
        if (auto it = connections_.find(job.fd); it != connections_.end()) {
          close(it->second);
          --answering;
        }
      }
      server_.jobs_.clear();
      server_.stopping_ = true;
    }
    server_.ready_.notify_all();
    const auto until = Clock::now() + std::chrono::milliseconds(1500);
    while (answering > 0 && Clock::now() < until) {
      pollfd p{server_.doneFd_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      takeAnswers([&](Connection &c, std::string bytes) {
        transmit(c, bytes.data(), bytes.size());
        close(c);
        --answering;
      });
    }
  }

  HttpServer &server_;
  const HttpLimits &limits_;
  int stopFd_;
  int epoll_ = -1;
  bool stopping_ = false;
  std::uint64_t lastId_ = 0;
  std::size_t refused_ = 0;
  std::unordered_map<int, Connection> connections_;
  std::map<std::uint64_t, int> arriving_;  // connections still sending their request, oldest first
};

HttpServer::HttpServer(const std::string &address, int port, HttpLimits limits,
                       HandlerFactory factory, const TlsFiles &tls)
    : limits_(limits), factory_(std::move(factory)) {
  // Before binding: a bad certificate must not hold the port, even for a moment.
  if (tls.enabled()) tls_.reset(makeTlsContext(tls));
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
    if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, 512) == 0) {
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
  ::fcntl(listenFd_, F_SETFL, ::fcntl(listenFd_, F_GETFL) | O_NONBLOCK);
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  doneFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  spareFd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

HttpServer::~HttpServer() {
  ::close(listenFd_);
  ::close(wakeFd_);
  ::close(doneFd_);
  if (spareFd_ >= 0) ::close(spareFd_);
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
  {
    Loop loop(*this, stopFd);
    loop.serve();
  }
  for (std::thread &worker : workers_) worker.join();
  workers_.clear();
  std::lock_guard lock(mutex_);
  done_.clear();
}

void HttpServer::work() {
  std::unique_ptr<RequestHandler> handler;
  try {
    handler = factory_();
  } catch (...) {
    std::fprintf(stderr, "trawlix-searchd: an answering thread could not start\n");
  }
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    HttpResponse response;
    if (!handler) {
      response = HttpResponse::Text(503, "the service cannot answer\n");
    } else {
      try {
        response = handler->handle(job.request);
      } catch (...) {
        response = HttpResponse::Text(500, "internal error\n");
      }
    }
    std::string bytes = render(response, job.request.method != "HEAD");
    {
      std::lock_guard lock(mutex_);
      done_.push_back({job.fd, job.id, std::move(bytes)});
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(doneFd_, &one, sizeof one);
  }
}

}  // namespace trawlix::searchd
