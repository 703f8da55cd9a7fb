// The real trawlix-searchd as a gateway to web search engines (serve --web), against loopback
// engines in SearXNG and YaCy formats and the fixture corpus: one merged ranking walked in pages,
// sources that fail or hang named on the status line, corrections and completions, cached copies
// of returned results kept for searches offline, and what never leaves the machine.

// Xapian's headers come before Qt's, whose keywords they would otherwise trip on.
#include "searchd/Searcher.h"

#include "peers/WebSourcePeers.h"
#include "platform/net/DocumentAddress.h"
#include "platform/net/LocalServiceHttp.h"
#include "search/GoogleSearchPort.h"
#include "searchd/SearchdFixture.h"
#include "searchd/VisitFixture.h"
#include "web/SuggestionPages.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace trawlix {
namespace {

using test::FixtureCorpus;
using test::LoopbackHttpServer;
using test::PeerResult;
using test::SearchdProcess;
using test::WebFormat;
using test::WebSourcePeer;

std::unique_ptr<GoogleSearchResult> Search(const SearchdProcess &service, const std::string &q,
                                           int start = 0, const std::string &key = "k",
                                           bool filter = false) {
  return MakeGoogleSearchPort(false, service.endpoint(), nullptr)
      ->doGoogleSearch(key, q, start, 10, filter, "", false, "", "", "");
}

std::vector<std::string> Urls(const GoogleSearchResult &result) {
  std::vector<std::string> out;
  for (const ResultElement &element : result.resultElements) out.push_back(element.URL);
  return out;
}

std::string CachedPage(const SearchdProcess &service, const std::string &key,
                       const std::string &url) {
  const std::vector<unsigned char> bytes =
      MakeGoogleSearchPort(false, service.endpoint(), nullptr)->doGetCachedPage(key, url);
  return std::string(bytes.begin(), bytes.end());
}

// Waits until the service serves its indexed copy of url (the writer has committed it); false
// when it has not within a while.
bool WaitForIndexed(const SearchdProcess &service, const std::string &url) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (test::HttpGet(service.port(), "/doc?u=" + test::PercentEncoded(url)).status == 200)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// A scripted engine that answers only with status 502.
std::unique_ptr<LoopbackHttpServer> FailingEngine() {
  auto server = std::make_unique<LoopbackHttpServer>();
  test::HttpPage failure;
  failure.status = 502;
  failure.body = "<html><body>Bad gateway</body></html>";
  server->setPage("/search", failure);
  return server;
}

// An index folder the service cannot open.
std::string DamagedIndex(const FixtureCorpus &corpus) {
  std::filesystem::create_directories(corpus.db());
  test::writeBytes(corpus.db() + "/iamglass", "not a Xapian index at all");
  return corpus.db();
}

// The fixture corpus indexed afresh for each test (cached copies and visits write to it).
class WebGateway : public ::testing::Test {
protected:
  void SetUp() override {
    const test::CommandResult indexed = corpus.index();
    ASSERT_EQ(indexed.exitCode, 0) << indexed.err;
  }

  std::unique_ptr<SearchdProcess> serve(const std::vector<std::string> &sources,
                                        std::vector<std::string> extra = {}) {
    for (const std::string &source : sources) {
      extra.push_back("--web");
      extra.push_back(source);
    }
    return std::make_unique<SearchdProcess>(corpus.db(), extra);
  }

