/*
 * Runs a loopback TCP listener that acts as a badly behaved search service for tests. The
 * constructor binds to a port the kernel picks and starts an acceptor thread. For each connection,
 * the acceptor starts a thread that first drains the HTTP request through the service's own
 * reader, then hands the socket to the script. All threads share one heap State through a raw
 * pointer. The destructor sets stop, joins the acceptor, shuts every socket down so blocked
 * scripts return, joins the connection threads and then closes the sockets. The free functions
 * build SOAP answers whose size and declared element count the caller picks.
 */
#include "hostile/HostileSoapPeer.h"

#include "searchd/Http.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <vector>

namespace trawlix::test {

// Shared by the owner, the acceptor and every connection thread; the acceptor appends to
// connections and threads under mutex.
struct HostileSoapPeer::State {
  Script script;
  int listener = -1;
  int port = 0;
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::vector<int> connections;
  std::vector<std::thread> threads;
  std::thread acceptor;
};

namespace {

// Reads the request, head and body, with the local search service's own reader; whether it
// could be read or not, the script answers.
void readRequest(int fd, const std::atomic<bool> &stop) {
  searchd::RequestReader reader({64u * 1024u, 16u * 1024u * 1024u, {}, 0});
  char buffer[4096];
  while (!stop && reader.reading()) {
    pollfd p{fd, POLLIN, 0};
    // The 100 ms poll timeout lets stop be rechecked even when the client sends nothing.
    if (::poll(&p, 1, 100) <= 0) continue;
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    // End of stream or an error ends reading, and the script still runs afterwards.
    if (got <= 0) return;
    reader.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
  }
}

}  // namespace

HostileSoapPeer::HostileSoapPeer(Script script) : state_(std::make_unique<State>()) {
  state_->script = std::move(script);
  state_->listener = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed sin_port asks the kernel for a free port, which getsockname reads back below.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (state_->listener < 0 ||
      ::bind(state_->listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      ::listen(state_->listener, 64) != 0 ||
      ::getsockname(state_->listener, reinterpret_cast<sockaddr *>(&address), &size) != 0)
    throw std::runtime_error("cannot listen on loopback");
  state_->port = ntohs(address.sin_port);
  // The raw pointer stays valid because the destructor joins every thread before state_ is freed.
  State *s = state_.get();
  s->acceptor = std::thread([s] {
    while (!s->stop) {
      pollfd p{s->listener, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept(s->listener, nullptr, nullptr);
      if (fd < 0) continue;
      std::lock_guard lock(s->mutex);
      s->connections.push_back(fd);
      s->threads.emplace_back([s, fd] {
        readRequest(fd, s->stop);
        // Only shutdown here; the fd stays open until the destructor, so its number cannot be
        // reused while the destructor still shuts it down.
        if (!s->stop) s->script(fd, s->stop);
        ::shutdown(fd, SHUT_RDWR);
      });
    }
  });
}

HostileSoapPeer::~HostileSoapPeer() {
  state_->stop = true;
  // Joined first, so connections and threads stop growing before they are walked without racing
  // the acceptor.
  state_->acceptor.join();
  {
    std::lock_guard lock(state_->mutex);
    // Shutdown wakes threads blocked in recv or send, so a script that drips bytes forever still
    // returns.
    for (const int fd : state_->connections) ::shutdown(fd, SHUT_RDWR);
  }
  for (std::thread &t : state_->threads) t.join();
  for (const int fd : state_->connections) ::close(fd);
  ::close(state_->listener);
}

std::string HostileSoapPeer::endpoint() const {
  return "http://127.0.0.1:" + std::to_string(state_->port) + "/search/beta2";
}

bool HostileSoapPeer::sendAll(int fd, const std::string &data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    // MSG_NOSIGNAL turns a vanished peer into an error return instead of SIGPIPE.
    const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

std::string HostileSoapPeer::head(long long length, const std::string &extra) {
  std::string text = "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\n";
  // A length of 5 adds "Content-Length: 5"; when the length is negative, only the closing
  // connection marks the end of the body.
  if (length >= 0) text += "Content-Length: " + std::to_string(length) + "\r\n";
  return text + extra + "Connection: close\r\n\r\n";
}

std::string SearchAnswer(const std::string &inner) {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/"
 xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/"
 xmlns:xsi="http://www.w3.org/1999/XMLSchema-instance"
 xmlns:xsd="http://www.w3.org/1999/XMLSchema" xmlns:ns1="urn:GoogleSearch">
<SOAP-ENV:Body><ns1:doGoogleSearchResponse><return xsi:type="ns1:GoogleSearchResult">)" +
         inner + "</return></ns1:doGoogleSearchResponse></SOAP-ENV:Body></SOAP-ENV:Envelope>";
}

std::string ResultElements(int count, std::size_t titleBytes, long long declared) {
  // The declared count may differ from the items written; for example, count 10 with declared 1000
  // gives "[1000]" around ten items.
  std::string text = R"(<resultElements xsi:type="SOAP-ENC:Array" SOAP-ENC:arrayType="ns1:ResultElement[)" +
                     std::to_string(declared < 0 ? count : declared) + "]\">";
  const std::string title(titleBytes, 't');
  for (int i = 0; i < count; ++i)
    text += R"(<item xsi:type="ns1:ResultElement"><URL xsi:type="xsd:string">http://a.test/</URL><title xsi:type="xsd:string">)" +
            title + "</title></item>";
  return text + "</resultElements>";
}

std::string FatResultElements(int count, std::size_t fieldBytes) {
  std::string text = R"(<resultElements xsi:type="SOAP-ENC:Array" SOAP-ENC:arrayType="ns1:ResultElement[)" +
                     std::to_string(count) + "]\">";
  const std::string filler(fieldBytes, 'f');
  const auto field = [](const char *name, const std::string &value) {
    return std::string("<") + name + " xsi:type=\"xsd:string\">" + value + "</" + name + ">";
  };
  const std::string url = "http://a.test/" + filler.substr(0, fieldBytes - 14);
  for (int i = 0; i < count; ++i)
    text += R"(<item xsi:type="ns1:ResultElement">)" + field("URL", url) +
            field("title", filler) + field("snippet", filler) + field("summary", filler) +
            field("hostName", filler) + field("directoryTitle", filler) +
            field("cachedSize", filler) + "</item>";
  return text + "</resultElements>";
}

}  // namespace trawlix::test
