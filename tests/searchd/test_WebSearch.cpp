// The merged search over loopback engines and a scripted local index: one stable ranking
// however it is walked, each source asked only for the pages needed, the same address once,
// sources that fail named on the status line.

#include "peers/WebSourcePeers.h"
#include "searchd/WebLimits.h"
#include "searchd/web/WebSearch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace trawlix::test {
namespace {

using searchd::Hit;
using searchd::SearchAnswer;
using searchd::SearchRequest;
using searchd::web::FetchLimits;
using searchd::web::LocalSearch;
using searchd::web::MakeSource;
using searchd::web::MergedAnswer;
using searchd::web::SourceError;
using searchd::web::WebSearch;
using searchd::web::WebSource;

// The local index as the service's searcher pages it: a fixed ranking, counted calls.
struct ScriptedLocal {
  std::vector<Hit> hits;
  std::atomic<int> calls{0};
  std::atomic<bool> fails{false};

  explicit ScriptedLocal(int n) {
    for (int i = 1; i <= n; ++i) {
      Hit h;
      h.url = "file:///home/me/kiwi/" + std::to_string(i) + ".txt";
      h.title = "<b>kiwi</b> note " + std::to_string(i);
      h.snippet = "my <b>kiwi</b> note";
      h.cachedSize = "1k";
      hits.push_back(h);
    }
  }
  LocalSearch search() {
    return [this](const SearchRequest &r) {
      ++calls;
      if (fails) throw std::runtime_error("index unreadable");
      SearchAnswer a;
      for (int i = r.start; i < r.start + r.maxResults && i < static_cast<int>(hits.size()); ++i)
        a.hits.push_back(hits[static_cast<std::size_t>(i)]);
      a.estimated = hits.size();
      a.exact = true;
      return a;
    };
  }
};

std::vector<std::unique_ptr<WebSource>> Sources(const std::vector<const WebSourcePeer *> &peers,
                                                int deadlineMs = 4000) {
  std::vector<std::unique_ptr<WebSource>> out;
  for (const WebSourcePeer *p : peers) out.push_back(MakeSource(p->entry(), Limits(deadlineMs)));
  return out;
}

MergedAnswer Search(WebSearch &search, const std::string &q, int start, bool filter = false,
                    const std::string &key = "key") {
  SearchRequest r;
  r.q = q;
  r.start = start;
  r.maxResults = 10;
  r.filter = filter;
  return search.search(key, r);
}

std::vector<std::string> Urls(const MergedAnswer &a) {
  std::vector<std::string> urls;
  for (const Hit &h : a.answer.hits) urls.push_back(h.url);
  return urls;
}

// Three engines paging three ways and the local index, 40 results each.
class MergedWalk : public ::testing::Test {
protected:
  MergedWalk()
      : searx(WebFormat::SearXNG), yacy(WebFormat::YaCy), rss(WebFormat::OpenSearchRss), local(40) {
    searx.setPageSizes({10, 7, 13});
    searx.setReportedTotal(0);
    searx.setResults("kiwi", NumberedResults("a.example", "kiwi", 40));
    yacy.setResults("kiwi", NumberedResults("b.example", "kiwi", 40));
    rss.setResults("kiwi", NumberedResults("c.example", "kiwi", 40));
  }
  std::unique_ptr<WebSearch> make() {
    return std::make_unique<WebSearch>(Sources({&searx, &yacy, &rss}), local.search());
  }
  // The ranking the merge promises: the local index first at each rank, then the engines in
  // the order they were named.
  std::vector<std::string> expected(std::size_t n) const {
    std::vector<std::string> out;
    for (std::size_t rank = 0; out.size() < n; ++rank) {
      out.push_back(local.hits[rank].url);
      for (const char *host : {"a", "b", "c"})
        out.push_back("https://" + std::string(host) + ".example/kiwi/" + std::to_string(rank + 1));
    }
    out.resize(n);
    return out;
  }
  std::vector<int> requests() const {
    return {local.calls.load(), searx.resultRequests(), yacy.resultRequests(),
            rss.resultRequests()};
  }

