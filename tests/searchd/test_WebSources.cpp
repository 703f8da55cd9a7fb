// The web sources against loopback engines that answer in each source's real format: paging as
// each engine pages, junk and wrong shapes, engines' HTML and broken bytes, and the limits of
// every fetch (deadline, size, redirects).

#include "peers/WebSourcePeers.h"
#include "searchd/WebLimits.h"
#include "searchd/web/WebSearch.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <set>

namespace trawlix::test {
namespace {

using searchd::web::FetchLimits;
using searchd::web::FetchPage;
using searchd::web::MakeSource;
using searchd::web::SourceError;
using searchd::web::WebPage;
using searchd::web::WebResult;
using searchd::web::WebSource;

// Every page of a query until the source says it was the last, at most 50.
struct Walked {
  std::vector<WebResult> results;
  std::vector<WebPage> pages;
};
Walked WalkAll(WebSource &source, const std::string &query) {
  Walked out;
  for (int page = 0; page < 50; ++page) {
    WebPage p = source.page(query, page);
    out.results.insert(out.results.end(), p.results.begin(), p.results.end());
    out.pages.push_back(p);
    if (p.last) break;
  }
  return out;
}

std::vector<std::string> Urls(const std::vector<WebResult> &results) {
  std::vector<std::string> urls;
  for (const WebResult &r : results) urls.push_back(r.url);
  return urls;
}

std::vector<std::string> Urls(const std::vector<PeerResult> &results) {
  std::vector<std::string> urls;
  for (const PeerResult &r : results) urls.push_back(r.url);
  return urls;
}

std::string ErrorOf(const std::function<void()> &work) {
  try {
    work();
  } catch (const SourceError &e) {
    return e.what();
  }
  return "(no error)";
}

const char *FormatName(WebFormat f) {
  switch (f) {
  case WebFormat::SearXNG: return "SearXNG";
  case WebFormat::YaCy: return "YaCy";
  case WebFormat::OpenSearchRss: return "OpenSearchRss";
  case WebFormat::OpenSearchAtom: return "OpenSearchAtom";
  }
  return "?";
}

class EachFormat : public ::testing::TestWithParam<WebFormat> {};

INSTANTIATE_TEST_SUITE_P(WebSources, EachFormat,
                         ::testing::Values(WebFormat::SearXNG, WebFormat::YaCy,
                                           WebFormat::OpenSearchRss, WebFormat::OpenSearchAtom),
                         [](const auto &test) { return std::string(FormatName(test.param)); });

// Results and their texts come through in the engine's order, page after page, to the last
// page and no further, for a count that is a multiple of the page size, one that is not, one
// short of a page and none at all.
TEST_P(EachFormat, WalksEveryPageToTheLastOne) {
  WebSourcePeer peer(GetParam());
  auto source = MakeSource(peer.entry(), Limits());
  EXPECT_EQ(source->name(), peer.entry());
  for (const int n : {25, 20, 7, 0}) {
    SCOPED_TRACE(n);
    const std::string query = "kiwi" + std::to_string(n);
    const auto corpus = NumberedResults("fruit.example", query, n);
    peer.setResults(query, corpus);
    const int before = peer.resultRequests();
    const Walked walked = WalkAll(*source, query);
    EXPECT_EQ(Urls(walked.results), Urls(corpus));
    ASSERT_TRUE(walked.pages.back().last);
    for (std::size_t i = 0; i + 1 < walked.pages.size(); ++i) EXPECT_FALSE(walked.pages[i].last);
    // Where pages are sized, the page that is short (or at the count) is known to be the last;
    // SearXNG's page sizes say nothing, and only an empty page ends it.
    const int pages =
        GetParam() == WebFormat::SearXNG ? (n + 9) / 10 + 1 : std::max(1, (n + 9) / 10);
    EXPECT_EQ(peer.resultRequests() - before, pages);
    if (n > 0) {
      EXPECT_EQ(walked.results[0].title, query + " result 1");
      EXPECT_EQ(walked.results[0].content, "The 1. page about " + query + " on fruit.example.");
      EXPECT_EQ(walked.results[0].published, "2024-01-02");
      ASSERT_TRUE(walked.pages[0].total.has_value());
      EXPECT_EQ(*walked.pages[0].total, static_cast<std::uint64_t>(n));
    } else {
      EXPECT_FALSE(walked.pages[0].total.has_value());  // 0 is no count
    }
  }
}

// Titles and snippets arrive as plain text whatever the engine put in them: tags dropped,
// references decoded, a "<" that starts no tag kept, Latin-1 bytes read as such.
TEST_P(EachFormat, TitlesAndSnippetsBecomePlainText) {
  WebSourcePeer peer(GetParam());
  PeerResult r;
  r.url = "https://chips.example/";
  r.title = "Fish &amp; <b>Chips</b> &eacute;t&#233; vector<int>";
  r.content = "<span class=\"highlight\">Fish</span>   and\n<em>chips</em> &lt;3";
  PeerResult latin;
  latin.url = "https://cafe.example/";
  latin.title = "Caf\xe9 cr\xe8me";
  latin.content = "Men\xfc";
  peer.setResults("fish", {r});
  peer.setResults("cafe", {latin});
  auto source = MakeSource(peer.entry(), Limits());
  const WebPage page = source->page("fish", 0);
  ASSERT_EQ(page.results.size(), 1u);
  EXPECT_EQ(page.results[0].title, "Fish & Chips été vector<int>");
  EXPECT_EQ(page.results[0].content, "Fish and chips <3");
  const WebPage broken = source->page("cafe", 0);
  ASSERT_EQ(broken.results.size(), 1u);
  EXPECT_EQ(broken.results[0].title, "Café crème");
  EXPECT_EQ(broken.results[0].content, "Menü");
}

TEST_P(EachFormat, CompletionsAndCorrections) {
  WebSourcePeer peer(GetParam());
  peer.setCompletions("kiw", {"kiwi", "kiwi fruit", "kiwi &amp; co"});
  peer.setCorrections("kiwii", {"kiwi"});
  peer.setResults("kiwii", NumberedResults("k.example", "kiwi", 3));
  auto source = MakeSource(peer.entry(), Limits());
  EXPECT_EQ(source->completions("kiw"),
            (std::vector<std::string>{"kiwi", "kiwi fruit", "kiwi & co"}));
  EXPECT_TRUE(source->completions("zzz").empty());
  const WebPage page = source->page("kiwii", 0);
  if (GetParam() == WebFormat::YaCy)
    EXPECT_TRUE(page.corrections.empty());  // YaCy's JSON has none
  else
    EXPECT_EQ(page.corrections, std::vector<std::string>{"kiwi"});
}

// A source that never finishes its answer is given up at the deadline; one that answers far
// more than the cap is refused while receiving.
TEST_P(EachFormat, HangingAndHugeAnswersFail) {
  WebSourcePeer peer(GetParam());
  peer.setAnyQuery(5);
  auto source = MakeSource(peer.entry(), Limits(600));
  source->page("warm", 0);  // an OpenSearch source reads its description first
  peer.server().setHanging(peer.resultsPath());
  EXPECT_EQ(ErrorOf([&] { source->page("kiwi", 0); }), "no answer in 0.6 s");

  WebSourcePeer big(GetParam());
  big.setAnyQuery(5);
  auto bigSource = MakeSource(big.entry(), Limits());
  bigSource->page("warm", 0);
  HttpPage huge;
  huge.contentType = "application/json";
  huge.body = "{\"results\":[" + std::string(10 * 1024 * 1024, ' ') + "]}";
  big.server().setHandler(big.resultsPath(), [&](const std::string &) { return huge; });
  EXPECT_EQ(ErrorOf([&] { bigSource->page("kiwi", 0); }), "answer larger than 2 MB");
}

// A small compressed answer that unpacks to far more than the cap is cut off while it arrives,
// not after: the cap holds for what the answer becomes, whatever its Content-Length says.
TEST(WebSources, CompressedAnswerUnpackingPastTheCapIsRefused) {
  const std::string zeros(10 * 1024 * 1024, ' ');
  z_stream z{};
  ASSERT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);  // gzip
  std::string packed(deflateBound(&z, zeros.size()), '\0');
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.data()));
  z.avail_in = static_cast<uInt>(zeros.size());
  z.next_out = reinterpret_cast<Bytef *>(packed.data());
  z.avail_out = static_cast<uInt>(packed.size());
  ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  packed.resize(z.total_out);
  deflateEnd(&z);
  ASSERT_LT(packed.size(), 100u * 1024);

  LoopbackHttpServer server;
  HttpPage page;
  page.body = packed;
  page.headers = {{"Content-Encoding", "gzip"}};
  server.setPage("/bomb", page);
  EXPECT_EQ(ErrorOf([&] { FetchPage(server.url("/bomb"), Limits()); }), "answer larger than 2 MB");
  FetchLimits roomy = Limits();
  roomy.maxBytes = 16 * 1024 * 1024;
  EXPECT_EQ(FetchPage(server.url("/bomb"), roomy).body.size(), zeros.size());
}

