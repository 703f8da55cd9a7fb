// The real trawlix-searchd over TLS: the program's own SOAP port searches it through a throw-away
// certificate authority, refuses certificates that are not good for the host, and clients that
// speak plain HTTP, old TLS or nothing at all get nowhere while others are answered.

#include "hostile/Probe.h"
#include "search/GoogleSearchPort.h"
#include "searchd/SearchdFixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <vector>

namespace trawlix {
namespace {

using test::FixtureCorpus;
using test::RunSearchd;
using test::SearchdProcess;

constexpr const char *kRefused = "The secure connection to the search service was refused: its "
                                 "certificate is not trusted or does not name the host.";

// A throw-away certificate authority and the server certificates it signs, made with OpenSSL's
// C API in a temporary folder: "ip" names 127.0.0.1, "other" names another host, "expired"
// names 127.0.0.1 but ran out yesterday. Each NAME.pem has its NAME.key (owner-only).
class ThrowAwayPki {
public:
  ThrowAwayPki() {
    caKey_ = EVP_EC_gen("P-256");
    ca_ = certificate(caKey_, "Throw-away CA", "", nullptr, nullptr, -3600, 86400);
    ok_ = ca_ != nullptr && writeCertificate("ca.pem", ca_);
    issue("ip", "IP:127.0.0.1", -3600, 86400);
    issue("other", "DNS:other.test", -3600, 86400);
    issue("expired", "IP:127.0.0.1", -2 * 86400, -86400);
  }
  ~ThrowAwayPki() {
    X509_free(ca_);
    EVP_PKEY_free(caKey_);
  }
  ThrowAwayPki(const ThrowAwayPki &) = delete;
  ThrowAwayPki &operator=(const ThrowAwayPki &) = delete;

  bool ok() const { return ok_; }
  std::string file(const std::string &name) const {
    return dir_.path().toStdString() + "/" + name;
  }

private:
  // Valid from `from` to `to` seconds from now; self-signed (a CA) without an issuer.
  X509 *certificate(EVP_PKEY *key, const std::string &name, const std::string &altName,
                    X509 *issuer, EVP_PKEY *issuerKey, long from, long to) {
    X509 *cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), ++serial_);
    X509_gmtime_adj(X509_getm_notBefore(cert), from);
    X509_gmtime_adj(X509_getm_notAfter(cert), to);
    X509_set_pubkey(cert, key);
    X509_NAME *subject = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>(name.c_str()), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : subject);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer ? issuer : cert, cert, nullptr, nullptr, 0);
    std::vector<std::pair<int, std::string>> extensions;
    if (issuer == nullptr) {
      extensions = {{NID_basic_constraints, "critical,CA:TRUE"},
                    {NID_key_usage, "critical,keyCertSign,cRLSign"}};
    } else {
      extensions = {{NID_basic_constraints, "CA:FALSE"},
                    {NID_ext_key_usage, "serverAuth"},
                    {NID_subject_alt_name, altName}};
    }
    bool good = true;
    for (const auto &[nid, value] : extensions) {
      X509_EXTENSION *extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
      good = good && extension != nullptr && X509_add_ext(cert, extension, -1) == 1;
      X509_EXTENSION_free(extension);
    }
    if (!good || X509_sign(cert, issuer ? issuerKey : key, EVP_sha256()) == 0) {
      X509_free(cert);
      return nullptr;
    }
    return cert;
  }

  void issue(const std::string &name, const std::string &altName, long from, long to) {
    EVP_PKEY *key = EVP_EC_gen("P-256");
    X509 *cert = certificate(key, name, altName, ca_, caKey_, from, to);
    ok_ = ok_ && cert != nullptr && writeCertificate(name + ".pem", cert) &&
          writeKey(name + ".key", key);
    X509_free(cert);
    EVP_PKEY_free(key);
  }

  bool writeCertificate(const std::string &name, X509 *cert) const {
    FILE *out = std::fopen(file(name).c_str(), "w");
    const bool written = out != nullptr && PEM_write_X509(out, cert) == 1;
    return out != nullptr && std::fclose(out) == 0 && written;
  }

  bool writeKey(const std::string &name, EVP_PKEY *key) const {
    const int fd = ::open(file(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FILE *out = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
    const bool written =
        out != nullptr &&
        PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr) == 1;
    return out != nullptr && std::fclose(out) == 0 && written;
  }

  QTemporaryDir dir_;
  EVP_PKEY *caKey_ = nullptr;
  X509 *ca_ = nullptr;
  long serial_ = 0;
  bool ok_ = false;
};

