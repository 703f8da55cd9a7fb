/*
 * Checks that the search client accepts a TLS endpoint only when its certificate is both trusted
 * and issued for the host. ThrowAwayCa runs the openssl tool to make a one-day authority and two
 * server certificates it signs. LoopbackTlsServer presents one of them on a free loopback port and
 * answers each connection on its own thread. The test starts one server per case and points
 * OpenSSL's SSL_CERT_FILE at the authority only for the trusted cases.
 */
#include "hostile/HostileSoapPeer.h"
#include "search/GoogleSearchPort.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace trawlix {
namespace {

// A throw-away certificate authority and two server certificates it signs, made with the
// openssl tool in a temporary folder: one naming 127.0.0.1, one naming another host.
class ThrowAwayCa {
public:
  ThrowAwayCa() {
    const std::string d = dir.path().toStdString();
    std::ofstream(d + "/ip.ext") << "subjectAltName=IP:127.0.0.1,DNS:127.0.0.1\n";
    std::ofstream(d + "/other.ext") << "subjectAltName=DNS:other.test\n";
    const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    // The authority has to exist before sign() runs, so the && chain makes it first and stops at
    // the first failing command, which leaves ok false.
    ok = run("openssl req -x509" + key + " -keyout " + d + "/ca.key -out " + d +
             "/ca.pem -days 1 -subj /CN=ThrowAwayCA") &&
         sign("ip", "127.0.0.1") && sign("other", "other.test");
  }
  std::string file(const std::string &name) const {
    return dir.path().toStdString() + "/" + name;
  }
  bool ok = false;

private:
  // The tool's output is thrown away; only the exit status, zero for success, counts.
  static bool run(const std::string &command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  }
  // Two steps for each certificate: a fresh P-256 key with a signing request whose CN is the host,
  // then the authority's signature with that name's extension file, where -CAcreateserial lets the
  // first signing create the serial file.
  bool sign(const std::string &name, const std::string &host) {
    const std::string d = dir.path().toStdString();
    return run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + d +
               "/" + name + ".key -out " + d + "/" + name + ".csr -subj /CN=" + host) &&
           run("openssl x509 -req -in " + d + "/" + name + ".csr -CA " + d + "/ca.pem -CAkey " + d +
               "/ca.key -CAcreateserial -days 1 -out " + d + "/" + name + ".pem -extfile " + d +
               "/" + name + ".ext");
  }
  QTemporaryDir dir;
};

// Serves one search answer over TLS on 127.0.0.1 to every connection, with the given
// certificate.
class LoopbackTlsServer {
public:
  // The chain and key are loaded without checking the result; binding to port 0 on loopback lets
  // the kernel pick a free port, which getsockname then reads back.
  LoopbackTlsServer(const std::string &cert, const std::string &key) {
    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate_chain_file(ctx_, cert.c_str());
    SSL_CTX_use_PrivateKey_file(ctx_, key.c_str(), SSL_FILETYPE_PEM);
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(listener_, 8);
    ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &size);
    port_ = ntohs(address.sin_port);
    // The thread starts last, once the socket is listening and port_ is known.
    thread_ = std::thread([this] { serve(); });
  }
  // serve() sees stop_ within one 50 ms poll; the listener is closed only after the join, so the
  // thread never polls a closed descriptor.
  ~LoopbackTlsServer() {
    stop_ = true;
    thread_.join();
    ::close(listener_);
    SSL_CTX_free(ctx_);
  }
  std::string endpoint() const {
    return "https://127.0.0.1:" + std::to_string(port_) + "/search/beta2";
  }

private:
  void serve() {
    while (!stop_) {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      // A five-second receive limit keeps a stalled client from holding the only serving thread in
      // SSL_accept or SSL_read for good.
      timeval limit{5, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      SSL *ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) == 1) {
        std::string request;
        char buffer[4096];
        // Reads until the envelope's closing tag has arrived or a read fails; nothing else in the
        // request is looked at.
        for (int n; request.find("</SOAP-ENV:Envelope>") == std::string::npos &&
                    (n = SSL_read(ssl, buffer, sizeof buffer)) > 0;)
          request.append(buffer, static_cast<std::size_t>(n));
        // Every request gets the same answer; the first case expects the client to count one
        // result element in it.
        const std::string body = test::SearchAnswer(test::ResultElements(1, 5));
        const std::string answer =
            test::HostileSoapPeer::head(static_cast<long long>(body.size())) + body;
        SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
        SSL_shutdown(ssl);
      }
      SSL_free(ssl);
      ::close(fd);
    }
  }
  SSL_CTX *ctx_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Runs one search and gives either the result count or the SoapError's message, so every outcome
// can be compared as text.
std::string searchAt(const std::string &endpoint) {
  try {
    const auto port = MakeGoogleSearchPort(false, endpoint, nullptr);
    const auto result = port->doGoogleSearch("k", "q", 0, 10, false, "", false, "", "", "");
    return "results: " + std::to_string(result->resultElements.size());
  } catch (const SoapError &e) {
    return e.what();
  }
}

// The client trusts what the system trusts; OpenSSL's SSL_CERT_FILE stands in for the system's
// store here, so the throw-away authority is trusted only where a case says so.
TEST(TlsEndpoint, OnlyAVerifiedCertificateForTheHostIsAccepted) {
  ThrowAwayCa ca;
  ASSERT_TRUE(ca.ok) << "the openssl tool could not make the test certificates";
  struct Case {
    const char *name;
    std::string cert;
    bool trustCa;
    const char *expect;
  };
  // Both refusal cases match the same phrase, so the client's message for an untrusted certificate
  // and for one that names another host must both contain it.
  const Case cases[] = {
      {"trusted, names the host", "ip", true, "results: 1"},
      {"not trusted", "ip", false, "certificate is not trusted"},
      {"trusted, names another host", "other", true, "certificate is not trusted"},
  };
  for (const Case &c : cases) {
    // A fresh server for each case, destroyed at the end of the loop body, so each case meets only
    // its own certificate.
    LoopbackTlsServer server(ca.file(c.cert + ".pem"), ca.file(c.cert + ".key"));
    // Set just around the search and cleared right after it, so a trusting case does not carry
    // trust into the next one.
    if (c.trustCa) ::setenv("SSL_CERT_FILE", ca.file("ca.pem").c_str(), 1);
    const std::string outcome = searchAt(server.endpoint());
    ::unsetenv("SSL_CERT_FILE");
    EXPECT_NE(outcome.find(c.expect), std::string::npos) << c.name << ": " << outcome;
  }
}

}  // namespace
}  // namespace trawlix
