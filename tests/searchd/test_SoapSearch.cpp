// The program's SOAP client (MakeGoogleSearchPort) against the real trawlix-searchd over loopback,
// on the fixture corpus: rankings, marked snippets, counts and paging, the stored copy, spelling,
// keys and the faults for rejected keys and malformed requests, the service description, and an
// index that cannot be read.

// Xapian's headers come before Qt's, whose keywords they would otherwise trip on.
#include "searchd/Searcher.h"

#include "searchd/SearchdFixture.h"
#include "search/GoogleSearchPort.h"
#include "text/StripHtml.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <thread>

#include <sys/stat.h>

namespace trawlix {
namespace {

using test::FixtureCorpus;
using test::SearchdProcess;

// One corpus and one service for the whole suite: indexing is the slow part.
class SoapSearch : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    corpus_ = new FixtureCorpus;
    const test::CommandResult indexed = corpus_->index();
    ASSERT_EQ(indexed.exitCode, 0) << indexed.err;
    service_ = new SearchdProcess(corpus_->db());
  }
  static void TearDownTestSuite() {
    delete service_;
    delete corpus_;
  }

  static std::unique_ptr<GoogleSearchResult> search(const std::string &q, int start = 0,
                                                    int maxResults = 10, bool filter = true,
                                                    const std::string &key = "any-key") {
    return MakeGoogleSearchPort(false, service_->endpoint(), nullptr)
        ->doGoogleSearch(key, q, start, maxResults, filter, "", false, "", "", "");
  }

  static std::vector<std::string> urls(const GoogleSearchResult &result) {
    std::vector<std::string> out;
    for (const ResultElement &element : result.resultElements) out.push_back(element.URL);
    return out;
  }

  static FixtureCorpus *corpus_;
  static SearchdProcess *service_;
};

FixtureCorpus *SoapSearch::corpus_ = nullptr;
SearchdProcess *SoapSearch::service_ = nullptr;

TEST_F(SoapSearch, RanksByRelevanceAndRequiresEveryWord) {
  const struct {
    const char *q;
    std::vector<std::string> expected;  // the whole result list, in order
  } cases[] = {
      {"zebra", {"zebra.html", "notes/zebra.txt"}},
      {"savanna", {"giraffe.html", "zebra.html"}},
      {"giraffe", {"giraffe.html", "notes/zebra.txt"}},
      {"zebra giraffe", {"notes/zebra.txt"}},          // every word must be there
      {"\"green tea\"", {"tea.html"}},                  // a phrase
      {"kangaroo", {"changelog.Debian.gz"}},            // gzip text is read
      {"secretscriptword", {}},                         // scripts are not text
      {"hiddencomment", {}},                            // nor are comments
      {"zebra -giraffe", {"zebra.html"}},               // a word left out
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.q);
    std::vector<std::string> expected;
    for (const std::string &name : c.expected)
      expected.push_back(name.ends_with(".gz")
                             ? test::ServedUrl(service_->baseUrl(), corpus_->url(name))
                             : corpus_->url(name));
    EXPECT_EQ(urls(*search(c.q)), expected);
  }
}

TEST_F(SoapSearch, ResultsCarryMarkedTitlesAndSnippetsAndTheOldServiceFields) {
  const auto result = search("zebra");
  ASSERT_EQ(result->resultElements.size(), 2u);
  const ResultElement &first = result->resultElements[0];
  EXPECT_EQ(first.title, "<b>Zebra</b> migration");
  EXPECT_NE(first.snippet.find("<b>zebra</b>"), std::string::npos) << first.snippet;
  EXPECT_EQ(first.summary, "Herds crossing the plains");  // the page's description
  EXPECT_TRUE(std::regex_match(first.cachedSize, std::regex("[0-9]+k"))) << first.cachedSize;
  EXPECT_EQ(first.hostName, "");  // files have no host
  EXPECT_EQ(result->resultElements[1].summary, "");  // no description, no summary
  EXPECT_EQ(result->searchQuery, "zebra");
  EXPECT_EQ(result->estimatedTotalResultsCount, 2);
  EXPECT_TRUE(result->estimateIsExact);
  EXPECT_GE(result->searchTime, 0.0);
}

