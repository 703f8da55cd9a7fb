// The program's start of its local search service: when it is started at all, that the started
// trawlix-searchd serves searches over the documents it was seeded with, that it is stopped with
// its launcher, that the program uses only a service that proves it is the user's own (another
// one on the port is left alone and never sent anything), and that a service that died is
// started again before a search.

#include "OwnService.h"

#include "app/SearchServiceLauncher.h"
#include "platform/net/DocumentAddress.h"
#include "platform/settings/SettingsStore.h"
#include "search/GoogleSearchPort.h"
#include "search/WebSources.h"
#include "support/Files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <algorithm>
#include <sstream>
#include <mutex>
#include <filesystem>
#include <thread>

#ifndef TRAWLIX_SEARCHD_PATH
#error "TRAWLIX_SEARCHD_PATH must name the trawlix-searchd program"
#endif

namespace trawlix {
namespace {

using test::Impostor;
using test::Listener;

int freePort() { return Listener().port(); }

// The process id of this process's child whose command line holds the argument; 0 when none.
pid_t childWithArgument(const std::string &argument) {
  for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::istringstream children(test::readBytes(task.path().string() + "/children"));
    pid_t pid = 0;
    while (children >> pid) {
      std::string line = test::readBytes("/proc/" + std::to_string(pid) + "/cmdline");
      std::replace(line.begin(), line.end(), '\0', ' ');
      if (line.find(" " + argument) != std::string::npos) return pid;
    }
  }
  return 0;
}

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
                                "--secret", "DATA/searchd.secret", "--seed", "/usr/share/doc"}},
      {"another seed", ServiceHosts::kLocalService, {{"Seed", "/srv/docs"}}, programFolder(),
       std::vector<std::string>{"serve", "--db", "DATA/index", "--listen", "127.0.0.1:47613",
                                "--secret", "DATA/searchd.secret", "--seed", "/srv/docs"}},
      {"no seed", ServiceHosts::kLocalService, {{"Seed", ""}}, programFolder(),
       std::vector<std::string>{"serve", "--db", "DATA/index", "--listen", "127.0.0.1:47613",
                                "--secret", "DATA/searchd.secret"}},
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

TEST(SearchServiceLauncher, TheUsableWebSourcesOfTheSettingsGoToTheServiceOneOptionEach) {
  QTemporaryDir home;
  SettingsStore settings(home.path().toStdString());
  std::string error;
  ASSERT_TRUE(settings.setValue("SearchService", "Seed", "", error)) << error;
  ASSERT_TRUE(settings.setValues("SearchService", "Sources",
                                 {"searxng:https://searx.example", "yacy:ftp://peer",
                                  "yacy:http://peer:8090", "searxng:https://searx.example"},
                                 error))
      << error;
  const auto plan = PlanSearchService(ServiceHosts{}, settings, programFolder(), "DATA");
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->arguments,
            (std::vector<std::string>{"serve", "--db", "DATA/index", "--listen", "127.0.0.1:47613",
                                      "--secret", "DATA/searchd.secret", "--web",
                                      "searxng:https://searx.example", "--web",
                                      "yacy:http://peer:8090"}));
  EXPECT_EQ(plan->refusedSources,
            std::vector<std::string>{
                "yacy:ftp://peer: The address must begin with http:// or https://."});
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
  EXPECT_EQ(launcher.hostAndPort(), "127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(test::modeOf(plan.secretFile), 0600u);
  EXPECT_TRUE(ServiceProvesItIsOurs("127.0.0.1", port, plan.secretFile));
  // It answers its owner alone: searches carry the proof made with its secret, as the program's do.
  SetOwnDocumentService(launcher.ownService());
  const std::string endpoint = "http://127.0.0.1:" + std::to_string(port) + "/search/beta2";
  EXPECT_THROW(MakeGoogleSearchPort(false, "http://localhost:" + std::to_string(port) +
                                               "/search/beta2", nullptr)
                   ->doGoogleSearch("k", "quokka", 0, 10, true, "", false, "", "", ""),
               SoapError);
  // The seed is indexed in the background: the document shows up within moments.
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
  SetOwnDocumentService(std::nullopt);

  launcher.stop();
  EXPECT_FALSE(launcher.running());
  EXPECT_FALSE(SomethingAnswers("127.0.0.1", port));
}

