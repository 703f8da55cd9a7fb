// Hostile HTTP clients against the real service: connections that say nothing, clients that
// drip a byte at a time, more connections than it takes, a stop signal while they hang on, a
// damaged index, and a flood of the key page. Searches must go on being answered throughout.

#include "hostile/Probe.h"
#include "searchd/SearchdFixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

namespace trawlix {
namespace {

using test::FixtureCorpus;
using test::SearchdProcess;

// Open connections to the service that hold still until closed.
class Idlers {
public:
  Idlers(int port, long count) {
    for (long i = 0; i < count; ++i) {
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(static_cast<std::uint16_t>(port));
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0)
        fds_.push_back(fd);
      else
        ::close(fd);
    }
  }
  ~Idlers() {
    for (const int fd : fds_) ::close(fd);
  }
  const std::vector<int> &fds() const { return fds_; }

private:
  std::vector<int> fds_;
};

// The probes' service over the fixture corpus, indexed once.
class HostileClients : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    corpus_ = new FixtureCorpus;
    ASSERT_EQ(corpus_->index().exitCode, 0);
  }
  static void TearDownTestSuite() { delete corpus_; }

  // A search (a Suggest lookup goes through the index as a search does) answered in full.
  static bool searchAnswered(int port) {
    const test::HttpAnswer answer = test::HttpGet(port, "/complete/search?qu=zeb");
    return answer.status == 200 && answer.body.find("zebra") != std::string::npos;
  }

  // Whether a search is answered within a while. Idlers give way to a new client only once they
  // have hung on a moment; until then a fresh client may be told that the service is busy.
  static bool searchAnsweredSoon(int port) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!searchAnswered(port)) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  static FixtureCorpus *corpus_;
};

FixtureCorpus *HostileClients::corpus_ = nullptr;

TEST_F(HostileClients, IdleConnectionsDoNotDelaySearches) {
  const long count = test::ProbeSize(64, 600);
  test::ServiceProbeReport report("idle connections", count);
  SearchdProcess service(corpus_->db());
  Idlers idle(service.port(), count);
  // Idlers that have hung on a moment give way to new clients; a burst of fresh ones may be
  // told that the service is busy. Once one search is answered, every one after it is.
  ASSERT_TRUE(searchAnsweredSoon(service.port()));
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(searchAnswered(service.port())) << i;
  report.peak(test::PeakMegabytes(service.process().processId()));
}