// A search through the program's SOAP port; "results: N" or the failure's message. With
// trustCa, the throw-away authority stands in for the system's store (OpenSSL's
// SSL_CERT_FILE), else the system's own store is used, which has never heard of it.
std::string searchAt(const std::string &endpoint, const ThrowAwayPki &pki, bool trustCa,
                     const std::string &query = "zebra") {
  if (trustCa) ::setenv("SSL_CERT_FILE", pki.file("ca.pem").c_str(), 1);
  std::string outcome;
  try {
    const auto port = MakeGoogleSearchPort(false, endpoint, nullptr);
    const auto result = port->doGoogleSearch("k", query, 0, 10, false, "", false, "", "", "");
    outcome = "results: " + std::to_string(result->resultElements.size());
  } catch (const SoapError &e) {
    outcome = e.what();
  }
  ::unsetenv("SSL_CERT_FILE");
  return outcome;
}

// One request over TLS at most `maxVersion`, the certificate not checked (what is checked here
// is the server's side); the whole answer, or "handshake failed".
std::string tlsExchange(int port, const std::string &request, int maxVersion = 0) {
  SSL_CTX *context = SSL_CTX_new(TLS_client_method());
  // Lets this client offer the old versions at all; whether they are taken is the server's call.
  SSL_CTX_set_security_level(context, 0);
  SSL_CTX_set_cipher_list(context, "ALL:@SECLEVEL=0");
  SSL_CTX_set_min_proto_version(context, 0);
  if (maxVersion != 0) SSL_CTX_set_max_proto_version(context, maxVersion);
  const int fd = test::ConnectToLoopback(port);
  timeval limit{15, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  SSL *ssl = SSL_new(context);
  SSL_set_fd(ssl, fd);
  std::string answer = "handshake failed";
  if (fd >= 0 && SSL_connect(ssl) == 1) {
    answer.clear();
    SSL_write(ssl, request.data(), static_cast<int>(request.size()));
    char buffer[16384];
    for (int n; (n = SSL_read(ssl, buffer, sizeof buffer)) > 0;)
      answer.append(buffer, static_cast<std::size_t>(n));
  }
  SSL_free(ssl);
  if (fd >= 0) ::close(fd);
  SSL_CTX_free(context);
  return answer;
}

std::string get(int port, const std::string &target) {
  return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nConnection: close\r\n\r\n";
}

// Waits until the service has closed at least `enough` of the connections in `open` (or `most`
// has passed), and takes the closed ones out of it.
void waitForClosing(std::vector<int> &open, std::size_t enough, std::chrono::seconds most) {
  const auto until = std::chrono::steady_clock::now() + most;
  std::size_t closed = 0;
  while (closed < enough && !open.empty() && std::chrono::steady_clock::now() < until) {
    std::vector<pollfd> waiting;
    for (const int fd : open) waiting.push_back({fd, POLLIN, 0});
    if (::poll(waiting.data(), waiting.size(), 1000) <= 0) continue;
    for (const pollfd &p : waiting) {
      if (p.revents == 0) continue;
      char buffer[512];
      ssize_t n;
      while ((n = ::recv(p.fd, buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
      }
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        open.erase(std::find(open.begin(), open.end(), p.fd));
        ++closed;
      }
    }
  }
}

// The fixture corpus, indexed once, and the throw-away certificates.
class ServiceTls : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    corpus_ = new FixtureCorpus;
    ASSERT_EQ(corpus_->index().exitCode, 0);
    pki_ = new ThrowAwayPki;
  }
  static void TearDownTestSuite() {
    delete pki_;
    delete corpus_;
  }
  void SetUp() override { ASSERT_TRUE(pki_->ok()) << "the test certificates could not be made"; }

  static std::vector<std::string> tlsArgs(const std::string &name) {
    return {"--tls-cert", pki_->file(name + ".pem"), "--tls-key", pki_->file(name + ".key")};
  }

  static FixtureCorpus *corpus_;
  static ThrowAwayPki *pki_;
};