  FixtureCorpus corpus;
};

TEST(WebGatewayOptions, ASourceThatIsNoneOfTheKindsStopsTheStartWithAReason) {
  FixtureCorpus corpus;
  const struct {
    std::vector<std::string> web;
    std::string err;  // empty: the usage
  } cases[] = {
      {{"--web", "bing:https://www.bing.com"},
       "trawlix-searchd: Unknown web source \"bing:https://www.bing.com\": write searxng:URL, "
       "yacy:URL or opensearch:URL\n"},
      {{"--web", "searxng:ftp://searx.example"},
       "trawlix-searchd: The address of the web source \"searxng:ftp://searx.example\" must "
       "start with http:// or https://\n"},
      {{"--web", "yacy"},
       "trawlix-searchd: Unknown web source \"yacy\": write searxng:URL, yacy:URL or "
       "opensearch:URL\n"},
      // A good source does not excuse a bad one after it.
      {{"--web", "searxng:http://127.0.0.1:1", "--web", "yacy:file:///etc/passwd"},
       "trawlix-searchd: The address of the web source \"yacy:file:///etc/passwd\" must start "
       "with http:// or https://\n"},
      {{"--web"}, ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.web.back());
    std::vector<std::string> args{"serve", "--db", corpus.db(), "--listen", "127.0.0.1:0"};
    args.insert(args.end(), c.web.begin(), c.web.end());
    const test::CommandResult result = test::RunSearchd(args);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.out, "");
    if (c.err.empty())
      EXPECT_EQ(result.err.rfind("usage: trawlix-searchd", 0), 0u) << result.err;
    else
      EXPECT_EQ(result.err, c.err);
  }
}

// The index's hits and two engines' are one ranking: the index first at each rank, then each
// engine in the order named; an address two of them give is one result, however it is written.
// Walked ten at a time, the ranking has neither repeats nor gaps, though SearXNG pages by 7 and
// 9 and YaCy by what it is asked; a page asked again is the same and asks the engines nothing.
TEST_F(WebGateway, MergesTheEnginesWithTheIndexAndWalksWithoutRepeatsOrGaps) {
  WebSourcePeer searx(WebFormat::SearXNG);
  WebSourcePeer yacy(WebFormat::YaCy);
  const std::vector<PeerResult> fromSearx = test::NumberedResults("savanna.example", "zebra", 23);
  std::vector<PeerResult> fromYacy = test::NumberedResults("plains.example", "zebra", 15);
  fromYacy[1].url = fromSearx[4].url;                              // the same address
  fromYacy[8].url = "HTTPS://Savanna.Example:443/zebra/3#herds";  // fromSearx[2], written apart
  searx.setResults("zebra", fromSearx);
  searx.setPageSizes({7, 9});
  searx.setReportedTotal(0);  // SearXNG mostly does not know
  yacy.setResults("zebra", fromYacy);
  const auto service = serve({searx.entry(), yacy.entry()});

  std::vector<std::string> walked;
  std::unique_ptr<GoogleSearchResult> first, page;
  for (int start = 0; start <= 100; start += 10) {
    SCOPED_TRACE(start);
    page = Search(*service, "zebra", start);
    const auto urls = Urls(*page);
    if (urls.empty()) break;
    if (start == 0) first = Search(*service, "zebra", start);
    EXPECT_EQ(page->startIndex, start + 1);
    EXPECT_EQ(page->endIndex, start + static_cast<int>(urls.size()));
    EXPECT_EQ(page->searchComments,
              "Searched this computer, " + searx.entry() + ", " + yacy.entry());
    walked.insert(walked.end(), urls.begin(), urls.end());
  }
  std::set<std::string> expected{corpus.url("zebra.html"), corpus.url("notes/zebra.txt")};
  for (const PeerResult &r : fromSearx) expected.insert(r.url);
  for (std::size_t i = 0; i < fromYacy.size(); ++i)
    if (i != 1 && i != 8) expected.insert(fromYacy[i].url);
  EXPECT_EQ(walked.size(), expected.size());  // no repeats
  EXPECT_EQ(std::set<std::string>(walked.begin(), walked.end()), expected);  // no gaps
  ASSERT_GE(walked.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(walked.begin(), walked.begin() + 4),
            (std::vector<std::string>{corpus.url("zebra.html"), fromSearx[0].url,
                                      fromYacy[0].url, corpus.url("notes/zebra.txt")}));
  // Once every source has given all it has, the count is exact.
  EXPECT_TRUE(page->estimateIsExact);
  EXPECT_EQ(page->estimatedTotalResultsCount, static_cast<int>(expected.size()));

  const int searxAsked = searx.resultRequests();
  const int yacyAsked = yacy.resultRequests();
  const auto again = Search(*service, "zebra", 10);
  EXPECT_EQ(Urls(*again), std::vector<std::string>(walked.begin() + 10, walked.begin() + 20));
  EXPECT_EQ(searx.resultRequests(), searxAsked);
  EXPECT_EQ(yacy.resultRequests(), yacyAsked);

  // A web result as the program shows it: the engine's text, the query's words marked. While
  // the engines have more, the count is theirs and not exact.
  ASSERT_TRUE(first);
  ASSERT_GE(first->resultElements.size(), 2u);
  const ResultElement &web = first->resultElements[1];
  EXPECT_EQ(web.title, "<b>zebra</b> result 1");
  EXPECT_NE(web.snippet.find("<b>zebra</b>"), std::string::npos) << web.snippet;
  EXPECT_EQ(web.hostName, "savanna.example");
  EXPECT_FALSE(first->estimateIsExact);
}