TEST_F(SoapSearch, TextIsEscapedWhereMarkupIsNot) {
  // "&" in the page must arrive as an entity inside the snippet's HTML, never as raw markup.
  const auto result = search("biscuits");
  ASSERT_EQ(result->resultElements.size(), 1u);
  EXPECT_NE(result->resultElements[0].snippet.find("&amp;"), std::string::npos)
      << result->resultElements[0].snippet;
  EXPECT_EQ(result->resultElements[0].title, "Brewing green tea");
  // An apostrophe arrives as an entity that plain-text readers of the snippet (the main window's
  // caption) decode, not as a numeric reference they would show as it is.
  EXPECT_NE(StripHTMLTags(result->resultElements[0].snippet).find("it's ready"), std::string::npos)
      << result->resultElements[0].snippet;
}

TEST_F(SoapSearch, PagesThroughResultsTenAtMostWithOneBasedIndexes) {
  const struct {
    int start, maxResults;
    std::size_t count;
    int startIndex, endIndex;
  } cases[] = {
      {0, 10, 10, 1, 10}, {10, 10, 10, 11, 20}, {20, 10, 5, 21, 25},
      {0, 50, 10, 1, 10},  // more than ten asked: ten given
      {3, 4, 4, 4, 7},     {25, 10, 0, 0, 0},  // past the end: nothing
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << " max " << c.maxResults);
    const auto result = search("common", c.start, c.maxResults);
    EXPECT_EQ(result->resultElements.size(), c.count);
    EXPECT_EQ(result->startIndex, c.startIndex);
    EXPECT_EQ(result->endIndex, c.endIndex);
    EXPECT_EQ(result->estimatedTotalResultsCount, 25);
  }
}

TEST_F(SoapSearch, ServesTheStoredCopyByAddress) {
  auto port = MakeGoogleSearchPort(false, service_->endpoint(), nullptr);
  const std::string stored = test::readBytes(corpus_->path("tea.html"));
  const std::vector<unsigned char> page = port->doGetCachedPage("k", corpus_->url("tea.html"));
  EXPECT_EQ(std::string(page.begin(), page.end()), stored);
  EXPECT_TRUE(port->doGetCachedPage("k", "file:///not/indexed.html").empty());
}

TEST_F(SoapSearch, SuggestsSpellingsFromTheIndex) {
  const struct {
    const char *phrase;
    const char *suggestion;
  } cases[] = {
      {"zebar", "zebra"},
      {"giraffee savanna", "giraffe savanna"},  // known words stay
      {"zebra", ""},                            // nothing to correct
      {"qqqqxxxx", ""},                         // nothing close
  };
  auto port = MakeGoogleSearchPort(false, service_->endpoint(), nullptr);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.phrase);
    EXPECT_EQ(port->doSpellingSuggestion("k", c.phrase), c.suggestion);
  }
}

TEST_F(SoapSearch, RejectsThePlaceholderAndEmptyKeysWithTheOldServiceFault) {
  for (const std::string key : {"", "unassigned"}) {
    SCOPED_TRACE(key);
    try {
      search("zebra", 0, 10, true, key);
      FAIL() << "accepted";
    } catch (const SoapError &error) {
      EXPECT_EQ(error.faultcode(), "SOAP-ENV:Server");
      EXPECT_EQ(error.faultstring(),
                "Exception from service object: Invalid authorization key: " + key);
    }
  }
}

TEST_F(SoapSearch, RefusesRequestsOutOfBoundsWithAFault) {
  const struct {
    const char *name;
    std::string q;
    int start, maxResults;
  } cases[] = {
      {"negative start", "zebra", -1, 10},
      {"no results wanted", "zebra", 0, 0},
      {"query too long", std::string(3000, 'z'), 0, 10},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    try {
      search(c.q, c.start, c.maxResults);
      FAIL() << "accepted";
    } catch (const SoapError &error) {
      EXPECT_EQ(error.faultcode(), "SOAP-ENV:Server");
      EXPECT_EQ(error.faultstring().rfind("Exception from service object: ", 0), 0u);
    }
  }
  EXPECT_EQ(search("zebra")->resultElements.size(), 2u);  // still serving
}

TEST_F(SoapSearch, TheServiceDescriptionLeadsTheClientToTheEndpoint) {
  auto port = MakeGoogleSearchPort(true, service_->baseUrl() + "/GoogleSearch.wsdl", nullptr);
  EXPECT_EQ(port->endpoint(), service_->endpoint());
  EXPECT_EQ(port->doGoogleSearch("k", "zebra", 0, 10, true, "", false, "", "", "")
                ->resultElements.size(),
            2u);
}

// --- An index that cannot be read --------------------------------------------------------------

// Whether the service opens the index at db, answers one request and fails the other.
bool answersOnlyTheFirst(const std::string &db, const searchd::SearchRequest &answered,
                         const searchd::SearchRequest &failed) {
  try {
    searchd::Searcher searcher(db);
    searcher.search(answered);
  } catch (const Xapian::Error &) {
    return false;
  }
  try {
    searchd::Searcher(db).search(failed);
    return false;
  } catch (const Xapian::Error &) {
    return true;
  }
}

