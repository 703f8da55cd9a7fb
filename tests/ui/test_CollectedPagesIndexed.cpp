// A page added to the master list reaches the real trawlix-searchd (started with the owner's
// secret) as the text of its kept copy, and "Do Search" finds it by what it said, marked as
// collected apart from the visit of the same page.
#include "peers/LoopbackHttpServer.h"
#include "platform/DocumentAddress.h"
#include "platform/VisitedPageSender.h"
#include "searchd/SearchdFixture.h"
#include "support/BrowserWait.h"
#include "ui/MainWindowFixture.h"
#include "ui/masterlist/MasterListPanel.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>

namespace trawlix {
namespace {

using test::waitUntil;

class CollectedPagesIndexed : public test::MainWindowTest {
protected:
  void SetUp() override {
    ASSERT_EQ(corpus.index().exitCode, 0);
    secretFile = programDir() + "searchd.secret";
    test::writeBytes(secretFile, "fedcba9876543210fedcba9876543210");
    ::chmod(secretFile.c_str(), 0600);
    service = std::make_unique<test::SearchdProcess>(
        corpus.db(), std::vector<std::string>{"--secret", secretFile});
    ServiceHosts hosts;
    hosts.searchApi = "127.0.0.1:" + std::to_string(service->port());
    SetCurrentHosts(hosts);
    storeKey("k");
    takeKeptCopies = true;
  }
  void TearDown() override { SetOwnDocumentService(std::nullopt); }

  test::FixtureCorpus corpus;
  std::string secretFile;
  std::unique_ptr<test::SearchdProcess> service;
  test::LoopbackHttpServer server;
};

TEST_F(CollectedPagesIndexed, AKeptCopyIsFoundByItsWordsMarkedAsCollected) {
  server.setPage("/notes", "<html><head><title>Pangolin notes</title></head>"
                           "<body><p>The pangolin quollword rolls up.</p></body></html>");
  open();
  const OwnSearchService own{"127.0.0.1", service->port(), secretFile};
  state->visitedPages().setService(own);
  SetOwnDocumentService(own);
  const std::string url = server.url("/notes");
  pane().Navigate(url);
  ASSERT_TRUE(waitUntil([&] { return !pane().isLoading() && pane().LocationName() == "Pangolin notes"; }));
  find<QPushButton>("UpperAddButton")->click();
  ASSERT_TRUE(waitUntil([&] { return state->MasterListRows()[0].keptAt > 0; }));
  const std::int64_t keptAt = state->MasterListRows()[0].keptAt;
  // The visit and the kept copy: two pages for the index.
  ASSERT_TRUE(waitUntil([&] { return state->visitedPages().counts().sent == 2; }))
      << state->visitedPages().counts().failed;

  // Found through "Do Search": the copy under its own entry, its title saying when it was kept.
  const std::string marked =
      "[Collected " +
      QDateTime::fromSecsSinceEpoch(keptAt).toString(QStringLiteral("yyyy-MM-dd")).toStdString() +
      "] Pangolin notes";
  bool found = false;
  waitUntil(
      [&] {
        find<QComboBox>("SearchEdit1")->setEditText(QStringLiteral("quollword"));
        find<QPushButton>("DoSearchButton2")->click();
        for (int i = 0; i < state->store.ArrayCount(); ++i)
          if (state->store.entry(i).title == marked &&
              state->store.entry(i).URL == url + "#" + MasterListPanel::kCollectedFragment)
            found = true;
        return found;
      },
      15000);
  EXPECT_TRUE(found) << "results: " << state->store.ArrayCount();
  EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
}  // namespace trawlix
