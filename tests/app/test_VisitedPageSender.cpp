// The sender of visited pages on its own: which pages it takes, its queue bounded in pages and
// bytes, pages (up to the 1 MiB text bound, larger ones cut) that reach the search service the
// launcher started and proved, and go again when the visits are cleared, and a page the service
// could not keep yet (503) that is kept and sent again until it arrives.

#include "app/SearchServiceLauncher.h"
#include "peers/LoopbackHttpServer.h"
#include "platform/net/DocumentAddress.h"
#include "platform/net/VisitedPageSender.h"
#include "search/GoogleSearchPort.h"
#include "searchd/VisitFixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#ifndef TRAWLIX_SEARCHD_PATH
#error "TRAWLIX_SEARCHD_PATH must name the trawlix-searchd program"
#endif

namespace trawlix {
namespace {

constexpr auto kIdle = std::chrono::seconds(20);

TEST(VisitedPageSender, TellsTheServicesOwnPagesFromOthers) {
  const struct {
    const char *url;
    bool own;
  } cases[] = {
      {"http://127.0.0.1:47613/pub/trawlix/Trawlix.htm", true},
      {"http://localhost:47613/doc?u=file%3A%2F%2F%2Fa.gz", true},
      {"http://127.0.0.2:47613/", true},
      {"http://127.0.0.1:47614/", false},
      {"http://127.0.0.1/", false},
      {"https://example.test:47613/", false},
      {"file:///srv/47613/page.html", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(IsOwnServicePage(c.url, "127.0.0.1", 47613), c.own);
  }
}

TEST(VisitedPageSender, QueuesOnlyPagesItMaySendAndKeepsTheNewestWhenFull) {
  // A service that takes its time to answer the challenge: the first page holds the sender up
  // while the others queue behind it.
  QTemporaryDir dir;
  const std::string secret = dir.filePath(QStringLiteral("secret")).toStdString();
  std::FILE *file = std::fopen(secret.c_str(), "w");
  std::fputs("0123456789abcdef0123456789abcdef", file);
  std::fclose(file);
  VisitedPageSender sender;
  test::LoopbackHttpServer slow;
  slow.setPage("/identify", "no proof");
  slow.setDelay("/identify", std::chrono::seconds(3));

  EXPECT_FALSE(sender.pageLoaded("http://example.test/", "T", "text")) << "no service yet";
  EXPECT_FALSE(sender.clear()) << "no service yet";
  sender.setService(OwnSearchService{"127.0.0.1", slow.port(), secret});
  sender.setEnabled(false);
  EXPECT_FALSE(sender.pageLoaded("http://example.test/", "T", "text")) << "turned off";
  sender.setEnabled(true);
  // A document of the service itself is in its index already.
  for (const char *refused : {"about:blank", "data:text/html,x", "ftp://example.test/",
                              "javascript:void(0)", "trawlix-doc:?u=file%3A///a/changelog.gz"})
    EXPECT_FALSE(sender.pageLoaded(refused, "T", "text")) << refused;
  EXPECT_FALSE(sender.pageLoaded(slow.url("/pub/trawlix/Trawlix.htm"), "Help", "text"));
  EXPECT_FALSE(sender.pageLoaded("http://example.test/" + std::string(5000, 'a'), "T", "text"));
  EXPECT_EQ(sender.counts().dropped, 0u);

  ASSERT_TRUE(sender.pageLoaded("https://example.test/first", "First", "text"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (slow.requestedPaths().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(slow.requestedPaths().empty()) << "the first page is on its way";
  for (std::size_t i = 0; i < VisitedPageSender::kMaxQueued + 3; ++i)
    ASSERT_TRUE(sender.pageLoaded("file:///page" + std::to_string(i), "P", "text"));
  EXPECT_EQ(sender.counts().dropped, 3u);
  // A removal makes the pages queued before it pointless.
  ASSERT_TRUE(sender.clear());
  EXPECT_EQ(sender.counts().dropped, 3u + VisitedPageSender::kMaxQueued);
  ASSERT_TRUE(sender.waitUntilIdle(kIdle));
  // Neither the page nor the removal went to a service that did not prove itself.
  EXPECT_EQ(sender.counts().sent, 0u);
  EXPECT_EQ(sender.counts().failed, 2u);
}

TEST(VisitedPageSender, KeepsTheNewestPagesWithinItsBytes) {
  QTemporaryDir dir;
  const std::string secret = dir.filePath(QStringLiteral("secret")).toStdString();
  test::writeBytes(secret, "0123456789abcdef0123456789abcdef");
  test::LoopbackHttpServer slow;
  slow.setPage("/identify", "no proof");
  slow.setDelay("/identify", std::chrono::seconds(3));
  VisitedPageSender sender;
  sender.setService(OwnSearchService{"127.0.0.1", slow.port(), secret});
  ASSERT_TRUE(sender.pageLoaded("https://example.test/first", "First", "text"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (slow.requestedPaths().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(slow.requestedPaths().empty()) << "the first page is on its way";
  // Eight pages of nearly 1 MiB fit in the bytes the queue keeps; the ninth pushes out the
  // oldest, though the queue keeps many more small pages.
  const std::string text((1u << 20) - 64, 'w');
  for (int i = 0; i < 8; ++i)
    ASSERT_TRUE(sender.pageLoaded("https://example.test/big" + std::to_string(i), "Big", text));
  EXPECT_EQ(sender.counts().dropped, 0u);
  ASSERT_TRUE(sender.pageLoaded("https://example.test/big8", "Big", text));
  EXPECT_EQ(sender.counts().dropped, 1u);
}

TEST(VisitedPageSender, APageTheServiceCannotKeepYetIsSentAgainUntilItArrives) {
  test::FixtureCorpus corpus;
  const std::vector<std::string> args = test::VisitServiceArgs(corpus.folder() + "/..");
  // A service on the same index holds the journal: the one the page goes to answers 503 until
  // that one stops.
  auto holder = std::make_unique<test::SearchdProcess>(corpus.db(), args);
  test::SearchdProcess service(corpus.db(), args);
  VisitedPageSender sender;
  sender.setService(OwnSearchService{"127.0.0.1", service.port(), args[1]});
  ASSERT_TRUE(sender.pageLoaded("https://example.test/kept", "Kept", "numbatword kept"));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (sender.counts().kept == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(sender.counts().kept, 1u);
  EXPECT_FALSE(sender.waitUntilIdle(std::chrono::milliseconds(0))) << "the page waits";
  holder.reset();
  ASSERT_TRUE(sender.waitUntilIdle(kIdle));
  EXPECT_EQ(sender.counts().sent, 1u);
  EXPECT_EQ(sender.counts().failed, 0u);
  EXPECT_EQ(sender.counts().dropped, 0u);
  EXPECT_EQ(test::WaitForFound(service.endpoint(), "numbatword", 1), 1);
}

TEST(VisitedPageSender, PagesReachTheLaunchedServiceAndGoWhenCleared) {
  QTemporaryDir dir;
  const std::string data = dir.filePath(QStringLiteral("searchd")).toStdString();
  SearchServiceLauncher launcher;
  ASSERT_TRUE(launcher.start(MakeSearchServicePlan(TRAWLIX_SEARCHD_PATH, data, "127.0.0.1", 0, "")));
  ASSERT_TRUE(launcher.ownService());
  VisitedPageSender sender;
  sender.setService(launcher.ownService());

  // Over the bound, in two-byte characters: cut to 1 MiB without splitting one.
  std::string text = "meerkatword ";
  while (text.size() < (3u << 19)) text += "\xc3\xa9t\xc3\xa9 ";
  ASSERT_TRUE(sender.pageLoaded("https://example.test/long", "Long page", text));
  ASSERT_TRUE(sender.pageLoaded("http://example.test/short", "Short page", "meerkatword too"));
  ASSERT_TRUE(sender.waitUntilIdle(kIdle));
  EXPECT_EQ(sender.counts().sent, 2u);
  EXPECT_EQ(sender.counts().failed, 0u);

  // Searches carry the owner's proof, as the program's do once start-up found the service.
  SetOwnDocumentService(launcher.ownService());
  const std::string endpoint = "http://" + launcher.hostAndPort() + "/search/beta2";
  const auto found = [&](int wanted) {
    int count = -1;
    for (int attempt = 0; attempt < 150 && count != wanted; ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      count = MakeGoogleSearchPort(false, endpoint, nullptr)
                  ->doGoogleSearch("k", "meerkatword", 0, 10, false, "", false, "", "", "")
                  ->estimatedTotalResultsCount;
    }
    return count;
  };
  EXPECT_EQ(found(2), 2);
  ASSERT_TRUE(sender.clear());
  ASSERT_TRUE(sender.waitUntilIdle(kIdle));
  EXPECT_EQ(sender.counts().sent, 3u);
  EXPECT_EQ(found(0), 0);
  SetOwnDocumentService(std::nullopt);
}

}  // namespace
}  // namespace trawlix