// An index cut short (a full disk, a copy stopped half way) may still open, and fail only where
// a read reaches past its end: every interface answers that as it answers an index that cannot
// be opened, 503 "the index cannot be opened", and the rebuilt index is served again.
TEST(TruncatedIndex, EveryInterfaceAnswers503AndTheRebuiltIndexIsServed) {
  FixtureCorpus corpus;
  // Enough documents that the tables of the index span many blocks.
  constexpr int kPages = 400;
  for (int i = 0; i < kPages; ++i)
    corpus.write("bulk/page" + std::to_string(i) + ".txt",
                 "quagga page number" + std::to_string(i) + " " + std::string(500, 'x'));
  ASSERT_EQ(corpus.index().exitCode, 0);
  // The first and the last results of "quagga": the documents indexed first and last, whose
  // data the start and the end of the index hold.
  searchd::SearchRequest firstOnes;
  firstOnes.q = "quagga";
  searchd::SearchRequest lastOnes = firstOnes;
  lastOnes.start = kPages - 8;
  // Cut a table where the index still opens and serves the first, but not the last.
  const std::string whole = corpus.db() + ".whole";
  std::filesystem::copy(corpus.db(), whole);
  bool cut = false;
  for (const std::string table : {"docdata", "postlist"}) {
    const std::string file = "/" + table + ".glass";
    const std::uintmax_t size = std::filesystem::file_size(whole + file);
    for (std::uintmax_t keep = size - 8192; keep > 0 && !cut; keep -= 8192) {
      std::filesystem::copy_file(whole + file, corpus.db() + file,
                                 std::filesystem::copy_options::overwrite_existing);
      std::filesystem::resize_file(corpus.db() + file, keep);
      cut = answersOnlyTheFirst(corpus.db(), firstOnes, lastOnes);
    }
    if (cut) break;
    std::filesystem::copy_file(whole + file, corpus.db() + file,
                               std::filesystem::copy_options::overwrite_existing);
  }
  ASSERT_TRUE(cut);
  SearchdProcess service(corpus.db());
  auto port = MakeGoogleSearchPort(false, service.endpoint(), nullptr);
  const auto results = [&](const searchd::SearchRequest &request) {
    return port->doGoogleSearch("k", request.q, request.start, 10, false, "", false, "", "", "");
  };
  EXPECT_EQ(results(firstOnes)->resultElements.size(), 10u);  // what the index still holds
  try {
    results(lastOnes);
    ADD_FAILURE() << "answered";
  } catch (const SoapError &error) {
    EXPECT_EQ(error.cause(), "HTTP status 503");
  }
  const std::string envelope =
      "<?xml version=\"1.0\"?><SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/"
      "soap/envelope/\" xmlns:ns1=\"urn:GoogleSearch\"><SOAP-ENV:Body><ns1:doGoogleSearch>"
      "<key>k</key><q>quagga</q><start>" + std::to_string(lastOnes.start) + "</start>"
      "<maxResults>10</maxResults><filter>false</filter></ns1:doGoogleSearch></SOAP-ENV:Body>"
      "</SOAP-ENV:Envelope>";
  const test::HttpAnswer raw = test::HttpExchange(
      service.port(), "POST /search/beta2 HTTP/1.1\r\nContent-Length: " +
                          std::to_string(envelope.size()) + "\r\n\r\n" + envelope);
  EXPECT_EQ(raw.status, 503);
  EXPECT_EQ(raw.body, "the index cannot be opened\n");

  // Rebuilt, it is served again: each answering thread still holding the cut one lets go of it
  // at its first failure.
  std::filesystem::remove_all(corpus.db());
  ASSERT_EQ(corpus.index().exitCode, 0);
  std::size_t found = 0;
  for (int attempt = 0; attempt < 5 && found == 0; ++attempt) {
    try {
      found = results(lastOnes)->resultElements.size();
    } catch (const SoapError &error) {
      EXPECT_EQ(error.cause(), "HTTP status 503");
    }
  }
  EXPECT_EQ(found, 8u);
}

// --- Keys from a key file -------------------------------------------------------------------

// The operator's key commands, run as the operator would.
test::CommandResult keys(const std::vector<std::string> &words, const std::string &file) {
  std::vector<std::string> args{"keys"};
  args.insert(args.end(), words.begin(), words.end());
  args.insert(args.end(), {"--keys", file});
  return test::RunSearchd(args);
}