// A source that answers with an error and one that never finishes are left out of the search
// and named with the reason on the status line; the index and the engine that answers still
// give their results.
TEST_F(WebGateway, SourcesThatFailOrHangAreNamedWhileTheOthersAnswer) {
  WebSourcePeer good(WebFormat::SearXNG);
  good.setResults("zebra", test::NumberedResults("savanna.example", "zebra", 5));
  const auto failing = FailingEngine();
  WebSourcePeer hanging(WebFormat::YaCy);
  hanging.server().setHanging(hanging.resultsPath());
  const std::string failingEntry = "searxng:" + failing->url("");
  const auto service = serve({good.entry(), failingEntry, hanging.entry()});

  const auto result = Search(*service, "zebra");
  EXPECT_EQ(result->searchComments, "Searched this computer, " + good.entry() + "; left out " +
                                        failingEntry + " (HTTP 502), " + hanging.entry() +
                                        " (no answer in 4 s)");
  const auto urls = Urls(*result);
  EXPECT_EQ(urls.size(), 7u);
  EXPECT_NE(std::find(urls.begin(), urls.end(), corpus.url("zebra.html")), urls.end());
  EXPECT_NE(std::find(urls.begin(), urls.end(), "https://savanna.example/zebra/5"), urls.end());
}

// The index counts as a source: one that cannot be opened is left out like an engine that
// fails, and only when every source failed is the search a fault that names each.
TEST_F(WebGateway, OnlyASearchThatEverySourceFailedIsAFault) {
  FixtureCorpus damaged;
  DamagedIndex(damaged);
  WebSourcePeer good(WebFormat::SearXNG);
  good.setResults("zebra", test::NumberedResults("savanna.example", "zebra", 3));
  const auto failing = FailingEngine();
  const std::string failingEntry = "searxng:" + failing->url("");
  {
    SearchdProcess service(damaged.db(), {"--web", good.entry(), "--web", failingEntry});
    const auto result = Search(service, "zebra");
    EXPECT_EQ(Urls(*result).size(), 3u);
    EXPECT_EQ(result->searchComments, "Searched " + good.entry() + "; left out this computer (the "
                                      "index cannot be opened), " + failingEntry + " (HTTP 502)");
  }
  SearchdProcess service(damaged.db(), {"--web", failingEntry});
  try {
    Search(service, "zebra");
    FAIL() << "a search that no source answered gave an answer";
  } catch (const SoapError &error) {
    EXPECT_EQ(error.faultcode(), "SOAP-ENV:Server");
    EXPECT_EQ(error.faultstring(),
              "Exception from service object: No source answered: this computer (the index "
              "cannot be opened), " + failingEntry + " (HTTP 502)");
  }
}

