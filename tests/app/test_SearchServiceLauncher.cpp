// The program's start of its local search service: when it is started at all, that the started
// trawlix-searchd serves searches over the documents it was seeded with, that it is stopped with
// its launcher, and that a service already answering is left alone.

#include "app/SearchServiceLauncher.h"
#include "platform/SettingsStore.h"
#include "search/GoogleSearchPort.h"
#include "support/Files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#ifndef TRAWLIX_SEARCHD_PATH
#error "TRAWLIX_SEARCHD_PATH must name the trawlix-searchd program"
#endif

namespace trawlix {
namespace {

// A listening socket on a free loopback port, closed when destroyed.
class Listener {
public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(fd_, 4);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { ::close(fd_); }
  int port() const { return port_; }

private:
  int fd_ = -1;
  int port_ = 0;
};

int freePort() { return Listener().port(); }

std::string programFolder() {
  return std::filesystem::path(TRAWLIX_SEARCHD_PATH).parent_path().string();
}

TEST(SearchServiceLauncher, PlansTheServiceOnlyForTheDefaultSearchHostWhenAllowed) {
  const struct {
    const char *name;
    std::string searchApi;
    std::vector<std::pair<const char *, const char *>> settings;  // section SearchService
    std::string folder;
    std::optional<std::vector<std::string>> arguments;
  } cases[] = {
      {"the default", ServiceHosts::kLocalService, {}, programFolder(),
       std::vector<std::string>{"serve", "--db", "DATA/index", "--listen", "127.0.0.1:47613",
                                "--seed", "/usr/share/doc"}},
      {"another seed", ServiceHosts::kLocalService, {{"Seed", "/srv/docs"}}, programFolder(),
       std::vector<std::string>{"serve", "--db", "DATA/index", "--listen", "127.0.0.1:47613",
                                "--seed", "/srv/docs"}},
      {"no seed", ServiceHosts::kLocalService, {{"Seed", ""}}, programFolder(),
       std::vector<std::string>{"serve", "--db", "DATA/index", "--listen", "127.0.0.1:47613"}},
      {"another service chosen", "127.0.0.1:5000", {}, programFolder(), std::nullopt},
      {"switched off", ServiceHosts::kLocalService, {{"AutoStart", "false"}}, programFolder(),
       std::nullopt},
      {"not installed beside the program", ServiceHosts::kLocalService, {}, "/nonexistent",
       std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir home;
    SettingsStore settings(home.path().toStdString());
    std::string error;
    for (const auto &[name, value] : c.settings)
      ASSERT_TRUE(settings.setValue("SearchService", name, value, error)) << error;
    ServiceHosts hosts;
    hosts.searchApi = c.searchApi;
    const auto plan = PlanSearchService(hosts, settings, c.folder, "DATA");
    ASSERT_EQ(plan.has_value(), c.arguments.has_value());
    if (!plan) continue;
    EXPECT_EQ(plan->arguments, *c.arguments);
    EXPECT_EQ(plan->program, programFolder() + "/trawlix-searchd");
    EXPECT_EQ(plan->logFile, "DATA/searchd.log");
  }
}

TEST(SearchServiceLauncher, StartsAServiceThatFindsTheSeededDocumentsAndStopsIt) {
  QTemporaryDir dir;
  const std::string seed = dir.filePath(QStringLiteral("docs")).toStdString();
  std::filesystem::create_directories(seed);
  test::writeBytes(seed + "/marsupials.txt", "The quokka smiles.\n");
  const int port = freePort();
  const std::string data = dir.filePath(QStringLiteral("data/trawlix/searchd")).toStdString();
  const SearchServicePlan plan =
      MakeSearchServicePlan(TRAWLIX_SEARCHD_PATH, data, "127.0.0.1", port, seed);

  SearchServiceLauncher launcher;
  ASSERT_TRUE(launcher.start(plan));
  EXPECT_TRUE(launcher.running());
  // The seed is indexed in the background: the document shows up within moments.
  const std::string endpoint = "http://127.0.0.1:" + std::to_string(port) + "/search/beta2";
  std::vector<std::string> found;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (found.empty() && std::chrono::steady_clock::now() < deadline) {
    const auto result = MakeGoogleSearchPort(false, endpoint, nullptr)
                            ->doGoogleSearch("k", "quokka", 0, 10, true, "", false, "", "", "");
    for (const ResultElement &element : result->resultElements) found.push_back(element.URL);
    if (found.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(found, std::vector<std::string>{"file://" + seed + "/marsupials.txt"});
  EXPECT_TRUE(test::exists(data + "/index/iamglass"));
  EXPECT_TRUE(test::exists(plan.logFile));

  launcher.stop();
  EXPECT_FALSE(launcher.running());
  EXPECT_FALSE(SomethingAnswers("127.0.0.1", port));
}

TEST(SearchServiceLauncher, LeavesAServiceThatAlreadyAnswersAlone) {
  QTemporaryDir dir;
  Listener other;
  SearchServiceLauncher launcher;
  EXPECT_TRUE(SomethingAnswers("127.0.0.1", other.port()));
  EXPECT_FALSE(launcher.start(MakeSearchServicePlan(
      TRAWLIX_SEARCHD_PATH, dir.path().toStdString(), "127.0.0.1", other.port(), "")));
  EXPECT_FALSE(launcher.running());
}

}  // namespace
}  // namespace trawlix