// Answers that are no answers of the kind asked for fail with a reason the user can read.
TEST(WebSources, JunkAndWrongShapesFail) {
  struct Case {
    WebFormat format;
    std::string body;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {WebFormat::SearXNG, "{\"results\": [", "not a SearXNG answer"},
      {WebFormat::SearXNG, "<html><body>Too many requests</body></html>", "not a SearXNG answer"},
      {WebFormat::SearXNG, "[1, 2, 3]", "not a SearXNG answer"},
      {WebFormat::SearXNG, "{\"results\": {\"url\": \"https://a.example/\"}}",
       "not a SearXNG answer"},
      {WebFormat::SearXNG, "", "not a SearXNG answer"},
      {WebFormat::YaCy, "{\"channels\": []}", "not a YaCy answer"},
      {WebFormat::YaCy, "{\"channels\": [{\"items\": \"none\"}]}", "not a YaCy answer"},
      {WebFormat::YaCy, "{\"items\": []}", "not a YaCy answer"},
      {WebFormat::OpenSearchRss, "<rss><channel><item>", "not an RSS or Atom answer"},
      {WebFormat::OpenSearchRss, "{\"results\": []}", "not an RSS or Atom answer"},
      {WebFormat::OpenSearchAtom, "<html><head><title>x</title></head></html>",
       "not an RSS or Atom answer"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    WebSourcePeer peer(c.format);
    auto source = MakeSource(peer.entry(), Limits());
    peer.server().setHandler(peer.resultsPath(), [&](const std::string &) {
      HttpPage page;
      page.contentType = "application/json";
      page.body = c.body;
      return page;
    });
    EXPECT_EQ(ErrorOf([&] { source->page("kiwi", 0); }), c.reason);
  }
  // An engine's error status, and a description that is none.
  WebSourcePeer down(WebFormat::YaCy);
  down.server().setHandler("/yacysearch.json", [](const std::string &) {
    HttpPage page;
    page.status = 503;
    return page;
  });
  EXPECT_EQ(ErrorOf([&] { MakeSource(down.entry(), Limits())->page("kiwi", 0); }), "HTTP 503");
  WebSourcePeer notOpenSearch(WebFormat::OpenSearchRss);
  notOpenSearch.server().setPage("/opensearch.xml", "<html><body>Welcome</body></html>");
  EXPECT_EQ(ErrorOf([&] { MakeSource(notOpenSearch.entry(), Limits())->page("kiwi", 0); }),
            "not an OpenSearch description");
}

// Results without a web address are left out; counts written as strings or left at 0 are read
// as YaCy and SearXNG write them.
TEST(WebSources, OddResultsAndCounts) {
  WebSourcePeer searx(WebFormat::SearXNG);
  searx.server().setHandler("/search", [](const std::string &) {
    HttpPage page;
    page.contentType = "application/json";
    page.body = R"json({"query":"kiwi","number_of_results":0,"results":[
      {"url":"javascript:alert(1)","title":"bad"},{"title":"no address"},7,null,
      {"url":"https://good.example/","title":null,"content":42,"publishedDate":null},
      {"url":"ftp://files.example/x","title":"not web"}],"corrections":[3,"kiwi"]})json";
    return page;
  });
  const WebPage s = MakeSource(searx.entry(), Limits())->page("kiwi", 0);
  ASSERT_EQ(s.results.size(), 1u);
  EXPECT_EQ(s.results[0].url, "https://good.example/");
  EXPECT_EQ(s.results[0].title, "");
  EXPECT_FALSE(s.total.has_value());
  EXPECT_FALSE(s.last);
  EXPECT_EQ(s.corrections, std::vector<std::string>{"kiwi"});

  WebSourcePeer yacy(WebFormat::YaCy);
  yacy.server().setHandler("/yacysearch.json", [](const std::string &) {
    HttpPage page;
    page.contentType = "application/json";
    page.body = R"({"channels":[{"totalResults":"1,234","startIndex":"0","itemsPerPage":"10",
      "items":[{"title":"A","link":"https://a.example/","description":"d","size":"20480"},
               {"title":"B","link":"https://b.example/","size":"n/a"}]}]})";
    return page;
  });
  const WebPage y = MakeSource(yacy.entry(), Limits())->page("kiwi", 0);
  ASSERT_EQ(y.results.size(), 2u);
  EXPECT_EQ(y.results[0].size, 20480u);
  EXPECT_EQ(y.results[1].size, 0u);
  EXPECT_EQ(y.total, std::optional<std::uint64_t>(1234));
  EXPECT_TRUE(y.last);  // a short page of a sized source
}