FixtureCorpus *ServiceTls::corpus_ = nullptr;
ThrowAwayPki *ServiceTls::pki_ = nullptr;

TEST_F(ServiceTls, TheProgramSearchesOverTlsWithATrustedCertificateForTheHost) {
  // Each search is a connection of its own, so each pays for a handshake.
  const long count = test::ProbeSize(3, 500);
  test::ServiceProbeReport report("TLS: searches, verified", count);
  SearchdProcess service(corpus_->db(), tlsArgs("ip"));
  const std::string base = "https://127.0.0.1:" + std::to_string(service.port());
  EXPECT_EQ(service.baseUrl(), base);
  for (long i = 0; i < count; ++i)
    ASSERT_EQ(searchAt(service.endpoint(), *pki_, true), "results: 2") << "search " << i;
  report.peak(test::PeakMegabytes(service.process().processId()));
  EXPECT_NE(searchAt(service.endpoint(), *pki_, false).find(kRefused), std::string::npos)
      << "the system's store does not know the throw-away authority";
  // The description it gives out sends clients to its https address.
  const std::string wsdl = tlsExchange(service.port(), get(service.port(), "/GoogleSearch.wsdl"));
  EXPECT_EQ(wsdl.rfind("HTTP/1.1 200", 0), 0u) << wsdl.substr(0, 200);
  EXPECT_NE(wsdl.find("location=\"" + base + "/search/beta2\""), std::string::npos);
  EXPECT_EQ(wsdl.find("http://127.0.0.1"), std::string::npos);
}

TEST_F(ServiceTls, CertificatesThatAreNotGoodForTheHostAreRefused) {
  test::ServiceProbeReport report("TLS: other host, expired", 2);
  for (const char *name : {"other", "expired"}) {
    SearchdProcess service(corpus_->db(), tlsArgs(name));
    EXPECT_NE(searchAt(service.endpoint(), *pki_, true).find(kRefused), std::string::npos)
        << name;
    report.peak(test::PeakMegabytes(service.process().processId()));
  }
}

TEST_F(ServiceTls, PlainHttpAndOldTlsGetNothing) {
  test::ServiceProbeReport report("TLS: plain HTTP, TLS 1.1", 2);
  SearchdProcess service(corpus_->db(), tlsArgs("ip"));
  const int port = service.port();
  const test::HttpAnswer plain = test::HttpGet(port, "/complete/search?qu=zeb");
  EXPECT_EQ(plain.status, 400);
  EXPECT_EQ(plain.body, "this service answers over https only\n");
  const std::string http = "http://127.0.0.1:" + std::to_string(port) + "/search/beta2";
  EXPECT_EQ(searchAt(http, *pki_, true).rfind("results:", 0), std::string::npos);

  EXPECT_EQ(tlsExchange(port, get(port, "/index-status"), TLS1_1_VERSION), "handshake failed");
  EXPECT_EQ(tlsExchange(port, get(port, "/index-status"), TLS1_2_VERSION).rfind("HTTP/1.1 200", 0),
            0u);
  // None of it has hurt the service.
  EXPECT_EQ(searchAt(service.endpoint(), *pki_, true), "results: 2");
  report.peak(test::PeakMegabytes(service.process().processId()));
}