  WebSourcePeer searx, yacy, rss;
  ScriptedLocal local;
};

TEST_F(MergedWalk, PagesOfTenMakeOneStableRankingAskingOnlyWhatIsNeeded) {
  auto search = make();
  std::vector<std::string> walked;
  for (int start = 0; start < 100; start += 10) {
    const MergedAnswer a = Search(*search, "kiwi", start);
    EXPECT_EQ(a.answer.startIndex, start + 1);
    EXPECT_EQ(a.answer.endIndex, start + 10);
    EXPECT_FALSE(a.answer.exact);
    EXPECT_GT(a.answer.estimated, static_cast<std::uint64_t>(start + 10));
    const auto urls = Urls(a);
    walked.insert(walked.end(), urls.begin(), urls.end());
    if (start == 0) {
      EXPECT_EQ(requests(), (std::vector<int>{1, 1, 1, 1}));  // one page each
    }
  }
  EXPECT_EQ(walked, expected(100));
  // 25 ranks: three pages of each (SearXNG's are 10, 7 and 13 long), no more.
  EXPECT_EQ(requests(), (std::vector<int>{3, 3, 3, 3}));

  // Walking back asks nobody and finds every position where it was.
  for (const int start : {50, 10, 90}) {
    const auto urls = Urls(Search(*search, "kiwi", start));
    EXPECT_EQ(urls, std::vector<std::string>(walked.begin() + start, walked.begin() + start + 10));
  }
  EXPECT_EQ(requests(), (std::vector<int>{3, 3, 3, 3}));
  // A search from the start asks every source anew (their first page) for a list of its own.
  EXPECT_EQ(Urls(Search(*search, "kiwi", 0)), expected(10));
  EXPECT_EQ(requests(), (std::vector<int>{4, 4, 4, 4}));

  // Asking for a deep page at once gives what the walk gave there.
  auto fresh = make();
  EXPECT_EQ(Urls(Search(*fresh, "kiwi", 70)),
            std::vector<std::string>(walked.begin() + 70, walked.begin() + 80));

  // Past the end of every source (SearXNG's end shows as an empty page), the count is exact
  // and the last page short.
  const MergedAnswer past = Search(*search, "kiwi", 160);
  EXPECT_TRUE(past.answer.hits.empty());
  EXPECT_EQ(past.answer.startIndex, 0);
  EXPECT_TRUE(past.answer.exact);
  EXPECT_EQ(past.answer.estimated, 160u);
  const auto all = expected(160);
  EXPECT_EQ(Urls(Search(*search, "kiwi", 155)),
            std::vector<std::string>(all.begin() + 155, all.end()));
}

TEST_F(MergedWalk, AnswersSharedByConcurrentSearchesAskEachSourceOnce) {
  auto search = make();
  EXPECT_EQ(Urls(Search(*search, "kiwi", 0)), expected(10));
  // Four requests of the walk's next stretch at once: one asks, the others take its pages.
  std::vector<std::vector<std::string>> got(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&, i] { got[i] = Urls(Search(*search, "kiwi", 40)); });
  for (std::thread &t : threads) t.join();
  const auto all = expected(50);
  for (const auto &urls : got)
    EXPECT_EQ(urls, std::vector<std::string>(all.begin() + 40, all.end()));
  EXPECT_EQ(requests(), (std::vector<int>{2, 2, 2, 2}));
}

