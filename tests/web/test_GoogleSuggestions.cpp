// The two suggestion services as the program asks them: the real trawlix-searchd over loopback,
// and a scripted server for what is sent and for answers that fit no rule.
#include "web/GoogleSuggestions.h"

#include "peers/LoopbackHttpServer.h"
#include "searchd/SearchdFixture.h"
#include "support/ClosedPort.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace trawlix {
namespace {

using Lines = std::vector<std::string>;
using test::HttpPage;
using test::LoopbackHttpServer;

// The Suggest or Sets host setting for a service on a loopback port.
std::string HostAt(int port) { return "127.0.0.1:" + std::to_string(port); }

class LocalService : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    corpus_ = new test::FixtureCorpus;
    ASSERT_EQ(corpus_->index().exitCode, 0);
    service_ = new test::SearchdProcess(corpus_->db());
  }
  static void TearDownTestSuite() {
    delete service_;
    delete corpus_;
  }

  const std::string host = HostAt(service_->port());
  static test::FixtureCorpus *corpus_;
  static test::SearchdProcess *service_;
};

test::FixtureCorpus *LocalService::corpus_ = nullptr;
test::SearchdProcess *LocalService::service_ = nullptr;

TEST_F(LocalService, SuggestCompletesThePhraseAsTyped) {
  const struct {
    const char *phrase;
    Lines lines;
  } cases[] = {
      {"zeb", {"zebra => 2 results"}},
      {"green te", {"green tea => 1 result"}},
      {"zebra gir", {"zebra giraffe => 1 result"}},
      // The service gets these phrases whole. Cut at the "&" or the "#", they would ask for
      // completions of "zebra".
      {"zebra&qu=gir", {}},
      {"zebra#gir", {"zebra#giraffe => 1 result"}},
      {"xyzzy", {}},
      {"", {}},
  };
  for (const auto &c : cases) EXPECT_EQ(GoogleSuggest(host, c.phrase), c.lines) << c.phrase;
}

TEST_F(LocalService, SetsStartsWithTheItemsAndAddsRelatedWords) {
  const Lines items = GoogleSets(host, "zebra, giraffe");
  ASSERT_GE(items.size(), 3u);
  EXPECT_EQ(items[0], "zebra");
  EXPECT_EQ(items[1], "giraffe");
  EXPECT_NE(std::find(items.begin(), items.end(), "savanna"), items.end());
  EXPECT_EQ(GoogleSets(host, "AT&T;x=1").front(), "AT&T;x=1");
}

// What the user typed comes back as typed, through the service's page and the program's
// scraper: the service escapes the Sets page (it is HTML) and the scraper reads it as HTML.
TEST_F(LocalService, ItemsAndPhrasesComeBackAsTyped) {
  const struct {
    const char *items;
    Lines echoed;
  } sets[] = {
      {"debian \"policy\" & python", {"debian \"policy\" & python"}},
      {"<b>bold</b>, a&amp;b", {"<b>bold</b>", "a&amp;b"}},
      {"</center></a></font>x", {"</center></a></font>x"}},
      {"Gr\u00fc\u00dfe, caf\u00e9 & cr\u00e8me, \u65e5\u672c",
       {"Gr\u00fc\u00dfe", "caf\u00e9 & cr\u00e8me", "\u65e5\u672c"}},
      {"it's 'quoted' ; x=1", {"it's 'quoted' ; x=1"}},
  };
  for (const auto &c : sets) {
    SCOPED_TRACE(c.items);
    const Lines items = GoogleSets(host, c.items);
    ASSERT_GE(items.size(), c.echoed.size());
    EXPECT_EQ(Lines(items.begin(), items.begin() + static_cast<long>(c.echoed.size())), c.echoed);
  }

  // Suggest completes the last word and keeps the rest as typed; signs between the words are
  // no words, so they neither hide the completions nor get lost.
  const struct {
    const char *phrase;
    Lines lines;
  } suggest[] = {
      {"green & te", {"green & tea => 1 result"}},
      {"\"green\" te", {"\"green\" tea => 1 result"}},
      {"<green> te", {"<green> tea => 1 result"}},
      {"green, te", {"green tea => 1 result"}},  // a comma would split the answer's array
      {"GREEN & TEA", {"GREEN & TEA => 1 result"}},
      {"green & ", {"green & => 1 result"}},
      {"& zeb", {"& zebra => 2 results"}},
      {"& ", {}},
  };
  for (const auto &c : suggest) EXPECT_EQ(GoogleSuggest(host, c.phrase), c.lines) << c.phrase;
}

TEST(SuggestionServices, SendTheBrowserAgentAndTheEncodedQueries) {
  LoopbackHttpServer server;
  const std::string host = HostAt(server.port());
  GoogleSuggest(host, "Alice in Wonderland");
  GoogleSets(host, "a, b");
  EXPECT_EQ(server.requestedPaths(),
            (Lines{"/complete/search?hl=en&js=true&qu=Alice%20in%20Wonderland",
                   "/sets?hl=en&q1=a;q2=%20b;&btn=Large%20Set"}));
  const Lines headers = server.requestHeaders("/sets");
  EXPECT_NE(std::find(headers.begin(), headers.end(),
                      "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)"),
            headers.end());
}

TEST(SuggestionServices, AnswersThatFitNoRuleGiveEmptyLists) {
  LoopbackHttpServer server;
  const std::string host = HostAt(server.port());
  HttpPage failing;
  failing.status = 500;
  failing.body = "<center>error</center>";
  HttpPage huge;
  huge.body = "sendRPCDone(frameElement, \"\", new Array(\"a\"), new Array(\"1\"), new Array(\"\"));" +
              std::string(50u * 1024u * 1024u, ' ');
  for (const HttpPage &page : {failing, huge}) {
    server.setPage("/complete/search", page);
    server.setPage("/sets", page);
    EXPECT_EQ(GoogleSuggest(host, "a"), Lines{});
    EXPECT_EQ(GoogleSets(host, "a"), Lines{});
  }
  const std::string nobody = HostAt(test::ClosedLoopbackPort());
  EXPECT_EQ(GoogleSuggest(nobody, "a"), Lines{});
  EXPECT_EQ(GoogleSets(nobody, "a"), Lines{});
}

}  // namespace
}  // namespace trawlix
