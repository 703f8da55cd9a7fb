// What a reader gets from a search of the real service: results that open (a compressed file is
// served as text by the service itself, and nothing outside the index is), identical documents
// folded into one, accents folded both ways, snippets around the match wherever it is, queries
// that only exclude asking for nothing, and Suggest counts and Sets items that mean something.

#include "searchd/SearchdFixture.h"
#include "search/GoogleSearchPort.h"
#include "web/SuggestionPages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace trawlix {
namespace {

using test::FixtureCorpus;
using test::SearchdProcess;

// A corpus of its own for these behaviours, indexed once, with one service over it.
class Results : public ::testing::Test {
protected:
  // Builds the corpus and indexes it once. Only then is linked.txt swapped for a symlink, so the
  // index holds a regular file that is a link by the time the service serves it. If the indexing
  // assertion fails, this function returns before the service is started.
  static void SetUpTestSuite() {
    corpus_ = new FixtureCorpus;
    FixtureCorpus &c = *corpus_;
    // alpha and beta hold the same text and gamma holds more. With the filter on, the two copies
    // fold into one result next to gamma, giving 2; with it off there are 3.
    const std::string licence = "Permission is granted to copy this quillwort licence.\n";
    c.write("alpha/copyright", licence);
    c.write("beta/copyright", licence);
    c.write("gamma/copyright", licence + "With one extra quillwort clause.\n");
    // Compressed files are given an address on the service rather than their own file address.
    c.writeGzip("manual.txt.gz", "The frobnicator manual: turn the frobnicator left.\n");
    c.writeGzip("guide.html.gz",
                "<html><head><title>Frobnicator guide</title></head><body><p>A frobnicator "
                "guide.</p></body></html>");
    // UTF-8 bytes for the accented letters, split after the last escape so that the "e" that
    // follows is not read as part of it.
    c.write("cafe.txt", "A cr\xc3\xa8me br\xc3\xbbl\xc3\xa9" "e in K\xc3\xb6ln.\n");
    c.write("plain-cafe.txt", "Creme from Koln.\n");
    c.write("greetings.txt",
            "Viele Gr\u00fc\u00dfe aus Z\u00fcrich, sagt der \u00c5ngstr\u00f6m-Fan.\n");
    // Filler grows past 300 KiB, so the only match sits far from the start of the document.
    std::string big;
    while (big.size() < 300 * 1024) big += "filler words about nothing in particular ";
    c.write("big.txt", big + "and at last the zeppelinword appears.\n");
    // "python" is in three documents and "pythonic" in one: the counts Suggest must report for the
    // prefix "pyth".
    c.write("py/a.txt", "python snakes\n");
    c.write("py/b.txt", "python scripts\n");
    c.write("py/c.txt", "pythonic python code\n");
    // Sets: two items that come with two words, and words found everywhere.
    for (int i = 0; i < 6; ++i)
      c.write("packers/p" + std::to_string(i) + ".txt",
              "gzip and bzip2 and lzma compress archives; since data check bug\n");
    // Forty more documents carry "since", "data", "check" and "bug", so those words appear in 46
    // documents. "lzma" appears only in the six that also hold gzip and bzip2.
    for (int i = 0; i < 40; ++i)
      c.write("misc/m" + std::to_string(i) + ".txt",
              "since the data check found a bug number " + std::to_string(i) + "\n");
    c.write("linked.txt", "A file that becomes a link.\n");
    const test::CommandResult indexed = c.index();
    ASSERT_EQ(indexed.exitCode, 0) << indexed.err;
    // The file is replaced after indexing, so the index still lists it as a plain file while on
    // disk it now points at cafe.txt.
    std::filesystem::remove(c.path("linked.txt"));
    std::filesystem::create_symlink(c.path("cafe.txt"), c.path("linked.txt"));
    service_ = new SearchdProcess(c.db());
  }
  // The service is deleted before the corpus that holds its index.
  static void TearDownTestSuite() {
    delete service_;
    delete corpus_;
  }