// SearXNG decides the size of each page; the walk still gets every result once.
TEST(WebSources, SearxngPagesOfChangingSizes) {
  WebSourcePeer peer(WebFormat::SearXNG);
  peer.setPageSizes({10, 7, 13, 4});
  const auto corpus = NumberedResults("s.example", "kiwi", 33);
  peer.setResults("kiwi", corpus);
  peer.setReportedTotal(0);
  auto source = MakeSource(peer.entry(), Limits());
  const Walked walked = WalkAll(*source, "kiwi");
  EXPECT_EQ(Urls(walked.results), Urls(corpus));
  ASSERT_EQ(walked.pages.size(), 5u);  // 10, 7, 13, 3, then an empty page
  EXPECT_EQ(walked.pages[1].results.size(), 7u);
  EXPECT_FALSE(walked.pages[0].total.has_value());
}

// An OpenSearch description that pages by page number and offsets its pages from 0, and one
// whose template takes no count: the engine's own page size is learnt from its answer.
TEST(WebSources, OpenSearchTemplates) {
  LoopbackHttpServer server;
  std::vector<std::string> asked;
  std::mutex mutex;
  const std::string description =
      std::string("<?xml version=\"1.0\"?><OpenSearchDescription xmlns=\"") +
      kOpenSearchNamespace +
      "\"><Url type=\"application/rss+xml\" rel=\"results\" indexOffset=\"0\" template=\"" +
      server.url("/rss?q={searchTerms}&amp;from={startIndex}&amp;enc={inputEncoding}&amp;x={time:"
                 "start?}") +
      "\"/></OpenSearchDescription>";
  server.setPage("/d.xml", description);
  server.setHandler("/rss", [&](const std::string &q) {
    {
      std::lock_guard lock(mutex);
      asked.push_back(q);
    }
    std::string body = "<rss><channel><totalResults>12</totalResults>";
    const int from = std::stoi(q.substr(q.find("from=") + 5));
    for (int i = from; i < std::min(from + 5, 12); ++i)
      body += "<item><title>R" + std::to_string(i) + "</title><link>https://r.example/" +
              std::to_string(i) + "</link></item>";
    HttpPage page;
    page.contentType = "application/rss+xml";
    page.body = body + "</channel></rss>";
    return page;
  });
  auto source = MakeSource("opensearch:" + server.url("/d.xml"), Limits());
  const Walked walked = WalkAll(*source, "a b&c");
  ASSERT_EQ(walked.results.size(), 12u);
  EXPECT_EQ(walked.results[11].url, "https://r.example/11");
  EXPECT_EQ(asked, (std::vector<std::string>{
                       "q=a%20b%26c&from=0&enc=UTF-8&x=", "q=a%20b%26c&from=5&enc=UTF-8&x=",
                       "q=a%20b%26c&from=10&enc=UTF-8&x="}));
  // The description is read once.
  const auto paths = server.requestedPaths();
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/d.xml"), 1);
}