TEST(SoapKeys, WithAKeyFileOnlyTheOperatorGivesOutAndTakesBackKeys) {
  FixtureCorpus corpus;
  ASSERT_EQ(corpus.index().exitCode, 0);
  const std::string keyFile = corpus.folder() + "/../keys";
  test::writeBytes(keyFile, "# keys\nlisted-key\nsecond-key");  // no final line break
  ::chmod(keyFile.c_str(), 0644);
  SearchdProcess service(corpus.db(), {"--keys", keyFile});
  EXPECT_EQ(test::modeOf(keyFile) & 077, 0u);  // protected at start, not at the first key
  auto port = MakeGoogleSearchPort(false, service.endpoint(), nullptr);
  auto accepted = [&](const std::string &key) {
    try {
      port->doSpellingSuggestion(key, "zebra");
      return true;
    } catch (const SoapError &) {
      return false;
    }
  };
  // The service looks at the key file about once a second.
  auto becomes = [&](const std::string &key, bool wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (accepted(key) != wanted && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return accepted(key) == wanted;
  };
  EXPECT_TRUE(accepted("listed-key"));
  EXPECT_TRUE(accepted("second-key"));
  EXPECT_FALSE(accepted("any-other-key"));
  EXPECT_FALSE(accepted("# keys"));

  // The page gives out nothing and sends the visitor to the operator.
  const test::HttpAnswer page = test::HttpGet(service.port(), "/accounts/NewAccount");
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("Ask the person who runs it"), std::string::npos) << page.body;
  EXPECT_EQ(page.body.find("<code"), std::string::npos);
  EXPECT_EQ(test::readBytes(keyFile), "# keys\nlisted-key\nsecond-key");

  const test::CommandResult added = keys({"add"}, keyFile);
  ASSERT_EQ(added.exitCode, 0) << added.err;
  const std::string issued = added.out.substr(0, added.out.find('\n'));
  EXPECT_TRUE(std::regex_match(issued, std::regex("[A-Za-z0-9_-]{32}"))) << added.out;
  EXPECT_EQ(test::readBytes(keyFile), "# keys\nlisted-key\nsecond-key\n" + issued + "\n");
  EXPECT_TRUE(becomes(issued, true));

  EXPECT_EQ(keys({"list"}, keyFile).out, "listed-key\nsecond-key\n" + issued + "\n");
  EXPECT_EQ(keys({"revoke", "listed-key"}, keyFile).exitCode, 0);
  EXPECT_TRUE(becomes("listed-key", false));
  EXPECT_TRUE(accepted(issued));
  EXPECT_EQ(test::modeOf(keyFile), 0600u);
  const test::CommandResult unknown = keys({"revoke", "never-issued"}, keyFile);
  EXPECT_EQ(unknown.exitCode, 1);
  EXPECT_NE(unknown.err.find("no such key"), std::string::npos) << unknown.err;
}

TEST(SoapKeys, AKeyFileIsCreatedForItsOwnerOnly) {
  QTemporaryDir dir;
  const std::string keyFile = dir.path().toStdString() + "/new-keys";
  ASSERT_EQ(keys({"add"}, keyFile).exitCode, 0);
  EXPECT_EQ(test::modeOf(keyFile), 0600u);
}

TEST(SoapKeys, WithoutAKeyFileThePageSaysAnyKeyWorksAndEveryModeIsRateLimited) {
  FixtureCorpus corpus;
  SearchdProcess open(corpus.db());
  const test::HttpAnswer page = test::HttpGet(open.port(), "/accounts/NewAccount");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.head.find("Cache-Control: no-store"), std::string::npos);
  EXPECT_NE(page.body.find("accepts any key"), std::string::npos) << page.body;
  EXPECT_TRUE(
      std::regex_search(page.body, std::regex("<code id=\"key\">[A-Za-z0-9_-]{32}</code>")));

  const std::string keyFile = corpus.folder() + "/../keys";
  test::writeBytes(keyFile, "k\n");
  SearchdProcess shared(corpus.db(), {"--keys", keyFile});
  for (SearchdProcess *service : {&open, &shared}) {
    std::vector<int> statuses;
    for (int i = 0; i < 30; ++i)
      statuses.push_back(test::HttpGet(service->port(), "/accounts/NewAccount").status);
    EXPECT_EQ(statuses.front(), 200);
    EXPECT_EQ(statuses.back(), 429);
  }
  EXPECT_EQ(test::readBytes(keyFile), "k\n");
}

}  // namespace
}  // namespace trawlix