// Without --web the service answers from the index alone, as it always has, and reaches no
// address: not for a search, a spelling, a completion or the cached copy of a web address.
TEST_F(WebGateway, WithoutWebSourcesNothingIsSentAnywhere) {
  WebSourcePeer engine(WebFormat::SearXNG);
  engine.setAnyQuery(10);
  LoopbackHttpServer pages;
  pages.setPage("/zebra.html", "<html><body>zebra</body></html>");
  const auto service = serve({});

  const auto result = Search(*service, "zebra");
  EXPECT_EQ(Urls(*result),
            (std::vector<std::string>{corpus.url("zebra.html"), corpus.url("notes/zebra.txt")}));
  EXPECT_EQ(result->searchComments, "");
  EXPECT_TRUE(result->estimateIsExact);
  auto port = MakeGoogleSearchPort(false, service->endpoint(), nullptr);
  EXPECT_EQ(port->doSpellingSuggestion("k", "zebar"), "zebra");
  EXPECT_EQ(CachedPage(*service, "k", pages.url("/zebra.html")), "");
  EXPECT_EQ(ScrapeSuggest(test::HttpGet(service->port(), "/complete/search?qu=zeb").body),
            std::vector<std::string>{"zebra => 2 results"});
  EXPECT_TRUE(engine.server().requestedPaths().empty());
  EXPECT_TRUE(pages.requestedPaths().empty());
}

// The engines know words the index does not: their correction first, the index's when they
// have none.
TEST_F(WebGateway, SpellingComesFromTheEnginesCorrectionsElseFromTheIndex) {
  WebSourcePeer engine(WebFormat::SearXNG);
  engine.setCorrections("okapy", {"okapi"});
  engine.setCorrections("giraffee savanna", {"giraffe savannah"});
  const auto service = serve({engine.entry()});
  auto port = MakeGoogleSearchPort(false, service->endpoint(), nullptr);
  const struct {
    const char *phrase;
    const char *suggestion;
  } cases[] = {
      {"okapy", "okapi"},                                // only the engine knows it
      {"giraffee savanna", "giraffe savannah"},          // the engine's over the index's
      {"zebar", "zebra"},                                // no correction: the index's
      {"qqqqxxxx", ""},                                  // neither has one
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.phrase);
    EXPECT_EQ(port->doSpellingSuggestion("k", c.phrase), c.suggestion);
  }
}

// Suggest: the index's completions with their counts, then the engines' that are not already
// there, written so that the program's scraper reads each whole; Sets asks no engine.
TEST_F(WebGateway, SuggestAddsTheEnginesCompletionsAndSetsStaysLocal) {
  WebSourcePeer searx(WebFormat::SearXNG);
  WebSourcePeer yacy(WebFormat::YaCy);
  searx.setCompletions("zeb", {"Zebra", "zebra crossing", "zebu, cattle"});
  yacy.setCompletions("zeb", {"zebra crossing", "zebrafish \"danio\""});
  yacy.setCompletions("xyz", {"xyzzy"});
  const auto service = serve({searx.entry(), yacy.entry()});
  const struct {
    const char *target;
    std::vector<std::string> lines;
  } cases[] = {
      {"/complete/search?hl=en&js=true&qu=zeb",
       {"zebra => 2 results", "zebra crossing => ", "zebu cattle => ",
        "zebrafish \"danio\" => "}},
      {"/complete/search?hl=en&js=true&qu=xyz", {"xyzzy => "}},
      {"/complete/search?hl=en&js=true&qu=", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.target);
    const test::HttpAnswer answer = test::HttpGet(service->port(), c.target);
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(ScrapeSuggest(answer.body), c.lines) << answer.body;
  }
  const std::size_t asked = searx.server().requestedPaths().size();
  const test::HttpAnswer sets =
      test::HttpGet(service->port(), "/sets?hl=en&q1=zebra&q2=giraffe&btn=Small+Set");
  EXPECT_EQ(sets.status, 200);
  EXPECT_EQ(searx.server().requestedPaths().size(), asked);
}

