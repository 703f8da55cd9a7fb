// The suggestions window driven through its controls, against a scripted server for exact
// answers and against the real trawlix-searchd.
#include "ui/suggestions/SuggestionsWindow.h"

#include "peers/LoopbackHttpServer.h"
#include "platform/net/ServiceHosts.h"
#include "searchd/SearchdFixture.h"
#include "support/ClosedPort.h"
#include "support/QtPrinters.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace trawlix {
namespace {

using namespace std::chrono_literals;
using test::HttpPage;
using test::LoopbackHttpServer;

// A Suggest answer with the given terms, each counted "N results".
std::string SuggestAnswer(const std::vector<std::string> &terms) {
  // For terms {"a", "b"} the loop builds "\"a\", \"b\"" and "\"1,000 results\", \"2,000
  // results\"": term i is counted i+1 thousand, which the window lists as "a => 1,000 results".
  std::string quotedTerms;
  std::string counts;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    quotedTerms += (i ? ", \"" : "\"") + terms[i] + "\"";
    counts += (i ? ", \"" : "\"") + std::to_string(i + 1) + ",000 results\"";
  }
  return "sendRPCDone(frameElement, \"x\", new Array(" + quotedTerms + "), new Array(" + counts +
         "), new Array(\"\"));";
}

// Each item is a linked centred line; the unlinked "Sets" heading is left out of the window's
// list, since the opening test expects only the items.
std::string SetsAnswer(const std::vector<std::string> &items) {
  std::string page = "<html><body><center>Sets</center>";
  for (const std::string &item : items) page += "<a href=x><center>" + item + "</center></a></font>";
  return page + "</body></html>";
}

// A suggestions window over a main search box that is a plain text, with the suggestion hosts
// pointed at a port; every "Do Search" is recorded with the search box's text at that moment.
class SuggestionsWindowTest : public ::testing::Test {
protected:
  // The context callbacks read and write this fixture's fields, so the tests set and check the
  // search box through searchBox and see each search in searches; doSearch also notes whether the
  // window was still visible when it ran.
  SuggestionsWindowTest() {
    pointHostsAt(server.port());
    SuggestionsContext context;
    context.searchText = [this] { return searchBox; };
    context.setSearchText = [this](const std::string &text) { searchBox = text; };
    context.doSearch = [this] {
      searches.push_back(searchBox);
      searchedWhileShown = window->isVisible();
    };
    // Hosts are returned by value at each call, so a later pointHostsAt takes effect on the next
    // question without rebuilding the window.
    context.hosts = [this] { return hosts; };
    window = std::make_unique<TForm3>(std::move(context));
  }
  // Destroys the window first, while the server and the fields its callbacks reach are still
  // alive.
  ~SuggestionsWindowTest() override { window.reset(); }

  // The window reads the hosts at each question, so this holds for the next one.
  void pointHostsAt(int port) { hosts.suggest = hosts.sets = "127.0.0.1:" + std::to_string(port); }

