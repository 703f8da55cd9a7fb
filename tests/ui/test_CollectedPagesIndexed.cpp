// A page added to the master list reaches the real trawlix-searchd (started with the owner's
// secret) as the text of its kept copy, and "Do Search" finds it by what it said, marked as
// collected apart from the visit of the same page.
#include "peers/LoopbackHttpServer.h"
#include "platform/net/DocumentAddress.h"
#include "platform/net/VisitedPageSender.h"
#include "searchd/SearchdFixture.h"
#include "support/BrowserWait.h"
#include "ui/OwnServiceFixture.h"
#include "ui/masterlist/MasterListPanel.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>

namespace trawlix {
namespace {

using test::waitUntil;

class CollectedPagesIndexed : public test::OwnServiceWindowTest {
protected:
  void SetUp() override {
    test::OwnServiceWindowTest::SetUp();
    takeKeptCopies = true;
  }

  test::LoopbackHttpServer server;
};

TEST_F(CollectedPagesIndexed, AKeptCopyIsFoundByItsWordsMarkedAsCollected) {
  server.setPage("/notes", "<html><head><title>Pangolin notes</title></head>"
                           "<body><p>The pangolin quollword rolls up.</p></body></html>");
  openWithService();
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
