// replay: the floor of the search benchmark. Sends, for every request of a search, the bytes our
// SOAP client sends (same headers, same envelope, byte for byte) over a fresh TCP connection, and
// reads each answer to the end without parsing it. Whatever our client costs above this is
// encoding, decoding and bookkeeping.
//
//   replay --endpoint http://HOST:PORT/PATH [--results N] [--key-file FILE] PHRASE
//   replay --print-request START ...   writes the request for START to stdout and exits

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// Each part is kept as text so that host and port can go straight to getaddrinfo.
struct Endpoint {
  std::string host;
  std::string port;
  std::string path;
};

bool parseEndpoint(const std::string &url, Endpoint &out) {
  const std::string scheme = "http://";
  if (url.compare(0, scheme.size(), scheme) != 0) return false;
  const std::string rest = url.substr(scheme.size());
  const auto slash = rest.find('/');
  const std::string authority = rest.substr(0, slash);
  out.path = slash == std::string::npos ? "/" : rest.substr(slash);
  // The last colon splits host from port, and without a colon the port is 80.
  const auto colon = authority.rfind(':');
  out.host = authority.substr(0, colon);
  out.port = colon == std::string::npos ? "80" : authority.substr(colon + 1);
  return !out.host.empty();
}

// Element content escaped as the SOAP client escapes it: quotes stay as they are.
std::string escape(const std::string &text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    default: out += c;
    }
  }
  return out;
}

std::string stringElement(const char *name, const std::string &value) {
  // An empty value becomes a self-closing element, as for restrict, lr, ie and oe.
  if (value.empty()) return std::string("<") + name + " xsi:type=\"xsd:string\"/>";
  return std::string("<") + name + " xsi:type=\"xsd:string\">" + escape(value) + "</" + name + ">";
}

// The doGoogleSearch request of the search driver: ten results from start, filter on, safe
// search off, the other texts empty.
std::string request(const Endpoint &endpoint, const std::string &key, const std::string &q,
                    int start) {
  // The body is built first so that Content-Length counts its bytes, including the trailing CRLF.
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\" "
      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
      "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:ns1=\"urn:GoogleSearch\">"
      "<SOAP-ENV:Body SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
      "<ns1:doGoogleSearch>" +
      stringElement("key", key) + stringElement("q", q) + "<start xsi:type=\"xsd:int\">" +
      std::to_string(start) +
      "</start><maxResults xsi:type=\"xsd:int\">10</maxResults>"
      "<filter xsi:type=\"xsd:boolean\">true</filter>" +
      stringElement("restrict", "") + "<safeSearch xsi:type=\"xsd:boolean\">false</safeSearch>" +
      stringElement("lr", "") + stringElement("ie", "") + stringElement("oe", "") +
      "</ns1:doGoogleSearch></SOAP-ENV:Body></SOAP-ENV:Envelope>\r\n";
  // Connection: close makes the server end the stream, which is how exchange knows the answer is
  // complete.
  return "POST " + endpoint.path + " HTTP/1.1\r\nHost: " + endpoint.host + ":" + endpoint.port +
         "\r\nUser-Agent: gSOAP/2.8\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) +
         "\r\nConnection: close\r\nSOAPAction: \"urn:GoogleSearchAction\"\r\n\r\n" + body;
}

// One exchange on a fresh connection; the answer's size, or -1.
long exchange(const addrinfo &address, const std::string &bytes, bool &ok) {
  const int fd = ::socket(address.ai_family, address.ai_socktype, address.ai_protocol);
  if (fd < 0) return -1;
  // Turns off Nagle delays for the request; a failure here is ignored.
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    ::close(fd);
    return -1;
  }
  // Loops until every byte is sent. MSG_NOSIGNAL makes a closed peer give an error instead of
  // SIGPIPE.
  for (std::size_t at = 0; at < bytes.size();) {
    const ssize_t sent = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (sent <= 0) {
      ::close(fd);
      return -1;
    }
    at += static_cast<std::size_t>(sent);
  }
  long total = 0;
  char buffer[65536];
  // Collects the first 12 bytes across recv calls: if the first read gives 5 bytes, the next one
  // copies the remaining 7.
  char head[12] = {};
  for (;;) {
    const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0) {
      ::close(fd);
      return -1;
    }
    // A zero read means the server closed the connection, which ends the answer.
    if (got == 0) break;
    if (total < 12) std::memcpy(head + total, buffer, static_cast<std::size_t>(std::min<long>(12 - total, got)));
    total += got;
  }
  ::close(fd);
  // ok is set only on this path, so on a -1 return it keeps the caller's value. An answer shorter
  // than 12 bytes leaves zeros in head and fails the check.
  ok = std::strncmp(head, "HTTP/1.1 200", 12) == 0 || std::strncmp(head, "HTTP/1.0 200", 12) == 0;
  return total;
}

int usage() {
  std::fprintf(stderr, "usage: replay --endpoint URL [--results N] [--key-file FILE] "
                       "[--print-request START] PHRASE\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  std::string url;
  std::string key = "loopback-key";
  std::string phrase;
  // The default of 500 results makes 50 requests.
  int results = 500;
  int printStart = -1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--endpoint" && i + 1 < argc) {
      url = argv[++i];
    } else if (arg == "--results" && i + 1 < argc) {
      results = std::atoi(argv[++i]);
    } else if (arg == "--key-file" && i + 1 < argc) {
      std::ifstream in(argv[++i], std::ios::binary);
      std::getline(in, key);
      while (!key.empty() && (key.back() == '\r' || key.back() == '\n' || key.back() == ' '))
        key.pop_back();
    } else if (arg == "--print-request" && i + 1 < argc) {
      printStart = std::atoi(argv[++i]);
    } else if (!arg.empty() && arg[0] != '-' && phrase.empty()) {
      phrase = arg;
    } else {
      return usage();
    }
  }
  Endpoint endpoint;
  // The endpoint is checked even for --print-request, since the Host header needs it.
  if (!parseEndpoint(url, endpoint) || results < 10) return usage();
  // Print mode writes the request for that start and opens no connection.
  if (printStart >= 0) {
    const std::string bytes = request(endpoint, key, phrase, printStart);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    return 0;
  }

  addrinfo hints{};
  // Either IPv4 or IPv6 is allowed, but only the first address returned is used for every request.
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo *found = nullptr;
  if (::getaddrinfo(endpoint.host.c_str(), endpoint.port.c_str(), &hints, &found) != 0 || !found) {
    std::fprintf(stderr, "replay: cannot resolve %s\n", endpoint.host.c_str());
    return 1;
  }
  long bytes = 0;
  // Any remainder below ten is dropped: 505 results give 50 requests with starts 0, 10, ..., 490.
  const int blocks = results / 10;
  for (int b = 0; b < blocks; ++b) {
    bool ok = false;
    const long got = exchange(*found, request(endpoint, key, phrase, 10 * b), ok);
    // The first request that fails to connect, send or get a 200 status ends the run with status
    // 1.
    if (got < 0 || !ok) {
      std::fprintf(stderr, "replay: request %d failed\n", b);
      ::freeaddrinfo(found);
      return 1;
    }
    bytes += got;
  }
  ::freeaddrinfo(found);
  // The byte total includes the response headers as well as the bodies.
  std::printf("%d answers, %ld bytes\n", blocks, bytes);
  return 0;
}