// A search from the start shows what changed since the last one (a page the user visited, an
// engine that knows more); the later pages of a walk keep to the list the walk began.
TEST_F(MergedWalk, ASearchFromTheStartIsFreshWhileItsWalkKeepsItsPositions) {
  auto search = make();
  EXPECT_EQ(Urls(Search(*search, "kiwi", 0)), expected(10));
  const auto old = expected(20);

  Hit visited;
  visited.url = "https://visited.example/kiwi";
  visited.title = "<b>kiwi</b> page visited";
  local.hits.insert(local.hits.begin(), visited);
  searx.setResults("kiwi", NumberedResults("new.example", "kiwi", 40));

  // The walk goes on in its own list: position 10 is where the first list had it.
  const auto walkedOn = Urls(Search(*search, "kiwi", 10));
  EXPECT_EQ(walkedOn, std::vector<std::string>(old.begin() + 10, old.end()));

  const auto again = Urls(Search(*search, "kiwi", 0));
  ASSERT_EQ(again.size(), 10u);
  EXPECT_EQ(again[0], visited.url);
  EXPECT_EQ(again[1], "https://new.example/kiwi/1");
  EXPECT_EQ(requests(), (std::vector<int>{2, 2, 2, 2}));
}

// The page a walk needs next is read while the answer before it travels; the request that
// needs it waits for that page instead of asking for it again.
TEST(WebSearch, TheWalkReadsAheadAndAsksNoPageTwice) {
  WebSourcePeer searx(WebFormat::SearXNG);
  searx.setResults("kiwi", NumberedResults("a.example", "kiwi", 45));
  WebSearch search(Sources({&searx}), nullptr);
  const auto all = [](int from) {
    std::vector<std::string> urls;
    for (int i = from + 1; i <= std::min(from + 10, 45); ++i)
      urls.push_back("https://a.example/kiwi/" + std::to_string(i));
    return urls;
  };
  EXPECT_EQ(Urls(Search(search, "kiwi", 0)), all(0));
  EXPECT_EQ(searx.resultRequests(), 1);  // a single search reads nothing ahead

  // Slow pages: the request for 20 comes while page 3 is still on its way.
  searx.server().setDelay("/search", std::chrono::milliseconds(200));
  EXPECT_EQ(Urls(Search(search, "kiwi", 10)), all(10));
  EXPECT_EQ(Urls(Search(search, "kiwi", 20)), all(20));
  EXPECT_EQ(Urls(Search(search, "kiwi", 30)), all(30));
  const MergedAnswer last = Search(search, "kiwi", 40);
  EXPECT_EQ(Urls(last), all(40));
  EXPECT_TRUE(last.answer.exact);  // the empty page 6 ends it

  std::multiset<std::string> pages;
  for (const std::string &path : searx.server().requestedPaths()) pages.insert(path);
  for (int n = 1; n <= 6; ++n)
    EXPECT_EQ(pages.count("/search?q=kiwi&format=json&pageno=" + std::to_string(n)), 1u) << n;
  EXPECT_EQ(pages.size(), 6u);
}

// Only what a key's searches returned lately may be fetched for it: past 2,000 addresses, the
// oldest are forgotten first, and an address returned again counts from its latest return.
TEST(WebSearch, AKeyRemembersItsLatestAddressesOnly) {
  ScriptedLocal local(2100);
  WebSearch search({}, local.search());
  const auto url = [&](int n) { return local.hits[static_cast<std::size_t>(n - 1)].url; };
  for (int start = 0; start < 2000; start += 10) Search(search, "kiwi", start);
  EXPECT_TRUE(search.returnedRecently("key", url(1)));
  EXPECT_TRUE(search.returnedRecently("key", url(2000)));
  EXPECT_FALSE(search.returnedRecently("key", url(2001)));
  Search(search, "kiwi", 0);  // 1..10 again, now the latest
  for (int start = 2000; start < 2100; start += 10) Search(search, "kiwi", start);
  for (const auto &[n, kept] : std::vector<std::pair<int, bool>>{
           {1, true}, {10, true}, {11, false}, {110, false}, {111, true}, {2100, true}})
    EXPECT_EQ(search.returnedRecently("key", url(n)), kept) << n;
  EXPECT_FALSE(search.returnedRecently("other", url(2100)));
}

