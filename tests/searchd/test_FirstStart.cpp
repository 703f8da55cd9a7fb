// The first start of the service over a folder it has never indexed: results turn up while
// it still indexes, the most useful files first, and /index-status tells how far it has come.

#include "searchd/SearchdFixture.h"
#include "search/GoogleSearchPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <thread>

namespace trawlix {
namespace {

using test::FixtureCorpus;
using test::SearchdProcess;

struct Status {
  bool building = false;
  long done = -1;
  long total = -1;
};

Status indexStatus(int port) {
  const test::HttpAnswer answer = test::HttpGet(port, "/index-status");
  EXPECT_EQ(answer.status, 200);
  EXPECT_NE(answer.head.find("Content-Type: application/json"), std::string::npos);
  static const std::regex form(R"(^\{"building":(true|false),"done":(\d+),"total":(\d+)\}$)");
  std::smatch m;
  Status status;
  if (!std::regex_match(answer.body, m, form)) {
    ADD_FAILURE() << answer.body;
    return status;
  }
  status.building = m[1] == "true";
  status.done = std::stol(m[2]);
  status.total = std::stol(m[3]);
  return status;
}

TEST(FirstStart, ResultsComeWhileItIndexesHtmlFirstAndTheStatusSaysHowFarItIs) {
  FixtureCorpus corpus;
  const std::string folder = corpus.folder() + "/../seed";
  constexpr int kFiles = 5000;
  for (int i = 0; i < kFiles - 1; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/pkg%03d/changelog.%04d", i / 50, i);
    std::filesystem::create_directories(std::filesystem::path(folder + name).parent_path());
    test::writeBytes(folder + name, "version " + std::to_string(i) + ": a common fix\n");
  }
  // Listed last by name, indexed first by kind.
  std::filesystem::create_directories(folder + "/zzz");
  test::writeBytes(folder + "/zzz/index.html",
                   "<html><head><title>Common guide</title></head><body>common</body></html>");

  SearchdProcess service(corpus.db(), {"--seed", folder});
  auto port = MakeGoogleSearchPort(false, service.endpoint(), nullptr);
  std::vector<std::string> first;
  Status during;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (first.empty() && std::chrono::steady_clock::now() < deadline) {
    during = indexStatus(service.port());
    const auto result = port->doGoogleSearch("k", "common", 0, 10, false, "", false, "", "", "");
    for (const ResultElement &element : result->resultElements) first.push_back(element.URL);
    if (first.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_FALSE(first.empty());
  const std::string html =
      test::FileUrl(std::filesystem::weakly_canonical(folder).string() + "/zzz/index.html");
  EXPECT_TRUE(std::find(first.begin(), first.end(), html) != first.end());

  Status after;
  while ((after = indexStatus(service.port())).building &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(after.building);
  EXPECT_EQ(after.done, kFiles);
  EXPECT_EQ(after.total, kFiles);
  EXPECT_LE(during.done, during.total);
  const auto all = port->doGoogleSearch("k", "common", 0, 10, false, "", false, "", "", "");
  EXPECT_EQ(all->estimatedTotalResultsCount, kFiles);
}

TEST(FirstStart, WithNothingToIndexTheStatusSaysNoneIsBuilding) {
  FixtureCorpus corpus;
  SearchdProcess service(corpus.db());
  const Status status = indexStatus(service.port());
  EXPECT_FALSE(status.building);
  EXPECT_EQ(status.done, 0);
  EXPECT_EQ(status.total, 0);
}

}  // namespace
}  // namespace trawlix