// The cached copy of a web result the key's search returned is fetched, answered, and indexed,
// so that a later search finds the page with the engine and the page's host both gone; an
// address no search of that key returned is never fetched.
TEST_F(WebGateway, ACachedPageOfAReturnedResultIsFetchedAndThenFoundOffline) {
  auto engine = std::make_unique<WebSourcePeer>(WebFormat::SearXNG);
  auto site = std::make_unique<LoopbackHttpServer>();
  const std::string page =
      "<html><head><title>Quagga notes</title></head><body><p>The quagga was a plains zebra "
      "with stripes on its front half only.</p></body></html>";
  site->setPage("/quagga.html", page);
  site->setPage("/elsewhere.html", "<html><body>never to be fetched</body></html>");
  const std::string url = site->url("/quagga.html");
  PeerResult result;
  result.url = url;
  result.title = "Quagga notes";
  result.content = "The quagga, an extinct zebra.";
  engine->setResults("quagga", {result});
  const std::string entry = engine->entry();
  const auto service = serve({entry});

  ASSERT_EQ(Urls(*Search(*service, "quagga", 0, "k")), std::vector<std::string>{url});
  // Not for another key, nor for an address no search returned.
  EXPECT_EQ(CachedPage(*service, "other-key", url), "");
  EXPECT_EQ(CachedPage(*service, "k", site->url("/elsewhere.html")), "");
  EXPECT_TRUE(site->requestedPaths().empty());

  EXPECT_EQ(CachedPage(*service, "k", url), page);
  EXPECT_EQ(site->requestedPaths(), std::vector<std::string>{"/quagga.html"});
  ASSERT_TRUE(WaitForIndexed(*service, url));

  engine.reset();
  site.reset();
  const auto offline = Search(*service, "stripes quagga");
  EXPECT_EQ(Urls(*offline), std::vector<std::string>{url});
  EXPECT_EQ(offline->searchComments.rfind("Searched this computer; left out " + entry + " (", 0),
            0u)
      << offline->searchComments;
  // The copy now comes from the index, for any key.
  EXPECT_NE(CachedPage(*service, "other-key", url).find("The quagga was a plains zebra"),
            std::string::npos);
}

// The pages the user visited are indexed for local searches only: with them in the index, a web
// search, a spelling and a completion send the engine the typed words and nothing else.
TEST_F(WebGateway, VisitedPagesNeverLeaveTheMachine) {
  WebSourcePeer engine(WebFormat::SearXNG);
  engine.setAnyQuery(5);
  std::vector<std::string> args = test::VisitServiceArgs(corpus.folder() + "/..");
  args.insert(args.end(), {"--web", engine.entry()});
  SearchdProcess service(corpus.db(), args);
  const std::string visited = "http://mail.example.test/inbox/4711";
  ASSERT_EQ(test::PostVisit(service.port(), visited, "Inbox: okapi plans",
                            "The zebra meeting about the okapi plans is on Tuesday.")
                .status,
            202);
  ASSERT_TRUE(WaitForIndexed(service, visited));

  const auto result = Search(service, "zebra", 0, test::kVisitKey);
  const auto urls = Urls(*result);
  EXPECT_NE(std::find(urls.begin(), urls.end(), visited), urls.end());  // found here
  auto port = MakeGoogleSearchPort(false, service.endpoint(), nullptr);
  port->doSpellingSuggestion(test::kVisitKey, "zebar");
  test::HttpGet(service.port(), "/complete/search?hl=en&js=true&qu=zeb");

  const std::vector<std::string> asked = engine.server().requestedPaths();
  ASSERT_FALSE(asked.empty());
  for (const std::string &target : asked) {
    SCOPED_TRACE(target);
    EXPECT_TRUE(target.starts_with("/search?q=zebra&format=json&pageno=") ||
                target.starts_with("/search?q=zebar&format=json&pageno=") ||
                target == "/autocompleter?q=zeb");
    for (const std::string &line : engine.server().requestHeaders(target)) {
      for (const char *secret : {"okapi", "mail.example", "4711", "Tuesday"})
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
    }
  }
}