// Redirects are followed to http and https only, and only so many of them.
TEST(WebSources, FetchFollowsOnlyWebRedirects) {
  LoopbackHttpServer server;
  auto redirect = [&](const std::string &from, const std::string &to) {
    HttpPage page;
    page.status = 302;
    page.headers = {{"Location", to}};
    server.setPage(from, page);
  };
  server.setPage("/end", "<html><body>arrived</body></html>");
  redirect("/one", "/end");
  redirect("/ftp", "ftp://127.0.0.1/file");
  redirect("/file", "file:///etc/passwd");
  redirect("/r1", "/r2");
  redirect("/r2", "/r3");
  redirect("/r3", "/r4");
  redirect("/r4", "/end");
  const auto page = FetchPage(server.url("/one"), Limits());
  EXPECT_EQ(page.url, server.url("/end"));
  EXPECT_EQ(page.body, "<html><body>arrived</body></html>");
  EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
  EXPECT_EQ(FetchPage(server.url("/r2"), Limits()).url, server.url("/end"));  // three: fine
  EXPECT_EQ(ErrorOf([&] { FetchPage(server.url("/r1"), Limits()); }), "more than 3 redirects");
  EXPECT_EQ(ErrorOf([&] { FetchPage(server.url("/ftp"), Limits()); }),
            "redirected to a non-web address");
  EXPECT_EQ(ErrorOf([&] { FetchPage(server.url("/file"), Limits()); }),
            "redirected to a non-web address");
  EXPECT_EQ(ErrorOf([&] { FetchPage("file:///etc/passwd", Limits()); }), "not a web address");
  EXPECT_EQ(ErrorOf([&] { FetchPage(server.url("/missing"), Limits()); }), "HTTP 404");

  // A source whose engine moved answers from where it moved to.
  WebSourcePeer moved(WebFormat::SearXNG);
  moved.setResults("kiwi", NumberedResults("m.example", "kiwi", 3));
  const std::string target = "/search?q=kiwi&format=json&pageno=1";
  redirect(target, moved.server().url(target));
  const WebPage p = MakeSource("searxng:" + server.url(""), Limits())->page("kiwi", 0);
  EXPECT_EQ(p.results.size(), 3u);
}

