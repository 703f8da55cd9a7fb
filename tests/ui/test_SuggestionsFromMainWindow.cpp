// The suggestions window reached from the main window, against the real trawlix-searchd, which
// answers both the suggestion pages and the search.
#include "search/ResultsStore.h"
#include "searchd/SearchdFixture.h"
#include "ui/MainWindowFixture.h"
#include "ui/suggestions/SuggestionsWindow.h"

#include <QListWidget>
#include <QTest>

#include <gtest/gtest.h>

namespace trawlix {
namespace {

// Starts the real service over an indexed corpus and opens the main window with every service host
// pointed at it, then finds its suggestions window by object name; an indexing failure or a
// missing window stops the test in SetUp.
class SuggestionsFromMainWindow : public test::MainWindowTest {
protected:
  void SetUp() override {
    ASSERT_EQ(corpus.index().exitCode, 0);
    service = std::make_unique<test::SearchdProcess>(corpus.db());
    // One service answers the search API, the suggestions and the sets alike, so all three hosts
    // share its port.
    hosts.searchApi = hosts.suggest = hosts.sets = "127.0.0.1:" + std::to_string(service->port());
    storeKey("k");
    open();
    suggestions = window->findChild<TForm3 *>(QStringLiteral("Form3"));
    ASSERT_NE(suggestions, nullptr);
  }

  QListWidget *list(const char *name) const { return test::control<QListWidget>(*suggestions, name); }

  test::FixtureCorpus corpus;
  std::unique_ptr<test::SearchdProcess> service;
  TForm3 *suggestions = nullptr;
};

TEST_F(SuggestionsFromMainWindow, BothEntriesAskForTheSearchBoxPhraseAndAChosenTermIsSearched) {
  QComboBox *searchBox = find<QComboBox>("SearchEdit1");
  const struct {
    const char *entry;
    std::function<void()> open;
  } entries[] = {
      {"button", [this] { find<QPushButton>("SuggestionsButton")->click(); }},
      {"menu item", [this] { find<QAction>("SuggestionsMenuItem")->trigger(); }},
  };
  // Both entries run with the same phrase on the same window, so a count of exactly 1 in the
  // second round also shows that reopening replaces the suggestion list rather than adding to it.
  for (const auto &entry : entries) {
    SCOPED_TRACE(entry.entry);
    searchBox->setEditText(QStringLiteral("zeb"));
    entry.open();
    EXPECT_TRUE(suggestions->isVisible());
    EXPECT_EQ(test::control<QLineEdit>(*suggestions, "SuggestEdit")->text(), QStringLiteral("zeb"));
    ASSERT_EQ(list("ListBox1")->count(), 1);
    EXPECT_EQ(list("ListBox1")->item(0)->text(), QStringLiteral("zebra => 2 results"));
    ASSERT_GE(list("ListBox2")->count(), 1);
    EXPECT_EQ(list("ListBox2")->item(0)->text(), QStringLiteral("zeb"));
  }

  // The chosen line reads "zebra => 2 results", but the search box gets only "zebra", and the
  // store holds the two documents that count announced.
  list("ListBox1")->setCurrentRow(0);
  test::control<QPushButton>(*suggestions, "SearchSuggestionButton")->click();
  EXPECT_FALSE(suggestions->isVisible());
  EXPECT_EQ(searchBox->currentText(), QStringLiteral("zebra"));
  ASSERT_EQ(state->store.ArrayCount(), 2);
  for (int i = 0; i < 2; ++i)
    EXPECT_NE(state->store.entry(i).URL.find("zebra"), std::string::npos) << state->store.entry(i).URL;
  EXPECT_TRUE(dialogs.messages.empty());
}

}  // namespace
}  // namespace trawlix
