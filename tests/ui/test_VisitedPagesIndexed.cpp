// Pages read in the main window's browser pane go to the real trawlix-searchd (started with the
// owner's secret, as the program starts it) and are found again through "Do Search"; with the
// setting off, or from another browser, nothing is sent; "Clear Url History" takes them out of
// the index again; a service that cannot prove it is ours is never sent a page.
#include "peers/LoopbackHttpServer.h"
#include "platform/net/VisitedPageSender.h"
#include "platform/net/DocumentAddress.h"
#include "search/GoogleSearchPort.h"
#include "searchd/SearchdFixture.h"
#include "support/BrowserWait.h"
#include "support/ClosedPort.h"
#include "ui/OwnServiceFixture.h"
#include "ui/history/HistoryWindow.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>

namespace trawlix {
namespace {

using test::waitUntil;

constexpr auto kIdle = std::chrono::seconds(20);

class VisitedPagesIndexed : public test::OwnServiceWindowTest {
protected:
  // How many documents the service finds for q, once it finds `count` or after a while.
  int foundBy(const std::string &q, int count) {
    int found = -1;
    waitUntil(
        [&] {
          found = MakeGoogleSearchPort(false, service->endpoint(), nullptr)
                      ->doGoogleSearch("k", q, 0, 10, false, "", false, "", "", "")
                      ->estimatedTotalResultsCount;
          return found == count;
        },
        15000);
    return found;
  }

  void doSearch(const char *phrase) {
    find<QComboBox>("SearchEdit1")->setEditText(QString::fromUtf8(phrase));
    find<QPushButton>("DoSearchButton2")->click();
  }

  // A page whose last words only its script writes: they are in the page's text, not its file.
  std::string scriptedPage(const char *name, const char *word) {
    return mainPane->page(name, std::string("<html><head><title>Aardvark field notes</title>"
                                            "</head><body><p>The aardvark digs at night.</p>"
                                            "<script>document.body.insertAdjacentText("
                                            "'beforeend', 'written by script ") +
                                    word + "');</script></body></html>");
  }

};

TEST_F(VisitedPagesIndexed, APageReadInThePaneIsFoundThroughDoSearch) {
  openWithService();
  const std::string url = scriptedPage("aardvark.html", "okapiword");
  ASSERT_TRUE(mainPane->load(url));
  ASSERT_TRUE(state->visitedPages().waitUntilIdle(kIdle));
  EXPECT_EQ(state->visitedPages().counts().sent, 1u);
  ASSERT_EQ(foundBy("okapiword", 1), 1);

  doSearch("okapiword aardvark");
  ASSERT_EQ(state->store.ArrayCount(), 1);
  EXPECT_EQ(state->store.entry(0).URL, url);
  EXPECT_NE(state->store.entry(0).title.find("field notes"), std::string::npos)
      << state->store.entry(0).title;
  EXPECT_TRUE(dialogs.messages.empty());
  // The search opened the page again, which sends it again; the service's own pages are never
  // sent back to it.
  ASSERT_TRUE(waitUntil([&] { return state->visitedPages().counts().sent == 2; }));
  ASSERT_TRUE(mainPane->load(service->baseUrl() + "/pub/trawlix/Trawlix.htm"));
  ASSERT_TRUE(state->visitedPages().waitUntilIdle(kIdle));
  EXPECT_EQ(state->visitedPages().counts().sent, 2u);
  EXPECT_EQ(state->visitedPages().counts().failed, 0u);
}

TEST_F(VisitedPagesIndexed, NothingIsSentWithTheSettingOffOrFromAnotherBrowser) {
  const struct {
    const char *what;
    bool settingOff;
    bool mainPane;
  } cases[] = {
      {"setting off", true, true},
      {"a browser other than the pane", false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    ASSERT_TRUE(settings.setValue("History", "IndexVisitedPages", c.settingOff ? "false" : "true",
                                  error));
    window.reset();
    state.reset();
    openWithService();
    BrowserControl other;
    test::PaneDriver driver(c.mainPane ? pane() : other);
    const std::string url = scriptedPage("quiet.html", "hushword");
    ASSERT_TRUE(driver.load(url));
    test::settle(300);
    ASSERT_TRUE(state->visitedPages().waitUntilIdle(kIdle));
    const VisitedPageSender::Counts counts = state->visitedPages().counts();
    EXPECT_EQ(counts.sent + counts.failed, 0u);
  }
  EXPECT_EQ(foundBy("hushword", 0), 0);
}

TEST_F(VisitedPagesIndexed, ClearingTheUrlHistoryTakesThePagesOutOfTheIndex) {
  openWithService();
  ASSERT_TRUE(mainPane->load(scriptedPage("cleared.html", "clearword")));
  ASSERT_EQ(foundBy("clearword", 1), 1);

  TForm4 *history = window->findChild<TForm4 *>(QStringLiteral("Form4"));
  ASSERT_NE(history, nullptr);
  history->open();
  test::control<QPushButton>(*history, "RetrieveBtn")->click();
  dialogs.confirmAnswers = {true};
  test::control<QPushButton>(*history, "ClearBtn")->click();
  history->close();
  ASSERT_TRUE(state->visitedPages().waitUntilIdle(kIdle));
  EXPECT_EQ(foundBy("clearword", 0), 0);
  // The files of the index stay.
  EXPECT_EQ(foundBy("zebra", 2), 2);
}

TEST_F(VisitedPagesIndexed, AnUnprovenOrUnreachableServiceIsSentNothingAndThePageStillShows) {
  open();
  // Something else answers where the program's service was: it takes anything, but it does not
  // know the owner's secret.
  test::LoopbackHttpServer impostor;
  impostor.setPage("/identify", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
  impostor.setPage("/visited-pages", test::HttpPage{202, "text/plain", "taken\n", {}});
  const struct {
    const char *what;
    int port;
  } cases[] = {
      {"an impostor", impostor.port()},
      {"nothing listening", test::ClosedLoopbackPort()},
  };
  std::size_t failed = 0;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    state->visitedPages().setService(OwnSearchService{"127.0.0.1", c.port, secretFile});
    const std::string url = scriptedPage("unsent.html", "unprovenword");
    ASSERT_TRUE(mainPane->load(url));
    EXPECT_EQ(pane().LocationURL(), url);
    EXPECT_EQ(pane().Document()->title, "Aardvark field notes");
    ASSERT_TRUE(state->visitedPages().waitUntilIdle(kIdle));
    EXPECT_EQ(state->visitedPages().counts().failed, ++failed);
    EXPECT_EQ(state->visitedPages().counts().sent, 0u);
    EXPECT_TRUE(dialogs.messages.empty());
  }
  ASSERT_FALSE(impostor.requestedPaths().empty());
  for (const std::string &path : impostor.requestedPaths())
    EXPECT_TRUE(path.starts_with("/identify?nonce=")) << path;
}

}  // namespace
}  // namespace trawlix
