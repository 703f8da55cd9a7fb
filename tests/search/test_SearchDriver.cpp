/*
 * Runs SearchDriver end to end against a loopback SOAP server, with one RecordingView standing in
 * for the form, the messages, the progress bar and the result lists. Each test can therefore
 * compare the exact order of what the user sees. The fixture builds the driver over a ResultsStore
 * and a key getter that reads the fixture's key field. It then points the driver at the loopback
 * server through a port factory with short transport bounds. Tests cover how many requests a
 * search makes and from which starts, how results are numbered, the blank-phrase refusal, each
 * kind of failure, and which host a search reaches.
 */
#include "peers/LoopbackSoapServer.h"
#include "platform/net/DocumentAddress.h"
#include "search/SearchDriver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trawlix {
namespace {

// The messages as the user reads them.
constexpr const char *kEmptyPhrase = "You must enter a search term first!";
// The first text ends a failed "Do Search" and the second a failed "Search From"; the cause of the
// failure reaches showFailure separately.
constexpr const char *kSearchFailed =
    "Unable to do Google search!\rGoogle engine may be busy. Try search again later..\r\r"
    "Or possibly Google Key is invalid.\rDo you have a Google Key? Use Help menu to get key";
constexpr const char *kSearchFromFailed = "Error doing Google search! Do you have a Google Key?";

using test::LoopbackSoapServer;
using Failure = LoopbackSoapServer::Failure;

// The hosts the drivers here are given: the page that issues keys is on the accounts host and
// leads back to the search host.
ServiceHosts KeyHosts() {
  ServiceHosts hosts;
  hosts.accounts = "keys.test";
  hosts.searchApi = "api.test";
  return hosts;
}
// This is the page a failed "Search From" opens in the browser. It is built from the accounts host
// of KeyHosts, with continue and followup both leading back to createkey on the search host, so it
// must change whenever KeyHosts does.
constexpr const char *kKeyPage = "https://keys.test/accounts/NewAccount?continue="
                                 "http://api.test/createkey&followup=http://api.test/createkey";

// The search host setting for a loopback server.
std::string HostOf(const LoopbackSoapServer &server) {
  return "127.0.0.1:" + std::to_string(server.port());
}

// Records everything a search shows, in order, as short texts.
class RecordingView : public SearchForm,
                      public SearchMessages,
                      public SearchProgress,
                      public SearchResultLists {
public:
  // The defaults ask for 30 results, so "Do Search" sends three blocks unless a test changes
  // results.
  std::string phrase = "qt";
  int results = 30;
  int start = 30;
  std::vector<std::string> history;
  std::vector<std::string> messages;
  // Ordered log of the list, progress, slider and navigation calls. setProgress and the two index
  // setters record elsewhere, which keeps the exact event sequences compared below short.
  std::vector<std::string> events;
  std::vector<int> googleIndexValues;
  std::vector<int> arrayIndexValues;
  bool progressVisible = false;
  int progress = -1;

  std::string searchText() const override { return phrase; }
  int resultsWanted() const override { return results; }
  int startIndex() const override { return start; }
  void addToHistory(const std::string &p) override { history.push_back(p); }
  void clearResultLists() override { events.push_back("clear lists"); }
  void showProgress(int maximum) override {
    progressVisible = true;
    events.push_back("progress 0.." + std::to_string(maximum));
  }
  void setProgress(int position) override { progress = position; }
  void hideProgress() override {
    progressVisible = false;
    events.push_back("hide progress");
  }
  void setArrayIndexValue(int v) override { arrayIndexValues.push_back(v); }
  void setGoogleIndexValue(int v) override { googleIndexValues.push_back(v); }
  void setSliderMaximum(int m) override { events.push_back("slider max " + std::to_string(m)); }
  void setSliderValue(int v) override { events.push_back("slider " + std::to_string(v)); }
  void updateArrayListForm() override { events.push_back("results list"); }
  void updateArrayListBox() override { events.push_back("hidden list"); }
  void selectFirstLink() override { events.push_back("first link"); }
  void navigate(const std::string &url) override { events.push_back("navigate " + url); }
  void browseURL(const std::string &url) override { events.push_back("browse " + url); }
  void showMessage(const std::string &text) override { messages.push_back(text); }
  // Message and cause are kept apart, so tests can match the message exactly and the cause by
  // substring.
  void showFailure(const std::string &text, const std::string &cause) override {
    messages.push_back(text);
    causes.push_back(cause);
  }
  std::vector<std::string> causes;

  bool saw(const std::string &event) const {
    return std::find(events.begin(), events.end(), event) != events.end();
  }
};

class SearchDriverTest : public ::testing::Test {
protected:
  // The view fills all four roles, twice by reference and twice by pointer. driver is declared
  // last, so store, view, key and hosts already exist when it is built. The key getter reads key
  // at each call, so changing key between searches reaches the next request.
  SearchDriverTest() : driver(store, {view, view, &view, &view}, [this] { return key; }, hosts) {
    // A one-second receive bound makes the Slow failure time out quickly.
    transport->receiveTimeoutSeconds = 1;
    transport->transferTimeoutSeconds = 2;
    driver.setPortFactory(
        [this] { return MakeGoogleSearchPort(false, server.endpoint(), transport); });
  }