// Connections that never finish the handshake (nothing sent, or half a hello) are idle clients
// as over plain HTTP: past the connection limit the oldest give way, the rest are closed at the
// request's deadline, and searches are answered meanwhile.
TEST_F(ServiceTls, HandshakesThatNeverFinishBlockNoOne) {
  const long count = test::ProbeSize(300, 900);  // more than the 256 it takes at once
  test::ServiceProbeReport report("TLS: unfinished handshakes", count);
  SearchdProcess service(corpus_->db(), tlsArgs("ip"));
  std::vector<int> silent;
  for (long i = 0; i < count; ++i)
    if (const int fd = test::ConnectToLoopback(service.port()); fd >= 0) silent.push_back(fd);
  std::vector<int> halfHello;
  for (int i = 0; i < 4; ++i) {
    const int fd = test::ConnectToLoopback(service.port());
    ASSERT_GE(fd, 0);
    ::send(fd, "\x16\x03\x01\x02\x00\x01", 6, MSG_NOSIGNAL);
    halfHello.push_back(fd);
  }
  ASSERT_EQ(silent.size(), static_cast<std::size_t>(count));
  std::vector<int> all = silent;
  all.insert(all.end(), halfHello.begin(), halfHello.end());
  std::vector<int> open = all;
  // Those past the limit are let go first; once they are, the connections it holds are no
  // longer new, and a newcomer takes the place of the oldest.
  waitForClosing(open, 1, std::chrono::seconds(10));
  EXPECT_LT(open.size(), all.size());
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(searchAt(service.endpoint(), *pki_, true), "results: 2") << "search " << i;
  // The rest go at the request's deadline (10 s from connecting).
  waitForClosing(open, open.size(), std::chrono::seconds(25));
  EXPECT_EQ(open.size(), 0u) << "connections still held after the request's time";
  report.peak(test::PeakMegabytes(service.process().processId()));
  for (const int fd : all) ::close(fd);
}

TEST_F(ServiceTls, ABadCertificateOrKeyStopsTheStart) {
  const std::string cert = pki_->file("ip.pem");
  const std::string key = pki_->file("ip.key");
  const std::string shared = pki_->file("shared.key");
  std::filesystem::copy_file(key, shared, std::filesystem::copy_options::overwrite_existing);
  ::chmod(shared.c_str(), 0640);
  const std::string missing = pki_->file("missing.pem");
  struct Case {
    std::vector<std::string> tls;
    int exitCode;
    std::string message;
  };
  const Case cases[] = {
      {{"--tls-cert", cert}, 2,
       "trawlix-searchd: --tls-cert and --tls-key go together: give both or neither\n"},
      {{"--tls-key", key}, 2,
       "trawlix-searchd: --tls-cert and --tls-key go together: give both or neither\n"},
      {{"--tls-cert", cert, "--tls-key", shared}, 1,
       "trawlix-searchd: the TLS key " + shared +
           " must be a file of this user's that no one else may read (chmod 600 " + shared +
           ")\n"},
      {{"--tls-cert", cert, "--tls-key", pki_->file("other.key")}, 1,
       "trawlix-searchd: the TLS key " + pki_->file("other.key") +
           " does not belong to the certificate " + cert + "\n"},
      {{"--tls-cert", missing, "--tls-key", key}, 1,
       "trawlix-searchd: cannot read the TLS certificate " + missing +
           ": No such file or directory\n"},
      {{"--tls-cert", key, "--tls-key", key}, 1,
       "trawlix-searchd: the TLS certificate " + key + " cannot be used: no certificate in it\n"},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args{"serve", "--db", corpus_->db(), "--listen", "127.0.0.1:0"};
    args.insert(args.end(), c.tls.begin(), c.tls.end());
    const test::CommandResult result = RunSearchd(args);
    EXPECT_EQ(result.exitCode, c.exitCode) << c.message;
    EXPECT_EQ(result.out, "") << c.message;
    EXPECT_EQ(result.err, c.message);
  }
}

}  // namespace
}  // namespace trawlix
