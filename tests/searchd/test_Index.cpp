// Building the index: what is taken from HTML, what is skipped and said so, pages fetched over
// HTTP with their hosts (and the folding of results per host), and indexing a changed folder again.

// The service's own headers first: Xapian must come before any Qt header.
#include "searchd/HtmlText.h"

#include "searchd/SearchdFixture.h"
#include "search/GoogleSearchPort.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

namespace trawlix {
namespace {

using test::FixtureCorpus;
using test::SearchdProcess;

TEST(HtmlText, ReadsWhatAReaderSees) {
  const struct {
    const char *name;
    const char *html;
    searchd::PageText expected;
  } cases[] = {
      {"title, description and text",
       "<html><head><title> A  &amp; b </title><meta name=\"Description\" content=\" d \">"
       "</head><body><p>one</p><p>two</p></body></html>",
       {"A & b", "d", "one two"}},
      {"scripts, styles and comments are no text",
       "<p>x<script>s()</script><style>p{}</style><!-- c -->y</p>", {"", "", "xy"}},
      {"character references are decoded", "<p>a &amp; b &lt;c&gt; caf&eacute;</p>",
       {"", "", "a & b <c> caf\xc3\xa9"}},
      {"the first heading stands in for a missing title", "<h1>Head</h1><p>body</p>",
       {"Head", "", "Head body"}},
      {"inline markup does not split words", "<p>wo<b>rd</b> <a href=x>li</a>nk</p>",
       {"", "", "word link"}},
      {"broken markup still parses", "<p>open <b>bold <i>both</p> after",
       {"", "", "open bold both after"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const searchd::PageText page = searchd::ExtractHtml(c.html);
    EXPECT_EQ(page.title, c.expected.title);
    EXPECT_EQ(page.description, c.expected.description);
    EXPECT_EQ(page.text, c.expected.text);
  }
}

TEST(HtmlText, DeepNestingIsFlattenedAndItsTextKept) {
  const struct {
    const char *name;
    std::string html;
    std::size_t maxDepth;
    std::string expected;
  } cases[] = {
      {"shallow markup passes", "<div><p>a<b>b</b></p></div>", 2, "<div><p>a<b>b</b></p></div>"},
      {"tags past the depth go", "<div><div><div>x</div></div></div>", 2,
       "<div><div> x </div></div>"},
      {"elements that do not nest never count", "<div><br><img src=a><p>x<p>y</div>", 1,
       "<div><br><img src=a><p>x<p>y</div>"},
      {"scripts and comments pass whole", "<i><i><script>if(a<b)</script><!--<i>-->t", 1,
       "<i> <script>if(a<b)</script><!--<i>-->t"},
      {"a quoted > stays in its tag", "<i><i title=\"a>b\">t</i></i>", 1, "<i> t </i>"},
      {"a lone < is text", "a < b <3 <i>c</i>", 0, "a < b <3  c "},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(searchd::FlattenDeepNesting(c.html, c.maxDepth), c.expected);
  }
  std::string deep;
  for (int i = 0; i < 20000; ++i) deep += "<div>";
  deep += "bottom";
  EXPECT_EQ(searchd::ExtractHtml(deep).text, "bottom");
}

TEST(Index, SkipsWhatCannotBeReadWithALineAndIgnoresBinaries) {
  FixtureCorpus corpus;
  const test::CommandResult run = corpus.index();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("skipped " + corpus.path("broken.gz") + ": not a valid gzip file"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("picture.png"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("30 indexed"), std::string::npos) << run.out;  // 5 + 25 documents
  EXPECT_NE(run.out.find("1 skipped"), std::string::npos) << run.out;
}

TEST(Index, AChangedFileReplacesItsDocumentAndAVanishedOneLeaves) {
  FixtureCorpus corpus;
  ASSERT_EQ(corpus.index().exitCode, 0);
  corpus.write("notes/zebra.txt", "Now this note is about an okapi.\n");
  std::filesystem::remove(corpus.path("giraffe.html"));
  const test::CommandResult again = corpus.index();
  ASSERT_EQ(again.exitCode, 0) << again.err;
  EXPECT_NE(again.out.find("1 indexed, 28 unchanged"), std::string::npos) << again.out;
  EXPECT_NE(again.out.find("1 removed; 29 documents"), std::string::npos) << again.out;

  SearchdProcess service(corpus.db());
  auto port = MakeGoogleSearchPort(false, service.endpoint(), nullptr);
  auto found = [&](const std::string &q) {
    const auto result = port->doGoogleSearch("k", q, 0, 10, true, "", false, "", "", "");
    std::vector<std::string> out;
    for (const ResultElement &element : result->resultElements) out.push_back(element.URL);
    return out;
  };
  EXPECT_EQ(found("okapi"), std::vector<std::string>{corpus.url("notes/zebra.txt")});
  EXPECT_EQ(found("names"), std::vector<std::string>{});  // the old text is gone
  EXPECT_EQ(found("giraffe"), std::vector<std::string>{});
}

TEST(Index, BinaryBytesUnderATextNameAreSkippedWithALine) {
  FixtureCorpus corpus;
  std::string noise;
  std::uint32_t state = 12345;
  for (int i = 0; i < 20000; ++i) {
    state = state * 1103515245u + 12345u;
    noise.push_back(static_cast<char>(state >> 24));
  }
  corpus.write("noise.html", noise);
  std::string highNoise = noise;  // no NUL byte at all, still not text
  std::replace(highNoise.begin(), highNoise.end(), '\0', '\x80');
  corpus.write("noise.txt", highNoise);
  corpus.write("latin1.txt", "Caf\xe9 cr\xe8me, na\xef" "ve fa\xe7" "ade: plain Latin-1 text.\n");
  const test::CommandResult run = corpus.index();
  EXPECT_NE(run.err.find("skipped " + corpus.path("noise.html") + ": binary content"),
            std::string::npos) << run.err;
  EXPECT_NE(run.err.find("skipped " + corpus.path("noise.txt") + ": binary content"),
            std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("latin1.txt"), std::string::npos) << run.err;
}

TEST(Index, AFilePastThePathLengthLimitIsNamedNotPassedOverInSilence) {
  FixtureCorpus corpus;
  corpus.write("deep/near.txt", "a findable file\n");
  // Made one level at a time relative to the last, as no path call takes the whole of it.
  int fd = ::open(corpus.path("deep").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const std::string level(200, 'd');
  std::size_t length = corpus.path("deep").size();
  while (length < 4200) {
    ASSERT_EQ(::mkdirat(fd, level.c_str(), 0700), 0);
    const int next = ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(fd);
    fd = next;
    length += level.size() + 1;
  }
  const int file = ::openat(fd, "far.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_EQ(::write(file, "lost\n", 5), 5);
  ::close(file);
  ::close(fd);
  const test::CommandResult run = corpus.index({corpus.path("deep")});
  EXPECT_NE(run.err.find("skipped " + corpus.path("deep") + "/" + level), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("too long"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("1 indexed"), std::string::npos) << run.out;
  // Taken apart the way it was made: the temporary folder's own clean-up uses whole paths.
  std::vector<int> folders{::open(corpus.path("deep").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  for (int next;
       (next = ::openat(folders.back(), level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) >= 0;)
    folders.push_back(next);
  ::unlinkat(folders.back(), "far.txt", 0);
  for (std::size_t i = folders.size() - 1; i > 0; --i) {
    ::close(folders[i]);
    ::unlinkat(folders[i - 1], level.c_str(), AT_REMOVEDIR);
  }
  ::close(folders.front());
}

TEST(Index, ACommandLineThatFailsSaysSoInItsExitStatus) {
  FixtureCorpus corpus;
  const struct {
    const char *name;
    std::vector<std::string> sources;
    int exitCode;
    std::string said;  // on standard error
  } cases[] = {
      {"a folder", {corpus.folder()}, 0, ""},
      {"a missing path", {corpus.folder(), corpus.path("nothing-here")}, 1,
       "skipped " + corpus.path("nothing-here") + ": no such file or folder"},
      {"a file of the wrong type named", {corpus.path("picture.png")}, 1,
       "skipped " + corpus.path("picture.png") + ": not an HTML or text file"},
      {"a named file that is no gzip", {corpus.path("broken.gz")}, 1,
       "skipped " + corpus.path("broken.gz") + ": not a valid gzip file"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const test::CommandResult run = corpus.index(c.sources);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
  }
}

TEST(CommandLine, HelpGoesToStandardOutputAndMistakesToStandardErrorWithStatusTwo) {
  const struct {
    std::vector<std::string> args;
    int exitCode;
    bool usageOnOut;
  } cases[] = {
      {{"--help"}, 0, true},           {{"serve", "--help"}, 0, true},
      {{"index", "--help"}, 0, true},  {{"keys", "--help"}, 0, true},
      {{}, 2, false},                  {{"serve", "--bogus"}, 2, false},
      {{"index"}, 2, false},           {{"index", "--bogus", "x"}, 2, false},
      {{"frobnicate"}, 2, false},      {{"keys", "add"}, 2, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const test::CommandResult run = test::RunSearchd(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode);
    const std::string &usage = c.usageOnOut ? run.out : run.err;
    const std::string &other = c.usageOnOut ? run.err : run.out;
    EXPECT_TRUE(usage.starts_with("usage: trawlix-searchd")) << usage;
    EXPECT_EQ(other, "");
  }
}

// Serves /pN.html (an HTML page about walruses) and /plain.txt on 127.0.0.1 for indexing.
class PageServer {
public:
  PageServer() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(listen_, 16);
    socklen_t length = sizeof address;
    ::getsockname(listen_, reinterpret_cast<sockaddr *>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~PageServer() {
    stop_ = true;
    ::shutdown(listen_, SHUT_RDWR);
    thread_.join();
    ::close(listen_);
  }
  std::string url(const std::string &path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int port() const { return port_; }

private:
  void serve() {
    while (!stop_) {
      const int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) return;
      char buffer[4096];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      const std::string request(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
      const std::string path = request.substr(4, request.find(' ', 4) - 4);
      std::string type = "text/html", body;
      if (path == "/plain.txt") {
        type = "text/plain";
        body = "A plain walrus text.";
      } else {
        body = "<html><head><title>Walrus " + path + "</title></head><body><p>The walrus "
               "page " + path + ".</p></body></html>";
      }
      const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: " + type +
                                 "\r\nContent-Length: " + std::to_string(body.size()) +
                                 "\r\nConnection: close\r\n\r\n" + body;
      ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(fd);
    }
  }

  int listen_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

TEST(Index, PagesFetchedOverHttpKeepTheirHostAndAreFoldedTwoPerHost) {
  FixtureCorpus corpus;
  PageServer pages;
  const test::CommandResult run = corpus.index(
      {pages.url("/p1.html"), pages.url("/p2.html"), pages.url("/p3.html"),
       pages.url("/plain.txt"), "file://" + corpus.path("tea.html")});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("5 indexed"), std::string::npos) << run.out;

  SearchdProcess service(corpus.db());
  auto port = MakeGoogleSearchPort(false, service.endpoint(), nullptr);
  const auto folded = port->doGoogleSearch("k", "walrus", 0, 10, true, "", false, "", "", "");
  EXPECT_EQ(folded->resultElements.size(), 2u);
  EXPECT_TRUE(folded->documentFiltering);
  for (const ResultElement &element : folded->resultElements)
    EXPECT_EQ(element.hostName, "127.0.0.1");
  const auto all = port->doGoogleSearch("k", "walrus", 0, 10, false, "", false, "", "", "");
  EXPECT_EQ(all->resultElements.size(), 4u);
  EXPECT_FALSE(all->documentFiltering);
  EXPECT_EQ(port->doGoogleSearch("k", "tea site:127.0.0.1", 0, 10, false, "", false, "", "", "")
                ->resultElements.size(),
            0u);
  for (const std::string &site :
       {std::string("127.0.0.1"), "127.0.0.1:" + std::to_string(pages.port())}) {
    SCOPED_TRACE(site);
    EXPECT_EQ(port->doGoogleSearch("k", "walrus site:" + site, 0, 10, false, "", false, "", "", "")
                  ->resultElements.size(),
              4u);
  }
  EXPECT_EQ(
      port->doGoogleSearch("k", "walrus site:127.0.0.1:1", 0, 10, false, "", false, "", "", "")
          ->resultElements.size(),
      0u);
}

}  // namespace
}  // namespace trawlix
