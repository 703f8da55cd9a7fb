// While the local search service builds its first index, the main window says how far it has
// come, and a search that finds nothing meanwhile says why.
#include "MainWindowFixture.h"

#include "peers/LoopbackHttpServer.h"
#include "platform/net/IndexBuildWatcher.h"
#include "support/BrowserWait.h"

#include <QLabel>
#include <QLocale>
#include <QStatusBar>

#include <gtest/gtest.h>

#include <algorithm>

namespace trawlix {
namespace {

using test::waitUntil;

// Only a boolean building with numeric done and total counts. A string flag, a negative done, a
// missing total, non-JSON text and empty input all give nullopt.
TEST(IndexStatusAnswer, OnlyAWellFormedAnswerCounts) {
  struct Case {
    const char *json;
    std::optional<IndexBuildProgress> expected;
  };
  const Case cases[] = {
      {R"({"building":true,"done":1200,"total":5000})", IndexBuildProgress{true, 1200, 5000}},
      {R"({"building":false,"done":5000,"total":5000})", IndexBuildProgress{false, 5000, 5000}},
      {R"({"building":"yes","done":1,"total":2})", std::nullopt},
      {R"({"building":true,"done":-1,"total":2})", std::nullopt},
      {R"({"building":true,"done":1})", std::nullopt},
      {R"(<html>busy</html>)", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case &c : cases) EXPECT_EQ(ParseIndexStatus(c.json), c.expected) << c.json;
}

TEST(IndexStatusLine, SaysHowFarInTheUsersLocale) {
  // Saved so the default can be restored at the end. The English/US default makes the thousands
  // separator a comma.
  const QLocale before;  // the default the tests after this one expect to find
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  struct Case {
    IndexBuildProgress progress;
    const char *expected;
  };
  // When total is at least done, the line reads "done of about total". With total 0 or below done
  // it gives only the done count, and once building is false the text is empty.
  const Case cases[] = {
      {{true, 1200, 5000}, "Building the local search index: 1,200 of about 5,000 documents"},
      // The service has not counted yet, or its count fell behind what it did.
      {{true, 0, 0}, "Building the local search index: 0 documents"},
      {{true, 7, 3}, "Building the local search index: 7 documents"},
      {{false, 5000, 5000}, ""},
  };
  for (const Case &c : cases) EXPECT_EQ(IndexBuildingText(c.progress), c.expected);
  QLocale::setDefault(before);
}

// The service's answer to /index-status, as a loopback server plays it.
class IndexStatusServer {
public:
  // Replaces the answer each time, so the next poll sees the new values.
  void say(bool building, int done, int total) {
    server.setPage("/index-status",
                   test::HttpPage{200, "application/json",
                                  std::string("{\"building\":") + (building ? "true" : "false") +
                                      ",\"done\":" + std::to_string(done) +
                                      ",\"total\":" + std::to_string(total) + "}",
                                  {}});
  }
  OwnSearchService service() const { return {"127.0.0.1", server.port(), {}}; }
  // Counts every poll made so far.
  long asked() const {
    const auto paths = server.requestedPaths();
    return std::count(paths.begin(), paths.end(), std::string("/index-status"));
  }
  test::LoopbackHttpServer server;
};

TEST(IndexBuildWatcherTest, FollowsTheServiceUntilItIsDoneThenStopsAsking) {
  IndexStatusServer status;
  status.say(true, 10, 100);
  // No parent and a 50 ms period, so several polls happen within a short test.
  IndexBuildWatcher watcher(nullptr, std::chrono::milliseconds(50));
  std::vector<IndexBuildProgress> told;
  QObject::connect(&watcher, &IndexBuildWatcher::progressChanged, &watcher,
                   [&](const IndexBuildProgress &progress) { told.push_back(progress); });
  watcher.watch(status.service());
  ASSERT_TRUE(waitUntil([&] { return !told.empty(); }));
  EXPECT_EQ(told.back(), (IndexBuildProgress{true, 10, 100}));
  status.say(true, 60, 100);
  // progressChanged fires for each new answer, so the last recorded value follows the server.
  ASSERT_TRUE(waitUntil([&] { return told.back().done == 60; }));
  status.say(false, 100, 100);
  ASSERT_TRUE(waitUntil([&] { return !told.back().building; }));
  // Nothing changes after that, and nothing more is asked.
  const std::size_t changes = told.size();
  const long asked = status.asked();
  // A condition that never holds makes this a plain 300 ms wait, several poll periods long.
  test::waitUntil([] { return false; }, 300);
  EXPECT_EQ(told.size(), changes);
  EXPECT_EQ(status.asked(), asked);
}

TEST(IndexBuildWatcherTest, AServiceThatDoesNotAnswerChangesNothing) {
  IndexStatusServer status;
  // Every poll gets a 503 with a non-JSON body.
  status.server.setPage("/index-status", test::HttpPage{503, "text/plain", "busy", {}});
  IndexBuildWatcher watcher(nullptr, std::chrono::milliseconds(50));
  int changes = 0;
  QObject::connect(&watcher, &IndexBuildWatcher::progressChanged, &watcher, [&] { ++changes; });
  watcher.watch(status.service());
  // It keeps asking: the service may be starting.
  ASSERT_TRUE(waitUntil([&] { return status.asked() >= 3; }));
  EXPECT_EQ(changes, 0);
  // With no answer parsed, progress() stays at a value that is not building.
  EXPECT_FALSE(watcher.progress().building);
}

class MainWindowIndexStatusTest : public test::MainWindowTest {
protected:
  // Each test gets a search key, searches that go to the SOAP loopback service, and this watcher
  // handed to the main window through indexBuild before it opens.
  MainWindowIndexStatusTest() : watcher(nullptr, std::chrono::milliseconds(50)) {
    storeKey("k");
    searchAt(service);
    indexBuild = &watcher;
  }
  QLabel *line() { return find<QLabel>("IndexStatusLabel"); }
  void search(const char *phrase) {
    find<QComboBox>("SearchEdit1")->setEditText(QString::fromUtf8(phrase));
    find<QPushButton>("DoSearchButton2")->click();
  }

  IndexStatusServer status;
  IndexBuildWatcher watcher;
  test::LoopbackSoapServer service;
};

TEST_F(MainWindowIndexStatusTest, TheStatusLineShowsWhileTheIndexIsBuiltAndGoesWhenItIsDone) {
  status.say(true, 1200, 5000);
  open();
  activate();
  EXPECT_FALSE(line()->isVisible());  // nothing is known yet
  watcher.watch(status.service());
  ASSERT_TRUE(waitUntil([&] { return line()->isVisible(); }));
  EXPECT_EQ(line()->text(),
            QStringLiteral("Building the local search index: 1,200 of about 5,000 documents"));
  status.say(false, 5000, 5000);
  ASSERT_TRUE(waitUntil([&] { return !line()->isVisible(); }));
  // The whole status bar hides along with its line.
  EXPECT_FALSE(find<QStatusBar>("IndexStatusBar")->isVisible());
}

TEST_F(MainWindowIndexStatusTest, ASearchThatFindsNothingWhileBuildingSaysWhy) {
  status.say(true, 300, 5000);
  // The SOAP service answers with no elements, so every search finds nothing.
  service.setElementsPerAnswer(0);
  open();
  activate();
  watcher.watch(status.service());
  ASSERT_TRUE(waitUntil([&] { return watcher.progress().building; }));
  search("nothing here");
  ASSERT_FALSE(dialogs.messages.empty());
  // The message ends with the progress line plus a period, after two carriage returns.
  EXPECT_EQ(dialogs.messages.back(),
            "Nothing was found yet: the local search index is still being built, and a search "
            "finds more once it is done.\r\rBuilding the local search index: 300 of about 5,000 "
            "documents.");

  // Once the index is complete, finding nothing is just that.
  status.say(false, 5000, 5000);
  ASSERT_TRUE(waitUntil([&] { return !watcher.progress().building; }));
  const std::size_t told = dialogs.messages.size();
  search("nothing here");
  // Once building is false, an empty result adds no message at all.
  EXPECT_EQ(dialogs.messages.size(), told);
}

TEST_F(MainWindowIndexStatusTest, ASearchThatFindsSomethingWhileBuildingSaysNothingMore) {
  status.say(true, 300, 5000);
  open();
  activate();
  watcher.watch(status.service());
  ASSERT_TRUE(waitUntil([&] { return watcher.progress().building; }));
  search("python");
  // Results reached the store, and no message mentioned the unfinished index.
  EXPECT_GT(state->store.ArrayCount(), 0);
  for (const std::string &message : dialogs.messages)
    EXPECT_EQ(message.find("the local search index is still being built"), std::string::npos);
}

}  // namespace
}  // namespace trawlix
