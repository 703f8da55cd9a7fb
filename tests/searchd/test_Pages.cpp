// The service's HTTP side: the Suggest and Sets pages in the exact forms the program's scrapers
// cut apart, the help page, and how requests that are malformed or out of bounds are answered.

// The service's own headers first: Xapian must come before any Qt header.
#include "searchd/Pages.h"

#include "searchd/SearchdFixture.h"
#include "web/SuggestionPages.h"

#include <gtest/gtest.h>

namespace trawlix {
namespace {

using test::FixtureCorpus;
using test::HttpGet;
using test::SearchdProcess;

class Pages : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    corpus_ = new FixtureCorpus;
    ASSERT_EQ(corpus_->index().exitCode, 0);
    service_ = new SearchdProcess(corpus_->db());
  }
  static void TearDownTestSuite() {
    delete service_;
    delete corpus_;
  }
  static int port() { return service_->port(); }

  static FixtureCorpus *corpus_;
  static SearchdProcess *service_;
};

FixtureCorpus *Pages::corpus_ = nullptr;
SearchdProcess *Pages::service_ = nullptr;

TEST_F(Pages, SuggestCompletesTheLastWordInTheScrapersForm) {
  const struct {
    const char *target;
    std::vector<std::string> lines;
  } cases[] = {
      {"/complete/search?hl=en&js=true&qu=zeb", {"zebra => 2 results"}},
      {"/complete/search?hl=en&js=true&qu=uncom", {"uncommon => 3 results"}},
      // The most frequent completion first.
      {"/complete/search?hl=en&js=true&qu=gi", {"giraffe => 2 results"}},
      {"/complete/search?hl=en&js=true&qu=green%20te", {"green tea => 1 result"}},
      // The client does not encode the phrase: blanks arrive raw in the request line.
      {"/complete/search?hl=en&js=true&qu=green te", {"green tea => 1 result"}},
      {"/complete/search?hl=en&js=true&qu=zebra%20gir", {"zebra giraffe => 1 result"}},
      {"/complete/search?hl=en&js=true&qu=xyzzy", {}},
      {"/complete/search?hl=en&js=true&qu=", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.target);
    const test::HttpAnswer answer = HttpGet(port(), c.target);
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body.rfind("sendRPCDone(frameElement, ", 0), 0u) << answer.body;
    EXPECT_EQ(ScrapeSuggest(answer.body), c.lines) << answer.body;
  }
}

TEST(SuggestForm, CountsKeepTheirThousandsSeparatorsAndAHostilePhraseCannotBreakTheForm) {
  const std::vector<searchd::Completion> completions{
      {"alpha", 1234567}, {"alpha beta", 1000}, {"alphabet", 1}};
  for (const std::string phrase : {"alpha", "a\", new Array(\"x\"), new Array(\"y", "<\\>\n"}) {
    SCOPED_TRACE(phrase);
    EXPECT_EQ(ScrapeSuggest(searchd::SuggestAnswer(phrase, completions)),
              (std::vector<std::string>{"alpha => 1,234,567 results",
                                        "alpha beta => 1,000 results", "alphabet => 1 result"}));
  }
}

TEST_F(Pages, SetsListsTheGivenItemsThenRelatedWordsInTheScrapersForm) {
  // Items as the client sends them: q1..qN joined with ";", blanks as %20.
  const test::HttpAnswer answer =
      HttpGet(port(), "/sets?hl=en&q1=zebra;q2=%20giraffe;&btn=Large%20Set");
  ASSERT_EQ(answer.status, 200);
  const std::vector<std::string> items = ScrapeSets(answer.body);
  ASSERT_GE(items.size(), 3u) << answer.body;
  EXPECT_EQ(items[0], "zebra");
  EXPECT_EQ(items[1], "giraffe");  // trimmed
  EXPECT_NE(std::find(items.begin(), items.end(), "savanna"), items.end()) << answer.body;
  for (std::size_t i = 2; i < items.size(); ++i) {
    EXPECT_NE(items[i], "the");  // common words are no related items
    EXPECT_NE(items[i], "zebras");
  }
}

// The page is HTML: an item's markup must not take effect in it, and the scraper, which reads
// the page as HTML, gets back the item as it was sent.
TEST_F(Pages, SetsEscapesTheItemsItEchoesAndTheScraperReadsThemBack) {
  const struct {
    const char *sent;  // as the client encodes it
    const char *item;
    const char *raw;   // what must not stand in the page
  } cases[] = {
      {"%3Cb%3Ex%26y", "<b>x&y", "<b>x"},
      {"debian%20%22policy%22%20%26%20python", "debian \"policy\" & python", "\"policy\""},
      {"%3C%2Fcenter%3E%3C%2Fa%3E%3C%2Ffont%3E%3Cscript%3E", "</center></a></font><script>",
       "<script>"},
      {"%26amp%3B%20%26%2360%3B", "&amp; &#60;", "&amp; &#60;"},
      {"Gr%C3%BC%C3%9Fe%20%E2%80%94%20%E6%97%A5", "Gr\u00fc\u00dfe \u2014 \u65e5", nullptr},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.item);
    const test::HttpAnswer answer =
        HttpGet(port(), std::string("/sets?hl=en&q1=") + c.sent + ";&btn=Large%20Set");
    ASSERT_EQ(answer.status, 200);
    const std::vector<std::string> items = ScrapeSets(answer.body);
    ASSERT_FALSE(items.empty()) << answer.body;
    EXPECT_EQ(items.front(), c.item);
    if (c.raw) {
      EXPECT_EQ(answer.body.find(c.raw), std::string::npos) << answer.body;
    }
  }
}