TEST(SearchServiceLauncher, AServiceThatCannotProveItIsOursIsLeftAloneAndOursStartsElsewhere) {
  const struct {
    const char *name;
    std::string answer;
  } cases[] = {
      {"says nothing", ""},
      {"claims anything", Impostor::claimsAnything()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    Impostor other(c.answer);
    const SearchServicePlan plan = MakeSearchServicePlan(
        TRAWLIX_SEARCHD_PATH, dir.path().toStdString(), "127.0.0.1", other.port(), "");
    SearchServiceLauncher launcher;
    ASSERT_TRUE(launcher.start(plan));
    EXPECT_TRUE(launcher.running());
    const std::string own = launcher.hostAndPort();
    EXPECT_NE(own, "127.0.0.1:" + std::to_string(other.port()));
    ASSERT_TRUE(own.starts_with("127.0.0.1:"));
    const int ownPort = std::stoi(own.substr(10));
    EXPECT_TRUE(ServiceProvesItIsOurs("127.0.0.1", ownPort, plan.secretFile));
    // The other one was asked only the challenge: no search, no key.
    EXPECT_EQ(other.received().find("POST"), std::string::npos) << other.received();
  }
}

TEST(SearchServiceLauncher, UsesAServiceOfOursThatAnswersAlready) {
  QTemporaryDir dir;
  const int port = freePort();
  const SearchServicePlan plan =
      MakeSearchServicePlan(TRAWLIX_SEARCHD_PATH, dir.path().toStdString(), "127.0.0.1", port, "");
  SearchServiceLauncher first;
  ASSERT_TRUE(first.start(plan));
  SearchServiceLauncher second;
  ASSERT_TRUE(second.start(plan));
  EXPECT_FALSE(second.running());  // no second child
  EXPECT_EQ(second.hostAndPort(), first.hostAndPort());
}

// Where ours answers is recorded, readable by its owner only, so that a command or another window
// finds it when it had to take another port than the planned one; the record goes when the child
// it names is stopped, and only then.
TEST(SearchServiceLauncher, RecordsWhereOursAnswersUntilItsChildStops) {
  QTemporaryDir dir;
  Impostor other(Impostor::claimsAnything());
  const SearchServicePlan plan = MakeSearchServicePlan(
      TRAWLIX_SEARCHD_PATH, dir.path().toStdString(), "127.0.0.1", other.port(), "");
  EXPECT_EQ(plan.addressFile, dir.path().toStdString() + "/searchd.address");
  SearchServiceLauncher first;
  ASSERT_TRUE(first.start(plan));
  ASSERT_NE(first.hostAndPort(), other.address());
  EXPECT_EQ(test::readBytes(plan.addressFile), first.hostAndPort() + "\n");
  EXPECT_EQ(test::modeOf(plan.addressFile), 0600u);

  SearchServiceLauncher second;
  ASSERT_TRUE(second.start(plan));
  EXPECT_FALSE(second.running());  // no second child
  EXPECT_EQ(second.hostAndPort(), first.hostAndPort());
  SearchServiceLauncher finder;
  ASSERT_TRUE(finder.find(plan, "not to be started"));
  EXPECT_EQ(finder.hostAndPort(), first.hostAndPort());
  second.stop();
  EXPECT_TRUE(test::exists(plan.addressFile));
  first.stop();
  EXPECT_FALSE(test::exists(plan.addressFile));
  EXPECT_EQ(other.received().find("POST"), std::string::npos) << other.received();

  // A record that names another service since (another launcher's child) stays.
  ASSERT_TRUE(first.start(plan));
  test::writeBytes(plan.addressFile, "127.0.0.1:1\n");
  first.stop();
  EXPECT_EQ(test::readBytes(plan.addressFile), "127.0.0.1:1\n");
}

// When none of the user's own answers and none may be started, the user learns why.
TEST(SearchServiceLauncher, SaysWhyNoServiceOfOursCanBeHad) {
  const struct {
    const char *name;
    bool switchedOff;
    std::string folder;
    std::string message;
  } cases[] = {
      {"switched off", true, programFolder(),
       "No search service of yours answers, and the setting SearchService/AutoStart keeps one "
       "from being started."},
      {"not installed beside the program", false, "/nonexistent",
       "No search service of yours answers, and trawlix-searchd, which would start one, is not in "
       "/nonexistent."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    SettingsStore settings(dir.path().toStdString());
    std::string error;
    if (c.switchedOff) {
      ASSERT_TRUE(settings.setValue("SearchService", "AutoStart", "false", error)) << error;
    }
    SearchServiceLauncher launcher;
    const ServiceCheck check =
        ProvideOwnSearchService(launcher, settings, c.folder, dir.path().toStdString());
    EXPECT_FALSE(check.ok);
    // Whatever else holds the default address is named before.
    EXPECT_TRUE(check.message.ends_with(c.message)) << check.message;
    EXPECT_EQ(launcher.hostAndPort(), "");
    EXPECT_FALSE(launcher.running());
  }
}

TEST(SearchServiceLauncher, AServiceThatDiedIsStartedAgainOnceBeforeASearch) {
  QTemporaryDir dir;
  const int port = freePort();
  SearchServicePlan plan =
      MakeSearchServicePlan(TRAWLIX_SEARCHD_PATH, dir.path().toStdString(), "127.0.0.1", port, "");
  SearchServiceLauncher launcher;
  ASSERT_TRUE(launcher.start(plan));
  EXPECT_TRUE(launcher.ensureServing().ok);
  EXPECT_FALSE(launcher.ensureServing().restarted);

  // Killed from outside, as a crash would end it.
  const std::string own = launcher.hostAndPort();
  const pid_t child = childWithArgument(plan.secretFile);
  ASSERT_GT(child, 0);
  ::kill(child, SIGKILL);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (SomethingAnswers("127.0.0.1", port) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const ServiceCheck again = launcher.ensureServing();
  EXPECT_TRUE(again.ok) << again.message;
  EXPECT_TRUE(again.restarted);
  EXPECT_TRUE(ServiceProvesItIsOurs("127.0.0.1", port, plan.secretFile));
}

TEST(SearchServiceLauncher, AServiceThatCannotBeStartedAgainIsReportedWithItsLog) {
  QTemporaryDir dir;
  SearchServicePlan plan = MakeSearchServicePlan(TRAWLIX_SEARCHD_PATH, dir.path().toStdString(),
                                                 "127.0.0.1", freePort(), "");
  SearchServiceLauncher launcher;
  ASSERT_TRUE(launcher.start(plan));
  launcher.stop();
  // The program is gone meanwhile (an upgrade half done, say).
  plan.program = dir.path().toStdString() + "/no-such-program";
  SearchServiceLauncher broken;
  EXPECT_FALSE(broken.start(plan));
  const ServiceCheck check = broken.ensureServing();
  EXPECT_FALSE(check.ok);
  EXPECT_TRUE(check.restarted);
  EXPECT_NE(check.message.find(plan.logFile), std::string::npos) << check.message;
}

}  // namespace
}  // namespace trawlix

namespace trawlix {
namespace {

// Other sources reach the service only by starting it again: the launcher's own child is
// replaced by one with the new options; a service another launcher started is left serving.
TEST(SearchServiceLauncher, RestartTakesUpOtherWebSourcesInItsOwnChildOnly) {
  QTemporaryDir dir;
  const int port = freePort();
  const std::string data = dir.path().toStdString();
  SearchServiceLauncher launcher;
  ASSERT_TRUE(launcher.start(MakeSearchServicePlan(TRAWLIX_SEARCHD_PATH, data, "127.0.0.1", port, "")));
  const pid_t before = childWithArgument(data + "/searchd.secret");
  ASSERT_GT(before, 0);

  // Sources no one answers at: the service names them and asks them only when searched.
  const std::string source = "searxng:http://127.0.0.1:" + std::to_string(freePort());
  const SearchServicePlan withSource =
      MakeSearchServicePlan(TRAWLIX_SEARCHD_PATH, data, "127.0.0.1", port, "", {source});
  const ServiceCheck check = launcher.restart(withSource);
  ASSERT_TRUE(check.ok) << check.message;
  EXPECT_TRUE(check.restarted);
  EXPECT_EQ(check.notice, "");
  const pid_t after = childWithArgument(source);
  EXPECT_GT(after, 0);
  EXPECT_NE(after, before);
  EXPECT_EQ(::kill(before, 0), -1);  // the old one is gone, not left beside the new one
  EXPECT_TRUE(ServiceProvesItIsOurs("127.0.0.1", port, withSource.secretFile));

  // A second window uses the first one's service and cannot restart it.
  SearchServiceLauncher other;
  ASSERT_TRUE(other.start(withSource));
  EXPECT_FALSE(other.running());
  const ServiceCheck declined = other.restart(
      MakeSearchServicePlan(TRAWLIX_SEARCHD_PATH, data, "127.0.0.1", port, "", {}));
  EXPECT_TRUE(declined.ok);
  EXPECT_FALSE(declined.restarted);
  EXPECT_EQ(declined.notice,
            "The search service in use at 127.0.0.1:" + std::to_string(port) +
                " was started by another Trawlix window or command and goes on as it was "
                "started; the new sources take effect once it has stopped.");
  EXPECT_EQ(childWithArgument(source), after);
}

// What the program lets through its check must not keep the service from starting: one entry the
// service refuses would leave the user without any search.
TEST(SearchServiceLauncher, TheServiceTakesEverySourceTheProgramTakes) {
  const std::vector<std::string> sources = {
      "searxng:https://searx.example", "SearXNG:HTTPS://Searx.Example/searx/",
      "yacy:http://peer.example:8090", "yacy:http://[::1]:8090/",
      "opensearch:https://engine.example/opensearch.xml?lang=en&x=1",
      "searxng:https://host_name.example#top", "yacy:http://10.0.0.7"};
  for (const std::string &source : sources) ASSERT_EQ(WebSourceProblem(source), "") << source;
  QTemporaryDir dir;
  SearchServicePlan plan = MakeSearchServicePlan(TRAWLIX_SEARCHD_PATH, dir.path().toStdString(),
                                                 "127.0.0.1", freePort(), "", sources);
  // What the settings named beyond them was left out, and the log says so.
  plan.refusedSources = {"yacy:ftp://peer: The address must begin with http:// or https://."};
  SearchServiceLauncher launcher;
  EXPECT_TRUE(launcher.start(plan)) << launcher.problem();
  EXPECT_NE(test::readBytes(plan.logFile)
                .find("trawlix: web source left out: yacy:ftp://peer: The address must begin "
                      "with http:// or https://.\n"),
            std::string::npos);
  EXPECT_EQ(test::modeOf(plan.logFile), 0600u);
  // And one it refuses is refused by the service too, rather than asked.
  const std::string refused = "gopher:http://peer.example";
  ASSERT_NE(WebSourceProblem(refused), "");
  SearchServiceLauncher second;
  EXPECT_FALSE(second.start(MakeSearchServicePlan(TRAWLIX_SEARCHD_PATH,
                                                  dir.path().toStdString() + "/other", "127.0.0.1",
                                                  freePort(), "", {refused})));
}

}  // namespace
}  // namespace trawlix
