// Searching several shards as one: two served over TCP by xapian-tcpsrv and one local folder,
// ranked together as one index of the same documents ranks them, paged across shards, with the
// cached copy of a remote document, and a shard that dies (also while the service is connected
// to it) and comes back.

#include "searchd/SearchdFixture.h"
#include "support/ClosedPort.h"
#include "search/GoogleSearchPort.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

namespace trawlix {
namespace {

using test::FixtureCorpus;
using test::SearchdProcess;


// xapian-tcpsrv serving one index read-only on a loopback port; stopped when destroyed. It serves
// each connection from a child process of its own, so it runs in a process group of its own and
// stops as a machine that goes down does: with every connection it holds.
class TcpShard {
public:
  TcpShard(std::string db, int port) : db_(std::move(db)), port_(port) { start(); }
  ~TcpShard() { stop(); }
  void start() {
    process_.setChildProcessModifier([] {
      ::setsid();
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // a test that dies leaves no shard behind
    });
    process_.start(QStringLiteral("xapian-tcpsrv"),
                   {QStringLiteral("--interface"), QStringLiteral("127.0.0.1"),
                    QStringLiteral("--port"), QString::number(port_),
                    QString::fromStdString(db_)});
    ASSERT_TRUE(process_.waitForStarted(10000));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!connects() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    ::kill(-static_cast<pid_t>(process_.processId()), SIGKILL);
    process_.waitForFinished(5000);
  }
  std::string address() const { return "tcp://127.0.0.1:" + std::to_string(port_); }

private:
  bool connects() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
  }

  std::string db_;
  int port_;
  QProcess process_;
};

class Shards : public ::testing::Test {
protected:
  void SetUp() override {
    // Documents about otters spread over three shards, with different weights, and the same
    // documents in one index to compare with.
    // Every document as long as the others, each with one more "otter": no two rank equal.
    for (int i = 0; i < 12; ++i) {
      std::string text = i % 3 == 0 ? "numbat" : "wombat";
      for (int k = 0; k < 12; ++k) text += k <= i ? " otter" : " river";
      corpus_.write("s" + std::to_string(i % 3) + "/doc" + std::to_string(i) + ".txt", text);
    }
    for (int s = 0; s < 3; ++s) {
      const std::string folder = corpus_.path("s" + std::to_string(s));
      ASSERT_EQ(test::RunSearchd({"index", "--db", shardDb(s), folder}).exitCode, 0);
    }
    ASSERT_EQ(test::RunSearchd({"index", "--db", corpus_.db(), corpus_.folder()}).exitCode, 0);
  }
  std::string shardDb(int s) const { return corpus_.folder() + "/../shard" + std::to_string(s); }

  static std::vector<std::string> urls(const std::string &endpoint, const std::string &q,
                                       int start = 0) {
    const auto result = MakeGoogleSearchPort(false, endpoint, nullptr)
                            ->doGoogleSearch("k", q, start, 10, false, "", false, "", "", "");
    std::vector<std::string> out;
    for (const ResultElement &element : result->resultElements) out.push_back(element.URL);
    return out;
  }