  // Opens a new client port on each call, with key "k", the first ten results and the filter as
  // asked.
  static std::unique_ptr<GoogleSearchResult> search(const std::string &q, bool filter = true) {
    return MakeGoogleSearchPort(false, service_->endpoint(), nullptr)
        ->doGoogleSearch("k", q, 0, 10, filter, "", false, "", "", "");
  }
  // The URLs in the order the service ranked them.
  static std::vector<std::string> urls(const std::string &q, bool filter = true) {
    std::vector<std::string> out;
    const auto result = search(q, filter);
    for (const ResultElement &element : result->resultElements) out.push_back(element.URL);
    return out;
  }
  // The address under which the service itself serves a corpus file, used for the compressed ones.
  static std::string served(const std::string &name) {
    return test::ServedUrl(service_->baseUrl(), corpus_->url(name));
  }
  // The path and query of an address on the service.
  static std::string target(const std::string &url) {
    // Assumes the URL begins with the service's base URL and keeps what follows it.
    return url.substr(service_->baseUrl().size());
  }

  static FixtureCorpus *corpus_;
  static SearchdProcess *service_;
};

FixtureCorpus *Results::corpus_ = nullptr;
SearchdProcess *Results::service_ = nullptr;

TEST_F(Results, ACompressedFileOpensAsTextServedByTheServiceAndNothingOutsideTheIndexIs) {
  const std::vector<std::string> found = urls("frobnicator");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_TRUE(std::find(found.begin(), found.end(), served("manual.txt.gz")) != found.end());
  EXPECT_TRUE(std::find(found.begin(), found.end(), served("guide.html.gz")) != found.end());

  // Fetching the served address returns the decompressed text, typed by the extension that
  // precedes ".gz".
  const test::HttpAnswer text = test::HttpGet(service_->port(), target(served("manual.txt.gz")));
  EXPECT_EQ(text.status, 200);
  EXPECT_NE(text.head.find("Content-Type: text/plain; charset=utf-8"), std::string::npos);
  EXPECT_EQ(text.body, "The frobnicator manual: turn the frobnicator left.\n");
  const test::HttpAnswer page = test::HttpGet(service_->port(), target(served("guide.html.gz")));
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.head.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
  EXPECT_NE(page.body.find("<title>Frobnicator guide</title>"), std::string::npos);

  // Plain text and HTML files keep their own address.
  EXPECT_EQ(urls("zeppelinword"), std::vector<std::string>{corpus_->url("big.txt")});

  const struct {
    const char *name;
    std::string target;
  } refused[] = {
      {"a file outside the index", "/doc?u=file%3A///etc/passwd"},
      {"a file beside the indexed ones",
       "/doc?u=" + target(served("manual.txt.gz")).substr(7) + "x"},
      {"no address", "/doc"},
      {"an indexed file that has become a link",
       target(test::ServedUrl(service_->baseUrl(), corpus_->url("linked.txt")))},
  };
  for (const auto &r : refused) {
    SCOPED_TRACE(r.name);
    EXPECT_EQ(test::HttpGet(service_->port(), r.target).status, 404);
  }
  // A POST to the same address that a GET serves is answered 405.
  EXPECT_EQ(test::HttpExchange(service_->port(), "POST " + target(served("manual.txt.gz")) +
                                                     " HTTP/1.1\r\nContent-Length: 0\r\n\r\n")
                .status,
            405);
}

TEST_F(Results, IdenticalDocumentsAreOneResultWithTheFilterOnAndAllWithItOff) {
  const auto folded = search("quillwort");
  EXPECT_EQ(folded->resultElements.size(), 2u);  // one of the two copies, and the longer one
  EXPECT_TRUE(folded->documentFiltering);
  const auto all = search("quillwort", false);
  EXPECT_EQ(all->resultElements.size(), 3u);
  EXPECT_FALSE(all->documentFiltering);
}

TEST_F(Results, EitherSpellingOfAnAccentedWordFindsBoth) {
  const std::vector<std::string> both{corpus_->url("cafe.txt"), corpus_->url("plain-cafe.txt")};
  // The plain, the accented and the upper-case accented spellings must each find both files,
  // compared after sorting because rank order may differ.
  for (const char *q : {"creme", "cr\xc3\xa8me", "koln", "k\xc3\xb6ln", "CR\xc3\x88ME"}) {
    SCOPED_TRACE(q);
    std::vector<std::string> found = urls(q);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, both);
  }
  // Even for the plain query, the snippet marks the word as cafe.txt writes it, with its accent.
  const auto result = search("creme");
  for (const ResultElement &element : result->resultElements) {
    if (element.URL != corpus_->url("cafe.txt")) continue;
    EXPECT_NE(element.snippet.find("<b>cr\xc3\xa8me</b>"), std::string::npos) << element.snippet;
  }
}