TEST_F(Pages, SuggestWritesTheTypedPhraseBackWithItsSigns) {
  // Signs between the words are no words: they neither hide completions nor get lost.
  const struct {
    const char *sent;
    std::vector<std::string> lines;
  } cases[] = {
      {"green%20%26%20te", {"green & tea => 1 result"}},
      {"%22green%22%20%3Cte", {"\"green\" <tea => 1 result"}},
      {"%26", {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.sent);
    const test::HttpAnswer answer =
        HttpGet(port(), std::string("/complete/search?hl=en&js=true&qu=") + c.sent);
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(ScrapeSuggest(answer.body), c.lines) << answer.body;
  }
}

TEST_F(Pages, ServesTheHelpPageAndTheDescriptionAndNothingElse) {
  const test::HttpAnswer help = HttpGet(port(), "/pub/trawlix/Trawlix.htm");
  EXPECT_EQ(help.status, 200);
  EXPECT_NE(help.body.find("<title>Trawlix"), std::string::npos);
  const test::HttpAnswer wsdl = HttpGet(port(), "/GoogleSearch.wsdl");
  EXPECT_EQ(wsdl.status, 200);
  EXPECT_NE(wsdl.body.find("location=\"" + service_->endpoint() + "\""), std::string::npos);
  for (const char *target : {"/", "/search", "/createkey", "/pub/trawlix/other.htm", "/sets/x"}) {
    SCOPED_TRACE(target);
    EXPECT_EQ(HttpGet(port(), target).status, 404);
  }
}

TEST_F(Pages, MalformedOrOversizedRequestsGetAnErrorStatusAndTheServiceGoesOn) {
  const std::string post = "POST /search/beta2 HTTP/1.1\r\nHost: x\r\n";
  const struct {
    const char *name;
    std::string request;
    int status;
  } cases[] = {
      {"not HTTP", "hello there\r\n\r\n", 400},
      {"no path", "GET nothing HTTP/1.1\r\n\r\n", 400},
      {"unknown version", "GET /sets HTTP/3.0\r\n\r\n", 505},
      {"bad header", "GET /sets HTTP/1.1\r\nno colon here\r\n\r\n", 400},
      {"head too large", "GET /sets HTTP/1.1\r\nX: " + std::string(20000, 'a') + "\r\n\r\n", 431},
      {"body too large", post + "Content-Length: 100000000\r\n\r\n", 413},
      {"bad length", post + "Content-Length: 12x\r\n\r\n", 400},
      {"chunked body", post + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 411},
      {"not XML", post + "Content-Length: 9\r\n\r\nnot xml!!", 500},
      {"wrong method", "DELETE /sets HTTP/1.1\r\n\r\n", 405},
      {"GET of the endpoint", "GET /search/beta2 HTTP/1.1\r\n\r\n", 405},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(test::HttpExchange(port(), c.request).status, c.status);
  }
  // A SOAP envelope that is not XML gets a SOAP fault, not just a status.
  EXPECT_NE(test::HttpExchange(port(), cases[8].request).body.find("<SOAP-ENV:Fault>"),
            std::string::npos);
  EXPECT_EQ(HttpGet(port(), "/complete/search?qu=zeb").status, 200);
}

TEST_F(Pages, ClientsThatCloseTheirSideMidRequestGetTheirAnswerAndTheServiceGoesOn) {
  // Half a head, or a head too large, then the client's end of the connection closes: the
  // answer goes out and the connection is finished at once, and nothing of it is touched after.
  const std::string cases[] = {"GET /sets HTTP/1.1\r\nHost: x",
                               "GET /sets HTTP/1.1\r\nX: " + std::string(20000, 'a')};
  for (int round = 0; round < 20; ++round) {
    for (const std::string &request : cases) {
      SCOPED_TRACE(request.substr(0, 20));
      const test::HttpAnswer answer = test::HttpExchange(port(), request, true);
      EXPECT_TRUE(answer.status == 400 || answer.status == 431) << answer.status;
    }
  }
  EXPECT_EQ(HttpGet(port(), "/complete/search?qu=zeb").status, 200);
}

}  // namespace
}  // namespace trawlix