TEST_F(HostileClients, SlowDripClientsDoNotStopSearches) {
  const long count = test::ProbeSize(60, 200);
  const auto lasting = std::chrono::seconds(test::ProbeSize(3, 15));
  test::ServiceProbeReport report("slow-drip connections", count);
  SearchdProcess service(corpus_->db());
  Idlers drip(service.port(), count);
  std::atomic<bool> stop{false};
  std::thread dripper([&] {
    const std::string request = "GET /sets?q1=zebra HTTP/1.1\r\nHost: x\r\n\r\n";
    for (std::size_t at = 0; !stop; at = (at + 1) % request.size()) {
      for (const int fd : drip.fds()) ::send(fd, &request[at], 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  const auto until = std::chrono::steady_clock::now() + lasting;
  int answered = 0, asked = 0;
  while (std::chrono::steady_clock::now() < until) {
    ++asked;
    answered += searchAnswered(service.port()) ? 1 : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  stop = true;
  dripper.join();
  EXPECT_EQ(answered, asked);
  report.peak(test::PeakMegabytes(service.process().processId()));
}

TEST_F(HostileClients, PastItsConnectionsTheLongestWaitingGivesWayToANewClient) {
  const long count = test::ProbeSize(300, 900);  // more than the 256 it takes at once
  test::ServiceProbeReport report("connections past the limit", count);
  SearchdProcess service(corpus_->db());
  Idlers idle(service.port(), count);
  ASSERT_TRUE(searchAnsweredSoon(service.port()));
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(searchAnswered(service.port())) << i;
  // The first idler was let go (end of stream), not left hanging.
  char byte = 0;
  pollfd p{idle.fds().front(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 5000), 1);
  EXPECT_EQ(::recv(idle.fds().front(), &byte, 1, 0), 0);
  report.peak(test::PeakMegabytes(service.process().processId()));
}

TEST_F(HostileClients, AStopSignalEndsTheServiceAtOnceWhateverIdlesOnIt) {
  const long count = test::ProbeSize(68, 500);
  test::ServiceProbeReport report("stop with idle connections", count);
  SearchdProcess service(corpus_->db());
  Idlers idle(service.port(), count);
  ASSERT_TRUE(searchAnsweredSoon(service.port()));
  report.peak(test::PeakMegabytes(service.process().processId()));
  const auto began = std::chrono::steady_clock::now();
  service.process().terminate();
  ASSERT_TRUE(service.process().waitForFinished(10000));
  // It must stop within two seconds; the bound leaves room for a loaded machine.
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(3));
  EXPECT_EQ(service.process().exitCode(), 0);
}

TEST_F(HostileClients, ADamagedIndexIsAnsweredWithoutTheServiceEnding) {
  test::ServiceProbeReport report("damaged index", 1);
  FixtureCorpus corpus;
  ASSERT_EQ(corpus.index().exitCode, 0);
  for (const auto &entry : std::filesystem::directory_iterator(corpus.db()))
    if (entry.path().extension() == ".glass")
      test::writeBytes(entry.path().string(), std::string(8192, '\x5a'));
  SearchdProcess service(corpus.db());
  const test::HttpAnswer search = test::HttpGet(service.port(), "/complete/search?qu=zeb");
  EXPECT_EQ(search.status, 503);
  EXPECT_EQ(search.body, "the index cannot be opened\n");
  const std::string envelope =
      "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/"
      "soap/envelope/\"><SOAP-ENV:Body><x/></SOAP-ENV:Body></SOAP-ENV:Envelope>";
  EXPECT_EQ(test::HttpExchange(service.port(),
                               "POST /search/beta2 HTTP/1.1\r\nContent-Length: " +
                                   std::to_string(envelope.size()) + "\r\n\r\n" + envelope)
                .status,
            503);
  EXPECT_EQ(test::HttpGet(service.port(), "/pub/trawlix/Trawlix.htm").status, 200);
  EXPECT_EQ(service.process().state(), QProcess::Running);
  report.peak(test::PeakMegabytes(service.process().processId()));
}

TEST_F(HostileClients, AFloodOfTheKeyPageNeitherIssuesKeysNorSlowsSearches) {
  const long count = test::ProbeSize(300, 5000);
  test::ServiceProbeReport report("key page flood", count);
  const std::string keyFile = corpus_->folder() + "/../flood-keys";
  test::writeBytes(keyFile, "good-key\n");
  SearchdProcess service(corpus_->db(), {"--keys", keyFile});
  std::thread flood([&] {
    for (long i = 0; i < count; ++i) test::HttpGet(service.port(), "/accounts/NewAccount");
  });
  const std::string body = "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://"
                           "schemas.xmlsoap.org/soap/envelope/\" xmlns:ns1=\"urn:GoogleSearch\">"
                           "<SOAP-ENV:Body><ns1:doSpellingSuggestion><key>good-key</key><phrase>"
                           "zebar</phrase></ns1:doSpellingSuggestion></SOAP-ENV:Body>"
                           "</SOAP-ENV:Envelope>";
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ(test::HttpExchange(service.port(),
                                 "POST /search/beta2 HTTP/1.1\r\nContent-Length: " +
                                     std::to_string(body.size()) + "\r\n\r\n" + body)
                  .status,
              200);
  flood.join();
  EXPECT_EQ(test::readBytes(keyFile), "good-key\n");
  report.peak(test::PeakMegabytes(service.process().processId()));
}

}  // namespace
}  // namespace trawlix