TEST_F(MergedWalk, OneSourceLeftOutIsNamedAndTheOthersAnswer) {
  yacy.server().setHanging("/yacysearch.json");
  WebSearch search(Sources({&searx, &yacy, &rss}, 500), local.search());
  const MergedAnswer a = Search(search, "kiwi", 0);
  EXPECT_EQ(a.comment, "Searched this computer, " + searx.entry() + ", " + rss.entry() +
                           "; left out " + yacy.entry() + " (no answer in 0.5 s)");
  std::vector<std::string> without;
  for (const std::string &url : expected(14))
    if (url.find("b.example") == std::string::npos) without.push_back(url);
  without.resize(10);
  EXPECT_EQ(Urls(a), without);

  // Everything failing fails the search.
  local.fails = true;
  searx.server().setHandler("/search", [](const std::string &) {
    HttpPage page;
    page.status = 502;
    return page;
  });
  rss.server().setHanging("/os/search");
  WebSearch none(Sources({&searx, &yacy, &rss}, 500), local.search());
  try {
    Search(none, "kiwi", 0);
    ADD_FAILURE() << "no error";
  } catch (const SourceError &e) {
    EXPECT_EQ(std::string(e.what()), "No source answered: this computer (index unreadable), " +
                                         searx.entry() + " (HTTP 502), " + yacy.entry() +
                                         " (no answer in 0.5 s), " + rss.entry() +
                                         " (no answer in 0.5 s)");
  }
}

// Two engines that write the same address differently give one result, where it came first.
TEST(WebSearch, SameAddressFromTwoSourcesIsOneResult) {
  WebSourcePeer searx(WebFormat::SearXNG), yacy(WebFormat::YaCy);
  auto result = [](std::string url, std::string title) {
    PeerResult r;
    r.url = std::move(url);
    r.title = std::move(title);
    return r;
  };
  searx.setResults("kiwi", {result("HTTPS://Shared.Example:443/page#top", "From SearXNG"),
                            result("https://a.example/1", "A")});
  yacy.setResults("kiwi", {result("https://shared.example/page", "From YaCy"),
                           result("http://b.example:80", "B")});
  WebSearch search(Sources({&searx, &yacy}), nullptr);
  const MergedAnswer a = Search(search, "kiwi", 0);
  EXPECT_EQ(Urls(a), (std::vector<std::string>{"HTTPS://Shared.Example:443/page#top",
                                               "https://a.example/1", "http://b.example:80"}));
  EXPECT_EQ(a.answer.hits[0].title, "From SearXNG");
  EXPECT_TRUE(a.answer.exact);
  EXPECT_EQ(a.answer.estimated, 3u);
  EXPECT_EQ(a.comment, "Searched " + searx.entry() + ", " + yacy.entry());
}

TEST(WebSearch, FilterKeepsTwoResultsPerHost) {
  WebSourcePeer searx(WebFormat::SearXNG), yacy(WebFormat::YaCy);
  searx.setResults("kiwi", NumberedResults("one.example", "kiwi", 6));
  yacy.setResults("kiwi", NumberedResults("two.example", "kiwi", 6));
  WebSearch search(Sources({&searx, &yacy}), nullptr);
  const MergedAnswer filtered = Search(search, "kiwi", 0, true);
  EXPECT_EQ(Urls(filtered),
            (std::vector<std::string>{"https://one.example/kiwi/1", "https://two.example/kiwi/1",
                                      "https://one.example/kiwi/2", "https://two.example/kiwi/2"}));
  EXPECT_TRUE(filtered.answer.filtered);
  EXPECT_TRUE(filtered.answer.exact);
  EXPECT_EQ(filtered.answer.estimated, 4u);
  const int asked = searx.resultRequests() + yacy.resultRequests();
  const MergedAnswer all = Search(search, "kiwi", 0, false);
  EXPECT_EQ(all.answer.hits.size(), 10u);
  EXPECT_FALSE(all.answer.filtered);
  // The filtered and the whole ranking share the pages.
  EXPECT_EQ(searx.resultRequests() + yacy.resultRequests(), asked);
}