TEST_F(Results, TheSnippetShowsAMatchDeepInALargeDocument) {
  const auto result = search("zeppelinword");
  ASSERT_EQ(result->resultElements.size(), 1u);
  const std::string &snippet = result->resultElements[0].snippet;
  EXPECT_NE(snippet.find("<b>zeppelinword</b>"), std::string::npos) << snippet;
  // The leading "..." shows the snippet was cut out of the middle of the document, and its size
  // stays small although the document is over 300 KiB.
  EXPECT_TRUE(snippet.starts_with("...")) << snippet;
  EXPECT_LT(snippet.size(), 400u);
}

TEST_F(Results, AQueryOfOnlyExcludedWordsFindsNothing) {
  // Covers a single exclusion, several exclusions, and one padded with spaces.
  for (const char *q : {"-frobnicator", "-frobnicator -python", " -quillwort "}) {
    SCOPED_TRACE(q);
    const auto result = search(q);
    EXPECT_TRUE(result->resultElements.empty());
    EXPECT_EQ(result->estimatedTotalResultsCount, 0);
  }
  // Three documents hold "python" and one of them holds "snakes", leaving 2.
  EXPECT_EQ(urls("python -snakes").size(), 2u);  // with a word to find, exclusion works
}

TEST_F(Results, SuggestCountsTheDocumentsOfEachWordItself) {
  const std::vector<std::string> lines =
      ScrapeSuggest(test::HttpGet(service_->port(), "/complete/search?qu=pyth").body);
  // Each completion carries its own document count, in singular or plural.
  EXPECT_EQ(lines, (std::vector<std::string>{"python => 3 results", "pythonic => 1 result"}));
}

// The index holds folded words ("grusse"), but what Suggest offers is written as the user typed
// it, with the rest of the word as the documents write it.
TEST_F(Results, SuggestKeepsTheTypedSpellingAndCompletesWordsAsTheDocumentsWriteThem) {
  const struct {
    const char *typed;
    const char *line;
  } cases[] = {
      {"Gr\u00fc\u00dfe", "Gr\u00fc\u00dfe => 1 result"},
      {"Gr\u00fc", "Gr\u00fc\u00dfe => 1 result"},
      {"gr\u00fc", "gr\u00fc\u00dfe => 1 result"},
      {"viele Gr\u00fc", "viele Gr\u00fc\u00dfe => 1 result"},
      {"Viele & GRU", "Viele & gr\u00fc\u00dfe => 1 result"},
      {"grusse", "grusse => 1 result"},  // typed whole: the user's spelling stays
      {"Z\u00fcr", "Z\u00fcrich => 1 result"},
      {"zur", "z\u00fcrich => 1 result"},
      {"angs", "\u00e5ngstr\u00f6m => 1 result"},
      {"\u00c5ngstr\u00f6m-F", "\u00c5ngstr\u00f6m-Fan => 1 result"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.typed);
    // The typed text is percent-encoded, so "&", spaces and UTF-8 bytes reach the service intact.
    const std::string target = "/complete/search?qu=" + test::PercentEncoded(c.typed);
    EXPECT_EQ(ScrapeSuggest(test::HttpGet(service_->port(), target).body),
              std::vector<std::string>{c.line});
  }
}

TEST_F(Results, SetsAnswersWithWordsThatComeWithTheItemsNotWordsFoundEverywhere) {
  // Asks for a small set seeded with gzip and bzip2.
  const std::vector<std::string> items = ScrapeSets(
      test::HttpGet(service_->port(), "/sets?hl=en&q1=gzip&q2=bzip2&btn=Small+Set").body);
  // The two seeds come back first. The next two items must include lzma and none of the words that
  // are spread across every document.
  ASSERT_GE(items.size(), 4u);
  EXPECT_EQ(items[0], "gzip");
  EXPECT_EQ(items[1], "bzip2");
  const std::vector<std::string> first(items.begin() + 2, items.begin() + 4);
  EXPECT_TRUE(std::find(first.begin(), first.end(), "lzma") != first.end()) << items[2];
  for (const char *generic : {"since", "data", "check", "bug"})
    EXPECT_TRUE(std::find(first.begin(), first.end(), generic) == first.end()) << generic;
}

}  // namespace
}  // namespace trawlix