  template <typename T>
  T *find(const char *name) {
    T *child = window->findChild<T *>(QString::fromUtf8(name));
    // A missing control is a non-fatal failure that names it; the caller still gets the pointer
    // back.
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  QListWidget *list(const char *name) { return find<QListWidget>(name); }
  void click(const char *button) { find<QPushButton>(button)->click(); }

  static std::vector<std::string> lines(const QListWidget *list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
    return out;
  }
  static void doubleClick(QListWidget *list, int row) {
    // The centre of the row's rectangle, in viewport coordinates, where the mouse events are sent.
    const QPoint at = list->visualItemRect(list->item(row)).center();
    // The view takes a double-click only on the line its first press went to.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  }
  void serve(const std::vector<std::string> &terms, const std::vector<std::string> &items) {
    // The two paths the window asks: the suggestion service first, the sets service second.
    server.setPage("/complete/search", SuggestAnswer(terms));
    server.setPage("/sets", SetsAnswer(items));
  }
  // Shows the window for the search box's phrase, as the main window's entries do.
  void open(const std::string &phrase) {
    // The window reads the phrase through context.searchText when it is shown, so the phrase is
    // set before.
    searchBox = phrase;
    window->ShowForSearchText();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }

  LoopbackHttpServer server;
  ServiceHosts hosts;  // the program's hosts, as the window is given them
  std::string searchBox;
  std::vector<std::string> searches;
  bool searchedWhileShown = false;
  std::unique_ptr<TForm3> window;
};

TEST_F(SuggestionsWindowTest, StartsWithItsCaptionsAndThreeListsSideBySide) {
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Google Suggestions for Searching"));
  // Above the main window only, as its tool window: on top of everything it hid the program's
  // own boxes.
  EXPECT_FALSE(window->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(window->windowType(), Qt::Tool);
  EXPECT_EQ(find<QLineEdit>("SuggestEdit")->text(), QStringLiteral("Alice in Wonderland"));
  const struct {
    const char *name;
    const char *caption;
  } buttons[] = {
      {"Button1", "Suggest"},
      {"Button2", "Sets"},
      {"SearchSuggestionButton", "Search for Selected"},
      {"SearchSetButton", "Search for Selected"},
      {"ClearListButton", "Clear List"},
      {"ExitSuggestionButton", "Exit"},
  };
  for (const auto &b : buttons) EXPECT_EQ(find<QPushButton>(b.name)->text(), b.caption) << b.name;
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  QListWidget *suggestions = list("ListBox1");
  QListWidget *sets = list("ListBox2");
  QListWidget *chosen = list("ListBox3");
  // The three lists run left to right without overlap, their tops level, with the search buttons
  // below them.
  EXPECT_LT(suggestions->geometry().right(), sets->geometry().left());
  EXPECT_LT(sets->geometry().right(), chosen->geometry().left());
  EXPECT_EQ(suggestions->geometry().top(), chosen->geometry().top());
  EXPECT_LT(suggestions->geometry().bottom(),
            find<QPushButton>("SearchSuggestionButton")->geometry().top());
}

TEST_F(SuggestionsWindowTest, OpeningAsksBothServicesForTheSearchBoxPhraseSuggestFirst) {
  serve({"alice", "alice cooper"}, {"Alice", "Bob"});
  open("alice, bob");
  EXPECT_EQ(find<QLineEdit>("SuggestEdit")->text(), QStringLiteral("alice, bob"));
  EXPECT_EQ(lines(list("ListBox1")),
            (std::vector<std::string>{"alice => 1,000 results", "alice cooper => 2,000 results"}));
  EXPECT_EQ(lines(list("ListBox2")), (std::vector<std::string>{"Alice", "Bob"}));
  // The phrase "alice, bob" goes whole and encoded to Suggest, while Sets gets it split at the
  // comma into q1=alice and q2=%20bob, with the blank after the comma kept.
  EXPECT_EQ(server.requestedPaths(),
            (std::vector<std::string>{"/complete/search?hl=en&js=true&qu=alice%2C%20bob",
                                      "/sets?hl=en&q1=alice;q2=%20bob;&btn=Large%20Set"}));
  EXPECT_TRUE(searches.empty());
}

TEST_F(SuggestionsWindowTest, ChoosingATermSearchesForItAndKeepsItOnceInOrder) {
  // "APPLE " differs from "apple" only in case and a trailing blank, and "Zebra" is offered in
  // both lists, so duplicates are met both within a list and across lists.
  serve({"Zebra", "apple", "APPLE ", "mango"}, {"kiwi", "Zebra"});
  open("fruit");
  QListWidget *suggestions = list("ListBox1");
  QListWidget *sets = list("ListBox2");
  const struct {
    const char *how;
    std::function<void()> choose;
    const char *term;
  } steps[] = {
      {"double-click a suggestion", [&] { doubleClick(suggestions, 0); }, "Zebra"},
      {"button under the suggestions",
       [&] {
         suggestions->setCurrentRow(1);
         click("SearchSuggestionButton");
       },
       "apple"},
      {"the same term in other case and blanks", [&] { doubleClick(suggestions, 2); }, "APPLE "},
      {"double-click a set item", [&] { doubleClick(sets, 0); }, "kiwi"},
      {"the last entry again, from the sets",
       [&] {
         sets->setCurrentRow(1);
         click("SearchSetButton");
       },
       "Zebra"},
  };
  std::vector<std::string> expected;
  for (const auto &step : steps) {
    SCOPED_TRACE(step.how);
    // Each choice hides the window, so it is shown again before the next one.
    window->show();
    step.choose();
    expected.push_back(step.term);
    EXPECT_EQ(searches, expected);
    // The search box holds the bare term without the " => N results" count, and "APPLE " keeps its
    // trailing blank.
    EXPECT_EQ(searchBox, step.term);
    EXPECT_FALSE(searchedWhileShown);  // hidden before the search runs
    EXPECT_FALSE(window->isVisible());
  }
  // "APPLE " was taken as "apple" and not added again, and choosing "Zebra" a second time moved it
  // from first to last, giving apple, kiwi, Zebra.
  EXPECT_EQ(lines(list("ListBox3")), (std::vector<std::string>{"apple", "kiwi", "Zebra"}));
  // Hiding kept both answers.
  EXPECT_EQ(list("ListBox1")->count(), 4);
  EXPECT_EQ(list("ListBox2")->count(), 2);
}

TEST_F(SuggestionsWindowTest, WithNothingSelectedTheSearchButtonsDoNothing) {
  serve({"a"}, {"b"});
  open("x");
  click("SearchSuggestionButton");
  click("SearchSetButton");
  EXPECT_TRUE(searches.empty());
  // The window stays open when neither button had a selection to search for.
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(list("ListBox3")->count(), 0);
}

TEST_F(SuggestionsWindowTest, AChosenTermDoubleClickedOnlyFillsTheEditAndClearListEmptiesThem) {
  serve({"mad hatter", "march hare"}, {});
  open("ma");
  doubleClick(list("ListBox1"), 1);
  window->show();
  doubleClick(list("ListBox1"), 0);
  window->show();
  // The two double-clicks put both suggestions in the chosen list and searched twice; the request
  // count so far lets the later check show that the chosen-list double-click asked the servers
  // nothing.
  const std::size_t asked = server.requestedPaths().size();
  QListWidget *chosen = list("ListBox3");
  ASSERT_EQ(lines(chosen), (std::vector<std::string>{"mad hatter", "march hare"}));
  doubleClick(chosen, 1);
  EXPECT_EQ(find<QLineEdit>("SuggestEdit")->text(), QStringLiteral("march hare"));
  EXPECT_EQ(searches.size(), 2u);
  EXPECT_EQ(server.requestedPaths().size(), asked);
  EXPECT_TRUE(window->isVisible());
  click("ClearListButton");
  EXPECT_EQ(chosen->count(), 0);
  // Exit hides the window; the suggestion list keeps its two lines for the next showing.
  click("ExitSuggestionButton");
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(list("ListBox1")->count(), 2);
}

TEST_F(SuggestionsWindowTest, AServiceThatFailsLeavesItsListEmptyAndTheWindowPaints) {
  serve({"old"}, {"old"});
  open("x");
  ASSERT_EQ(list("ListBox1")->count(), 1);
  HttpPage failing;
  failing.status = 500;
  failing.body = "<center>no</center>";
  server.setPage("/complete/search", failing);
  server.setPage("/sets", "garbage");
  // The old entries from the first answer are cleared when the error page and the unparsable sets
  // page come back.
  click("Button1");
  click("Button2");
  EXPECT_EQ(list("ListBox1")->count(), 0);
  EXPECT_EQ(list("ListBox2")->count(), 0);

  // A slow answer: timers keep running while the window waits for it.
  serve({"slow"}, {});
  server.setDelay("/complete/search", 600ms);
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
  timer.start(20);
  click("Button1");
  timer.stop();
  // With a 600 ms delay and a 20 ms timer about 30 ticks fit in the wait; at least 5 shows that
  // the event loop kept running while the answer was awaited.
  EXPECT_GE(ticks, 5);
  EXPECT_EQ(lines(list("ListBox1")), std::vector<std::string>{"slow => 1,000 results"});

  // With no listener the requests cannot connect, and both lists are emptied again.
  pointHostsAt(test::ClosedLoopbackPort());
  click("Button1");
  click("Button2");
  EXPECT_EQ(list("ListBox1")->count(), 0);
  EXPECT_EQ(list("ListBox2")->count(), 0);
}

TEST_F(SuggestionsWindowTest, AsksTheLocalSearchService) {
  test::FixtureCorpus corpus;
  ASSERT_EQ(corpus.index().exitCode, 0);
  test::SearchdProcess service(corpus.db());
  pointHostsAt(service.port());
  open("zeb");
  // The fixture corpus gives "zebra" two documents, and the set list starts with the phrase as
  // typed.
  EXPECT_EQ(lines(list("ListBox1")), std::vector<std::string>{"zebra => 2 results"});
  ASSERT_FALSE(list("ListBox2")->count() == 0);
  EXPECT_EQ(list("ListBox2")->item(0)->text(), QStringLiteral("zeb"));
  doubleClick(list("ListBox1"), 0);
  EXPECT_EQ(searches, std::vector<std::string>{"zebra"});
}

// What the user typed comes back as typed in both lists, signs and all, and a chosen set item
// is searched for as it was typed.
TEST_F(SuggestionsWindowTest, TheLocalServiceGivesBackThePhraseAsTyped) {
  test::FixtureCorpus corpus;
  ASSERT_EQ(corpus.index().exitCode, 0);
  test::SearchdProcess service(corpus.db());
  pointHostsAt(service.port());
  const struct {
    const char *phrase;
    std::vector<std::string> suggested;
    const char *firstItem;
  } cases[] = {
      {"debian \"policy\" & python", {}, "debian \"policy\" & python"},
      {"zebra & gir", {"zebra & giraffe => 1 result"}, "zebra & gir"},
      {"<zebra> & \"gir", {"<zebra> & \"giraffe => 1 result"}, "<zebra> & \"gir"},
      {"<b>zebra</b>", {}, "<b>zebra</b>"},
      {"Gr\u00fc\u00dfe & zeb", {}, "Gr\u00fc\u00dfe & zeb"},
  };
  // Each case reopens the window on the same service, so every phrase is a fresh pair of
  // questions; an empty suggested list means the service offered nothing for that phrase.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.phrase);
    open(c.phrase);
    EXPECT_EQ(lines(list("ListBox1")), c.suggested);
    ASSERT_GE(list("ListBox2")->count(), 1);
    EXPECT_EQ(list("ListBox2")->item(0)->text().toStdString(), c.firstItem);
  }
  // The first case's phrase is opened again, since the loop left the last one showing, so that its
  // first set item, the phrase itself, can be searched.
  open("debian \"policy\" & python");
  doubleClick(list("ListBox2"), 0);
  EXPECT_EQ(searches, std::vector<std::string>{"debian \"policy\" & python"});
  EXPECT_EQ(lines(list("ListBox3")), std::vector<std::string>{"debian \"policy\" & python"});
}

}  // namespace
}  // namespace trawlix