// A page a search returned may move within its own site only: a redirect to another host or port
// is refused before anything is asked there, so the service reaches no place that no search
// returned (the user's own machine and network among them).
TEST(WebSources, AFetchedPageMovesWithinItsOwnSiteOnly) {
  LoopbackHttpServer site;
  LoopbackHttpServer elsewhere;
  elsewhere.setPage("/private", "<html><body>private</body></html>");
  const struct {
    const char *path;
    std::string to;
  } moves[] = {
      {"/to-another-port", elsewhere.url("/private")},
      {"/to-another-name", "http://localhost:" + std::to_string(elsewhere.port()) + "/private"},
  };
  for (const auto &move : moves) {
    HttpPage page;
    page.status = 301;
    page.headers = {{"Location", move.to}};
    site.setPage(move.path, page);
    EXPECT_EQ(ErrorOf([&] { FetchPage(site.url(move.path), Limits()); }),
              "redirected to another host")
        << move.path;
  }
  EXPECT_TRUE(elsewhere.requestedPaths().empty());
}

TEST(WebSources, EntriesThatAreNoSources) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"bing:https://www.bing.com", "Unknown web source \"bing:https://www.bing.com\": write "
                                    "searxng:URL, yacy:URL or opensearch:URL"},
      {"https://searx.example", "Unknown web source \"https://searx.example\": write searxng:URL, "
                                "yacy:URL or opensearch:URL"},
      {"searxng:ftp://searx.example",
       "The address of the web source \"searxng:ftp://searx.example\" must start with http:// or "
       "https://"},
      {"yacy:", "The address of the web source \"yacy:\" must start with http:// or https://"},
  };
  for (const auto &[entry, message] : cases) {
    try {
      MakeSource(entry, Limits());
      ADD_FAILURE() << entry;
    } catch (const std::invalid_argument &e) {
      EXPECT_EQ(e.what(), message);
    }
  }
  EXPECT_EQ(MakeSource("SearXNG:https://searx.example/", Limits())->name(),
            "searxng:https://searx.example/");
}

}  // namespace
}  // namespace trawlix::test