  std::vector<int> starts() const {
    std::vector<int> result;
    for (const auto &r : server.requests()) result.push_back(r.start);
    return result;
  }

  LoopbackSoapServer server;
  std::shared_ptr<SoapTransport> transport = std::make_shared<SoapTransport>();
  ResultsStore store;
  RecordingView view;
  std::string key = "my-key";
  ServiceHosts hosts = KeyHosts();
  SearchDriver driver;
};

TEST_F(SearchDriverTest, DoSearchSendsThePhraseAsTypedInBlocksOfTen) {
  // Outer blanks must reach the server unchanged; the blank-phrase check does not alter what is
  // sent.
  view.phrase = "  qt  ";
  ASSERT_TRUE(driver.DoSearchButtonClick());

  const auto requests = server.requests();
  // 30 wanted gives 30/10 = 3 requests, at starts 0, 10 and 20, asking 10 results each.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(starts(), (std::vector<int>{0, 10, 20}));
  for (const auto &r : requests) {
    EXPECT_EQ(r.operation, "doGoogleSearch");
    EXPECT_EQ(r.key, "my-key");
    EXPECT_EQ(r.q, "  qt  ");
    EXPECT_EQ(r.maxResults, 10);
    EXPECT_TRUE(r.filter);
    EXPECT_FALSE(r.safeSearch);
    EXPECT_EQ(r.restrict + r.lr + r.ie + r.oe, "");
  }
  EXPECT_EQ(view.history, std::vector<std::string>{"  qt  "});
  EXPECT_TRUE(view.messages.empty());

  EXPECT_EQ(store.ArrayCount(), 30);
  EXPECT_EQ(store.entry(29).title, "Title 29");
  // A result number is its block's start plus its position in the answer: the last element of
  // block 20 is 20+9 = 29.
  EXPECT_EQ(store.entry(29).resultNumber, 29);
  EXPECT_EQ(store.entry(30).title, "unassigned");
  EXPECT_EQ(view.arrayIndexValues.front(), 0);
  EXPECT_EQ(view.arrayIndexValues.back(), 29);
  // Progress takes one step per block and ends at 3 before the bar hides.
  EXPECT_EQ(view.progress, 3);
  EXPECT_FALSE(view.progressVisible);
  // Slider max is ArrayCount-1 = 29. The list is built only after the bar hides; then the first
  // link is selected, the slider returns to 0 and the first result opens.
  EXPECT_EQ(view.events,
            (std::vector<std::string>{"clear lists", "progress 0..3", "slider max 29",
                                      "hide progress", "results list", "first link", "slider 0",
                                      "navigate http://example.test/page0"}));
}

// A document the user's own search service serves is kept by its port-free address, so the lists,
// the history and the master list still open it when the service answers on another port; the
// documents of any other service, and other pages, are kept as they came.
TEST_F(SearchDriverTest, DocumentsOfTheUsersOwnServiceAreKeptWithoutTheirPort) {
  SetOwnDocumentService(OwnSearchService{"127.0.0.1", server.port(), "/nowhere/secret"});
  // A /doc page on the loopback host, at the server's port or at 47613, is kept as trawlix-doc:
  // followed by its query and path. Port 1, another host, or a path other than /doc stays exactly
  // as the server sent it.
  const struct {
    std::string base;
    std::string kept;
  } cases[] = {
      {server.baseUrl() + "/doc?u=file%3A///d/a.gz%23", "trawlix-doc:?u=file%3A///d/a.gz%23/page0"},
      {"http://127.0.0.1:47613/doc?u=file%3A///d/", "trawlix-doc:?u=file%3A///d//page0"},
      {"http://127.0.0.1:1/doc?u=file%3A///d/", "http://127.0.0.1:1/doc?u=file%3A///d//page0"},
      {"http://example.test/doc?u=x", "http://example.test/doc?u=x/page0"},
      {server.baseUrl() + "/pub", server.baseUrl() + "/pub/page0"},
  };
  // One block per search gives one request per case, and the page base makes the first element's
  // URL that base followed by /page0.
  view.results = 10;
  for (const auto &c : cases) {
    SCOPED_TRACE(c.base);
    server.setPageBase(c.base);
    view.events.clear();
    ASSERT_TRUE(driver.DoSearchButtonClick());
    EXPECT_EQ(store.entry(0).URL, c.kept);
    EXPECT_EQ(view.events.back(), "navigate " + c.kept);
  }
  // Clears the setting so it does not carry into later tests.
  SetOwnDocumentService(std::nullopt);
}

TEST_F(SearchDriverTest, NumberOfRequestsIsResultsWantedDividedByTen) {
  struct Case {
    int wanted;
    int requests;
  };
  // RequestCount is wanted/10 by integer division, held between 1 and 50: 35 gives 3, 0 gives 1,
  // and 9999 gives 50.
  for (const Case c : {Case{10, 1}, Case{35, 3}, Case{500, 50}, Case{0, 1}, Case{9999, 50}})
    EXPECT_EQ(SearchDriver::RequestCount(c.wanted), c.requests) << c.wanted;
  view.results = 35;
  driver.DoSearchButtonClick();
  EXPECT_EQ(server.requests().size(), 3u);
  // The 5 results past the third block are never asked for, so only 30 are stored.
  EXPECT_EQ(store.ArrayCount(), 30);
}

TEST_F(SearchDriverTest, ABlankPhraseIsRefusedBeforeAnythingIsSent) {
  for (const char *blank : {"", "   ", "\t \r\n"}) {
    view.phrase = blank;
    EXPECT_FALSE(driver.DoSearchButtonClick());
  }
  EXPECT_EQ(view.messages, std::vector<std::string>(3, kEmptyPhrase));
  EXPECT_TRUE(view.history.empty());
  EXPECT_TRUE(server.requests().empty());
  EXPECT_EQ(store.ArrayCount(), 0);
  // Each refused click clears the lists first and then does nothing else: no progress bar, no
  // request and no history entry.
  EXPECT_EQ(view.events, std::vector<std::string>(3, "clear lists"));
}

TEST_F(SearchDriverTest, SearchFromStartIndexNumbersResultsFromThere) {
  view.results = 20;
  view.start = 30;
  view.phrase = "  ";  // sent unchanged: this action makes no test of the phrase
  ASSERT_TRUE(driver.DoSearchFromButtonClick());

  // 20 wanted from start 30 gives blocks at 30 and 40, and the result numbers continue from the
  // start index, 30 to 49.
  EXPECT_EQ(starts(), (std::vector<int>{30, 40}));
  EXPECT_EQ(server.requests()[0].q, "  ");
  EXPECT_EQ(store.ArrayCount(), 20);
  EXPECT_EQ(store.entry(0).resultNumber, 30);
  EXPECT_EQ(store.entry(19).resultNumber, 49);
  // The index shown is each block's offset from the start index (0, 10), not its absolute start.
  EXPECT_EQ(view.googleIndexValues, (std::vector<int>{0, 10}));
  EXPECT_TRUE(view.history.empty());
  // This action fills the hidden list and leaves the selection and the slider alone, but it still
  // opens the first result.
  EXPECT_TRUE(view.saw("hidden list"));
  EXPECT_FALSE(view.saw("first link"));
  EXPECT_FALSE(view.saw("slider 0"));
  EXPECT_TRUE(view.saw("navigate http://example.test/page30"));
}

TEST_F(SearchDriverTest, ShortAnswersAreFollowedDirectlyByTheNextBlock) {
  // Request 0 answers with 7 elements, so the store takes 7 then 10, giving 17, with no extra
  // request to fill the gap. The slider max is 17-1 = 16.
  server.setElementsAt(0, 7);
  view.results = 20;
  driver.DoSearchButtonClick();
  EXPECT_EQ(store.ArrayCount(), 17);
  EXPECT_EQ(store.entry(6).resultNumber, 6);
  EXPECT_EQ(store.entry(7).resultNumber, 10);  // position in its block, not in the store
  EXPECT_TRUE(view.saw("slider max 16"));
}

TEST_F(SearchDriverTest, ASecondSearchStartsFromAnEmptyStoreWithTheCurrentKey) {
  view.results = 30;
  driver.DoSearchButtonClick();
  key = "new-key";
  view.results = 10;
  // Four elements after a 30-result search show that the store was cleared, because entry 4 reads
  // as unfilled.
  server.setElementsPerAnswer(4);
  driver.DoSearchButtonClick();
  EXPECT_EQ(store.ArrayCount(), 4);
  EXPECT_EQ(store.entry(4).title, "unassigned");
  EXPECT_EQ(server.requests().back().key, "new-key");
}

TEST_F(SearchDriverTest, AnEmptyAnswerOpensNothing) {
  server.setElementsPerAnswer(0);
  ASSERT_TRUE(driver.DoSearchButtonClick());
  EXPECT_EQ(store.ArrayCount(), 0);
  // With no results the slider max is 0-1 = -1, and no event may begin with navigate.
  EXPECT_TRUE(view.saw("slider max -1"));
  for (const auto &e : view.events) EXPECT_NE(e.rfind("navigate", 0), 0u) << e;
}

// Every way a request can fail ends "Do Search" the same way: the message, the bar reset and
// hidden, earlier blocks kept, nothing rebuilt or opened.
TEST_F(SearchDriverTest, AFailedRequestEndsDoSearchKeepingEarlierBlocks) {
  struct Case {
    Failure failure;
    const char *cause;  // what the message's cause says, in part
  };
  key = "secret-key-123";
  for (const auto [failure, cause] :
       {Case{Failure::Fault, "Invalid authorization key"},
        Case{Failure::Drop, "Empty reply from server"}, Case{Failure::Slow, "time-out after 1 s"},
        Case{Failure::Truncated, "transfer closed with"}, Case{Failure::Malformed, "End of file"},
        Case{Failure::Oversized, "answer too large"}}) {
    // A new server for each case fails request index 2, so blocks 0 and 1 are stored (20) and the
    // third request carries the failure.
    LoopbackSoapServer failing;
    failing.setFailureAt(2, failure);
    driver.setPortFactory(
        [&] { return MakeGoogleSearchPort(false, failing.endpoint(), transport); });
    // Only the view is reset. The store still ends at 20 in every case because each search starts
    // by clearing it.
    view = RecordingView();
    EXPECT_FALSE(driver.DoSearchButtonClick());
    SCOPED_TRACE(static_cast<int>(failure));
    EXPECT_EQ(failing.requests().size(), 3u);
    EXPECT_EQ(store.ArrayCount(), 20);
    EXPECT_EQ(view.messages, std::vector<std::string>{kSearchFailed});
    ASSERT_EQ(view.causes.size(), 1u);
    EXPECT_NE(view.causes[0].find(cause), std::string::npos) << "cause: " << view.causes[0];
    // A service may quote the key it refused; the person at the screen never sees it.
    EXPECT_EQ(view.causes[0].find(key), std::string::npos) << view.causes[0];
    // On failure progress returns to 0 and the bar hides, and nothing is shown after that.
    EXPECT_EQ(view.progress, 0);
    EXPECT_FALSE(view.progressVisible);
    EXPECT_EQ(view.events, (std::vector<std::string>{"clear lists", "progress 0..3",
                                                     "hide progress"}));
  }
}

TEST_F(SearchDriverTest, AFailedSearchFromStartIndexLeadsToTheKeyPage) {
  server.setFailureAt(1, Failure::Fault);
  view.results = 30;
  EXPECT_FALSE(driver.DoSearchFromButtonClick());
  // Request 1 fails, so block 0's 10 results stay. Unlike "Do Search", the bar stays shown at 2
  // and the driver opens the key page instead of hiding it.
  EXPECT_EQ(store.ArrayCount(), 10);
  EXPECT_EQ(view.messages, std::vector<std::string>{kSearchFromFailed});
  ASSERT_EQ(view.causes.size(), 1u);
  EXPECT_NE(view.causes[0].find("Invalid authorization key"), std::string::npos);
  EXPECT_TRUE(view.progressVisible);
  EXPECT_EQ(view.progress, 2);
  EXPECT_EQ(view.events, (std::vector<std::string>{"clear lists", "progress 0..3",
                                                   std::string("browse ") + kKeyPage}));
}

TEST_F(SearchDriverTest, ARefusedConnectionIsAFailedSearch) {
  // A server is opened only to obtain a port and is closed at once, so nothing listens there.
  int closedPort = 0;
  {
    LoopbackSoapServer gone;
    closedPort = gone.port();
  }
  driver.setPortFactory([&] {
    return MakeGoogleSearchPort(
        false, "http://127.0.0.1:" + std::to_string(closedPort) + "/search/beta2", transport);
  });
  EXPECT_FALSE(driver.DoSearchButtonClick());
  EXPECT_EQ(view.messages, std::vector<std::string>{kSearchFailed});
  ASSERT_EQ(view.causes.size(), 1u);
  EXPECT_EQ(view.causes[0].rfind("Connection refused", 0), 0u) << view.causes[0];
  EXPECT_EQ(store.ArrayCount(), 0);
}

// Without a binding of its own the driver asks the default endpoint on the search host, read
// when a search starts: a search goes on where it started while the hosts move under its wait,
// and the next search goes where they point then.
TEST_F(SearchDriverTest, EachSearchGoesToTheSearchHostAsItStoodWhenItStarted) {
  LoopbackSoapServer first;
  LoopbackSoapServer second;
  view.results = 10;
  // This driver has no port factory, so it builds its endpoint from hosts; it shares the fixture's
  // store and view.
  SearchDriver own(store, {view, view, &view, &view}, [this] { return key; }, hosts);
  // This is set after construction and is still used by the first search, so the driver reads
  // hosts when a search starts, not when it is built.
  hosts.searchApi = HostOf(first);
  // The runner moves the hosts to second before running the search job, yet the request still
  // reaches first.
  own.setRunner([&](const std::function<void()> &job) {
    hosts.searchApi = HostOf(second);
    job();
  });
  ASSERT_TRUE(own.DoSearchButtonClick());
  EXPECT_EQ(first.requests().size(), 1u);
  EXPECT_TRUE(second.requests().empty());

  // With a plain runner the next search reads the hosts as they stand now, and reaches second at
  // the default search path.
  own.setRunner([](const std::function<void()> &job) { job(); });
  ASSERT_TRUE(own.DoSearchButtonClick());
  EXPECT_EQ(first.requests().size(), 1u);
  ASSERT_EQ(second.requests().size(), 1u);
  EXPECT_EQ(second.requests()[0].path, "/search/beta2");
}

}  // namespace
}  // namespace trawlix