// A web result reads as a local one: escaped text with the query's words in <b>, its host,
// its size when the source gives it.
TEST(WebSearch, WebResultsBecomeHitsLikeLocalOnes) {
  WebSourcePeer yacy(WebFormat::YaCy);
  PeerResult r;
  r.url = "https://Tarts.Example/kiwi-tart";
  r.title = "Kiwis &amp; <b>lime</b> in a <tart>";
  r.content = "A tart with fresh kiwis, lime & cream.";
  r.published = "Fri, 05 Jan 2024 10:00:00 +0000";
  r.size = 20480;
  yacy.setResults("kiwi tart", {r});
  WebSearch search(Sources({&yacy}), nullptr);
  const MergedAnswer a = Search(search, "kiwi tart", 0, false, "user-key");
  ASSERT_EQ(a.answer.hits.size(), 1u);
  const Hit &hit = a.answer.hits[0];
  EXPECT_EQ(hit.title, "<b>Kiwis</b> &amp; lime in a &lt;<b>tart</b>&gt;");
  EXPECT_EQ(hit.snippet, "A <b>tart</b> with fresh <b>kiwis</b>, lime &amp; cream.");
  EXPECT_EQ(hit.summary, "Published Fri, 05 Jan 2024 10:00:00 +0000.");
  EXPECT_EQ(hit.hostName, "tarts.example");
  EXPECT_EQ(hit.cachedSize, "20k");
  EXPECT_EQ(a.answer.startIndex, 1);

  // Only what this key's searches returned may be fetched for it.
  EXPECT_TRUE(search.returnedRecently("user-key", "https://tarts.example/kiwi-tart"));
  EXPECT_FALSE(search.returnedRecently("other-key", "https://tarts.example/kiwi-tart"));
  EXPECT_FALSE(search.returnedRecently("user-key", "https://tarts.example/other"));
}

TEST(WebSearch, SpellingAndCompletionsComeFromTheSources) {
  WebSourcePeer searx(WebFormat::SearXNG), yacy(WebFormat::YaCy);
  searx.setCorrections("kiwii", {"kiwii", "kiwi"});
  searx.setResults("kiwii", NumberedResults("a.example", "kiwi", 12));
  searx.setCompletions("kiw", {"kiwi", "kiwi fruit"});
  yacy.setCompletions("kiw", {"Kiwi fruit", "kiwi bird"});
  yacy.server().setHanging("/suggest.json");
  WebSearch search(Sources({&searx, &yacy}, 500), nullptr);
  EXPECT_EQ(search.spellingSuggestion("kiwii"), "kiwi");
  // The search of the phrase that follows asks no more pages.
  Search(search, "kiwii", 0);
  EXPECT_EQ(searx.resultRequests(), 1);
  EXPECT_EQ(search.completions("kiw"), (std::vector<std::string>{"kiwi", "kiwi fruit"}));
  yacy.server().setHandler("/suggest.json", [](const std::string &) {
    HttpPage page;
    page.contentType = "application/json";
    page.body = R"(["kiw",["Kiwi fruit","kiwi bird"]])";
    return page;
  });
  WebSearch again(Sources({&searx, &yacy}, 500), nullptr);
  EXPECT_EQ(again.completions("kiw"),
            (std::vector<std::string>{"kiwi", "kiwi fruit", "kiwi bird"}));
  EXPECT_EQ(again.spellingSuggestion("kiwi"), "");
}

// Without web sources the local index answers as it always did, and nothing is said.
TEST(WebSearch, WithoutWebSourcesTheLocalIndexAnswersAlone) {
  ScriptedLocal local(15);
  WebSearch search({}, local.search());
  EXPECT_FALSE(search.hasWebSources());
  const MergedAnswer a = Search(search, "kiwi", 10);
  EXPECT_EQ(a.answer.hits.size(), 5u);
  EXPECT_EQ(a.comment, "");
  EXPECT_EQ(search.spellingSuggestion("kiwii"), "");
  EXPECT_TRUE(search.completions("kiw").empty());
}

}  // namespace
}  // namespace trawlix::test