  FixtureCorpus corpus_;
};

TEST_F(Shards, RemoteAndLocalShardsRankPageAndServeAsOneIndex) {
  TcpShard first(shardDb(0), test::ClosedLoopbackPort());
  TcpShard second(shardDb(1), test::ClosedLoopbackPort());
  SearchdProcess sharded(corpus_.db(),
                         {"--shard", first.address(), "--shard", second.address(), "--shard", shardDb(2)});
  SearchdProcess single(corpus_.db());
  for (const int start : {0, 10}) {
    SCOPED_TRACE(start);
    EXPECT_EQ(urls(sharded.endpoint(), "otter", start), urls(single.endpoint(), "otter", start));
  }
  EXPECT_EQ(urls(sharded.endpoint(), "otter").size(), 10u);
  EXPECT_EQ(urls(sharded.endpoint(), "otter", 10).size(), 2u);
  // The copy of a document that lives in a remote shard.
  auto port = MakeGoogleSearchPort(false, sharded.endpoint(), nullptr);
  const std::vector<unsigned char> copy = port->doGetCachedPage("k", corpus_.url("s0/doc3.txt"));
  EXPECT_EQ(std::string(copy.begin(), copy.end()), test::readBytes(corpus_.path("s0/doc3.txt")));
  // Suggest and Sets reach every shard.
  EXPECT_NE(test::HttpGet(sharded.port(), "/complete/search?qu=numb").body.find("numbat"),
            std::string::npos);
}

TEST_F(Shards, AShardThatDiesIsLeftOutAndTakenBackWhenItReturns) {
  const int port = test::ClosedLoopbackPort();
  auto remote = std::make_unique<TcpShard>(shardDb(0), port);
  SearchdProcess sharded(corpus_.db(), {"--shard", remote->address(), "--shard", shardDb(1)});
  EXPECT_EQ(urls(sharded.endpoint(), "otter").size(), 8u);
  remote.reset();  // killed mid-test
  EXPECT_EQ(urls(sharded.endpoint(), "otter").size(), 4u);  // the local shard still answers
  remote = std::make_unique<TcpShard>(shardDb(0), port);
  std::size_t found = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((found = urls(sharded.endpoint(), "otter").size()) != 8u &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(found, 8u);
}

// Every kind of request of a service that has been reading from two remote shards goes on when
// one of them dies with the connection open: the shard is left out, also when the service looks
// at it again (every 5 s), and taken back once it returns.
TEST_F(Shards, AShardThatDiesWhileConnectedIsLeftOutOfEveryRequestUntilItReturns) {
  // A word only the local shard holds, and a document of the second remote shard whose file is
  // gone, so that its cached copy is read from that shard.
  corpus_.write("s2/platypus.txt", "platypus burrow");
  ASSERT_EQ(test::RunSearchd({"index", "--db", shardDb(2), corpus_.path("s2")}).exitCode, 0);
  const std::string remoteText = test::readBytes(corpus_.path("s1/doc4.txt"));
  const std::string remoteUrl = corpus_.url("s1/doc4.txt");
  std::filesystem::remove(corpus_.path("s1/doc4.txt"));
  const int firstPort = test::ClosedLoopbackPort();
  auto first = std::make_unique<TcpShard>(shardDb(0), firstPort);
  TcpShard second(shardDb(1), test::ClosedLoopbackPort());
  SearchdProcess sharded(corpus_.db(), {"--shard", first->address(), "--shard", second.address(),
                                        "--shard", shardDb(2)});
  const auto copyOf = [&](const std::string &url) {
    const std::vector<unsigned char> copy =
        MakeGoogleSearchPort(false, sharded.endpoint(), nullptr)->doGetCachedPage("k", url);
    return std::string(copy.begin(), copy.end());
  };
  // Every answering thread of the service reads from both remote shards.
  std::vector<std::thread> readers;
  for (int i = 0; i < 8; ++i)
    readers.emplace_back([&] {
      try {
        EXPECT_EQ(urls(sharded.endpoint(), "numbat").size(), 4u);  // the first shard's documents
        EXPECT_EQ(copyOf(remoteUrl), remoteText);
      } catch (const SoapError &error) {
        ADD_FAILURE() << error.cause();
      }
    });
  for (std::thread &reader : readers) reader.join();
  ASSERT_FALSE(HasFailure());

  first->stop();
  const auto stopped = std::chrono::steady_clock::now();
  // Asked after the service has been idle for longer than the second after which it looks at
  // its shards again, and again after it has tried the dead one again (5 s), as a reader's
  // searches come.
  for (const auto after : {std::chrono::milliseconds(1500), std::chrono::milliseconds(6500)}) {
    std::this_thread::sleep_until(stopped + after);
    SCOPED_TRACE(after.count());
    for (int i = 0; i < 4; ++i) {
      try {
        EXPECT_EQ(urls(sharded.endpoint(), "platypus"),
                  std::vector<std::string>{corpus_.url("s2/platypus.txt")});
        EXPECT_EQ(urls(sharded.endpoint(), "otter").size(), 8u);
        EXPECT_TRUE(urls(sharded.endpoint(), "numbat").empty());
        EXPECT_EQ(copyOf(remoteUrl), remoteText);
      } catch (const SoapError &error) {
        ADD_FAILURE() << error.cause();
      }
      const test::HttpAnswer suggest = test::HttpGet(sharded.port(), "/complete/search?qu=platyp");
      EXPECT_EQ(suggest.status, 200);
      EXPECT_NE(suggest.body.find("\"platypus\""), std::string::npos) << suggest.body;
      const test::HttpAnswer sets = test::HttpGet(sharded.port(), "/sets?q1=platypus");
      EXPECT_EQ(sets.status, 200);
      EXPECT_NE(sets.body.find(">burrow<"), std::string::npos) << sets.body;
    }
  }

  first = std::make_unique<TcpShard>(shardDb(0), firstPort);
  std::size_t found = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((found = urls(sharded.endpoint(), "numbat").size()) != 4u &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(found, 4u);
}

TEST_F(Shards, AShardDownAtTheStartDoesNotStopTheOthers) {
  SearchdProcess sharded(corpus_.db(), {"--shard", "tcp://127.0.0.1:" + std::to_string(test::ClosedLoopbackPort()),
                                        "--shard", shardDb(2)});
  EXPECT_EQ(urls(sharded.endpoint(), "otter").size(), 4u);
}

}  // namespace
}  // namespace trawlix