// Searching again from the start shows the page the user visited since the last search of the
// same words: the merged list is made anew, the engine asked again.
TEST_F(WebGateway, ASearchFromTheStartShowsWhatWasVisitedSinceTheLastOne) {
  WebSourcePeer engine(WebFormat::SearXNG);
  engine.setResults("zebra", test::NumberedResults("savanna.example", "zebra", 30));
  std::vector<std::string> args = test::VisitServiceArgs(corpus.folder() + "/..");
  args.insert(args.end(), {"--web", engine.entry()});
  SearchdProcess service(corpus.db(), args);
  const std::string visited = "http://herds.example.test/zebra-migration";

  const auto before = Urls(*Search(service, "zebra", 0, test::kVisitKey));
  ASSERT_FALSE(before.empty());
  EXPECT_EQ(std::find(before.begin(), before.end(), visited), before.end());
  ASSERT_EQ(test::PostVisit(service.port(), visited, "Zebra migration",
                            "The zebra herds cross the river in July.")
                .status,
            202);
  ASSERT_TRUE(WaitForIndexed(service, visited));

  const auto after = Urls(*Search(service, "zebra", 0, test::kVisitKey));
  EXPECT_NE(std::find(after.begin(), after.end(), visited), after.end());
  EXPECT_EQ(engine.resultRequests(), 2);  // the engine was asked again too
}

// A service its owner's program started (--secret, no key file) answers its owner alone with
// web sources too: without the proof nothing reaches an engine.
TEST_F(WebGateway, TheOwnersProofIsStillRequired) {
  WebSourcePeer engine(WebFormat::SearXNG);
  engine.setAnyQuery(3);
  engine.setCompletions("zeb", {"zebra crossing"});
  const std::string secret = corpus.folder() + "/../searchd.secret";
  test::writeBytes(secret, test::kVisitSecret);
  ::chmod(secret.c_str(), 0600);
  SearchdProcess service(corpus.db(), {"--secret", secret, "--web", engine.entry()});

  const std::string envelope =
      "<?xml version=\"1.0\"?><SOAP-ENV:Envelope "
      "xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
      "xmlns:ns1=\"urn:GoogleSearch\"><SOAP-ENV:Body><ns1:doGoogleSearch><key>any-key</key>"
      "<q>zebra</q><start>0</start><maxResults>10</maxResults><filter>false</filter><restrict/>"
      "<safeSearch>false</safeSearch><lr/><ie/><oe/></ns1:doGoogleSearch></SOAP-ENV:Body>"
      "</SOAP-ENV:Envelope>";
  const test::HttpAnswer search = test::HttpExchange(
      service.port(), "POST /search/beta2 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
                      "Content-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                          std::to_string(envelope.size()) + "\r\n\r\n" + envelope);
  EXPECT_EQ(search.status, 403);
  EXPECT_EQ(test::HttpGet(service.port(), "/complete/search?hl=en&js=true&qu=zeb").status, 403);
  EXPECT_TRUE(engine.server().requestedPaths().empty());

  // The owner's program, with the proof, searches through the engine.
  SetOwnDocumentService(OwnSearchService{"127.0.0.1", service.port(), secret});
  const auto result = Search(service, "zebra", 0, "unassigned");
  SetOwnDocumentService(std::nullopt);
  EXPECT_EQ(Urls(*result).size(), 5u);  // two of the index, three of the engine
  EXPECT_EQ(result->searchComments, "Searched this computer, " + engine.entry());
}

}  // namespace
}  // namespace trawlix
