// Pages the program's user visited, sent to the real trawlix-searchd over loopback: signed
// requests make them findable by the program's SOAP search like any other document, a second
// visit replaces the first, the removal takes the visits and leaves the files, unsigned or
// oversized requests are refused, and pages wait (never lost) while another writer holds the index.

// Xapian before any Qt header: Qt's keywords clash with its names.
#include <xapian.h>

#include "searchd/SearchdFixture.h"
#include "search/GoogleSearchPort.h"

#include "platform/net/DocumentAddress.h"
#include "platform/wire/RequestProof.h"
#include "platform/wire/VisitedPagesWire.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <thread>

namespace trawlix {
namespace {

using test::FixtureCorpus;
using test::HttpAnswer;
using test::SearchdProcess;

constexpr const char *kSecret = "0123456789abcdef0123456789abcdef";

std::string now() { return std::to_string(static_cast<long long>(std::time(nullptr))); }

// One request to the visited-pages path, signed under secret unless told otherwise.
struct VisitRequest {
  std::string method = "POST";
  std::string body;
  std::string secret = kSecret;  // empty: no signature at all
  std::string time = now();
  std::string signedBody;        // what the signature covers, when not the body itself
  std::string contentLength;     // when not the body's length
};

HttpAnswer send(int port, const VisitRequest &r) {
  std::string head = r.method + " " + kVisitedPagesPath + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                     std::to_string(port) + "\r\nConnection: close\r\nContent-Type: text/plain; "
                     "charset=utf-8\r\nContent-Length: " +
                     (r.contentLength.empty() ? std::to_string(r.body.size()) : r.contentLength) +
                     "\r\n";
  if (!r.secret.empty()) {
    const std::string covered = r.signedBody.empty() ? r.body : r.signedBody;
    head += std::string(kRequestMacHeader) + ": " +
            VisitedPagesMac(r.secret, r.method, kVisitedPagesPath, r.time, covered) + "\r\n";
  }
  // The owner's proof, which the service asks of every request but its identity, for the same
  // time as the signature: a request of the wrong time fails at that proof already.
  static int serial = 0;
  char nonce[2 * kProofNonceBytes + 1];
  std::snprintf(nonce, sizeof nonce, "%032x", ++serial);
  head += std::string(kProofTimeHeader) + ": " + r.time + "\r\n" + kProofNonceHeader + ": " +
          nonce + "\r\n" + kProofHeader + ": " +
          RequestProofMac(kSecret, r.method, kVisitedPagesPath, "", r.time, nonce) + "\r\n";
  return test::HttpExchange(port, head + "\r\n" + r.body);
}

HttpAnswer post(int port, const std::string &url, const std::string &title,
                const std::string &text) {
  VisitRequest r;
  r.body = VisitedPageBody(url, title, text);
  return send(port, r);
}

HttpAnswer removeAll(int port) {
  VisitRequest r;
  r.method = "DELETE";
  return send(port, r);
}

// A secret file as the program makes it: readable by its owner only.
std::string writeSecret(const std::string &folder) {
  const std::string path = folder + "/searchd.secret";
  test::writeBytes(path, kSecret);
  ::chmod(path.c_str(), 0600);
  return path;
}

// The corpus indexed and served with the owner's secret.
class VisitedPages : public ::testing::Test {
protected:
  VisitedPages() {
    const test::CommandResult indexed = corpus.index();
    EXPECT_EQ(indexed.exitCode, 0) << indexed.err;
    const std::string secretFile = writeSecret(corpus.folder() + "/..");
    service = std::make_unique<SearchdProcess>(corpus.db(),
                                               std::vector<std::string>{"--secret", secretFile});
    // Searches prove they come from the owner, as the program's do.
    SetOwnDocumentService(OwnSearchService{"127.0.0.1", service->port(), secretFile});
  }
  ~VisitedPages() override { SetOwnDocumentService(std::nullopt); }

  // A failed test shows what the service said, which is where a refusal's cause is written.
  void TearDown() override {
    if (!HasFailure()) return;
    standardError_ += service->process().readAllStandardError().toStdString();
    std::fprintf(stderr, "The service's standard error:\n%s\n", standardError_.c_str());
  }

  std::unique_ptr<GoogleSearchResult> search(const std::string &q, bool filter = true) {
    return MakeGoogleSearchPort(false, service->endpoint(), nullptr)
        ->doGoogleSearch("any-key", q, 0, 10, filter, "", false, "", "", "");
  }

  // The search's results once it finds `count` (within a few seconds: pages are written by
  // the service's writer, a moment after they are accepted).
  std::unique_ptr<GoogleSearchResult> searchUntil(const std::string &q, int count,
                                                  bool filter = true) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    for (;;) {
      std::unique_ptr<GoogleSearchResult> result = search(q, filter);
      if (result->estimatedTotalResultsCount == count ||
          std::chrono::steady_clock::now() > deadline)
        return result;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  // Whether the service writes `line` to its standard error within a while.
  bool standardErrorSays(const std::string &line) {
    QProcess &process = service->process();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      standardError_ += process.readAllStandardError().toStdString();
      if (standardError_.find(line) != std::string::npos) return true;
      process.waitForReadyRead(50);
    }
    return false;
  }

  FixtureCorpus corpus;
  std::unique_ptr<SearchdProcess> service;
  std::string standardError_;  // what the service has said there so far
};

TEST_F(VisitedPages, AVisitIsFoundLikeAnyDocumentWithItsCopy) {
  const std::string url = "http://example.test:8080/animals/okapi.html";
  ASSERT_EQ(post(service->port(), url, "Okapi notes",
                 "The okapi lives in the forest.\nIt is shy <and> striped.")
                .status,
            202);
  const auto found = searchUntil("okapi", 1);
  ASSERT_EQ(found->resultElements.size(), 1u);
  const ResultElement &hit = found->resultElements[0];
  EXPECT_EQ(hit.URL, url);
  EXPECT_EQ(hit.title, "<b>Okapi</b> notes");
  EXPECT_NE(hit.snippet.find("<b>okapi</b> lives in the forest"), std::string::npos) << hit.snippet;
  EXPECT_EQ(hit.hostName, "example.test");
  EXPECT_EQ(search("site:example.test:8080 shy")->resultElements.size(), 1u);
  EXPECT_EQ(search("site:elsewhere.test okapi")->resultElements.size(), 0u);

  // The copy is the text the page showed, served as text (markup in it never takes effect).
  const std::vector<unsigned char> cached =
      MakeGoogleSearchPort(false, service->endpoint(), nullptr)->doGetCachedPage("any-key", url);
  EXPECT_EQ(std::string(cached.begin(), cached.end()),
            "The okapi lives in the forest.\nIt is shy <and> striped.");
  const LocalServiceDocument served =
      LocalServiceGet(*OwnDocumentService(), "/doc?u=" + test::PercentEncoded(url), 1 << 20, 10000);
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.contentType.rfind("text/plain", 0), 0u) << served.contentType;
  EXPECT_EQ(served.body, "The okapi lives in the forest.\nIt is shy <and> striped.");
}

TEST_F(VisitedPages, ALaterVisitOfTheSameAddressReplacesTheEarlierOne) {
  const std::string url = "https://example.test/changing";
  ASSERT_EQ(post(service->port(), url, "First", "A wombat was here.").status, 202);
  ASSERT_EQ(searchUntil("wombat", 1)->resultElements.size(), 1u);
  ASSERT_EQ(post(service->port(), url, "Second", "A numbat is here now.").status, 202);
  const auto now = searchUntil("numbat", 1);
  ASSERT_EQ(now->resultElements.size(), 1u);
  EXPECT_EQ(now->resultElements[0].title, "Second");
  EXPECT_EQ(search("wombat")->estimatedTotalResultsCount, 0);
  EXPECT_EQ(search("here", false)->estimatedTotalResultsCount, 1);
}

TEST_F(VisitedPages, RemovingTheVisitsLeavesTheFiles) {
  const std::string local = corpus.folder() + "/../outside page.html";
  test::writeBytes(local, "<p>irrelevant</p>");
  ASSERT_EQ(post(service->port(), "http://example.test/a", "A", "capybara one").status, 202);
  // A local file outside the index, by the address the browser gives it.
  ASSERT_EQ(post(service->port(), "file://" + test::PercentEncoded(local), "B", "capybara two")
                .status,
            202);
  // A file the index holds already keeps its own document: a visit does not replace it, and
  // removing the visits does not take it out.
  ASSERT_EQ(post(service->port(), corpus.url("zebra.html"), "Zebra", "visitword").status, 202);
  ASSERT_EQ(searchUntil("capybara", 2, false)->estimatedTotalResultsCount, 2);
  EXPECT_EQ(search("visitword")->estimatedTotalResultsCount, 0);
  EXPECT_EQ(search("zebra")->resultElements.size(), 2u);

  ASSERT_EQ(removeAll(service->port()).status, 202);
  EXPECT_EQ(searchUntil("capybara", 0, false)->estimatedTotalResultsCount, 0);
  const auto files = search("zebra");
  ASSERT_EQ(files->resultElements.size(), 2u);
  EXPECT_EQ(files->resultElements[0].URL, corpus.url("zebra.html"));
  EXPECT_EQ(files->resultElements[0].title, "<b>Zebra</b> migration");
  // Visits may come again afterwards.
  ASSERT_EQ(post(service->port(), "http://example.test/a", "A", "capybara again").status, 202);
  EXPECT_EQ(searchUntil("capybara", 1)->estimatedTotalResultsCount, 1);
}

TEST_F(VisitedPages, RefusesWhatIsNotASignedPageOfTheOwner) {
  const std::string page = VisitedPageBody("http://example.test/r", "R", "refusedword");
  const auto with = [&](auto change) {
    VisitRequest r;
    r.body = page;
    change(r);
    return r;
  };
  const struct {
    const char *what;
    VisitRequest request;
    int status;
  } cases[] = {
      {"no signature", with([](VisitRequest &r) { r.secret.clear(); }), 401},
      {"another secret", with([](VisitRequest &r) { r.secret = "another secret, not ours"; }), 401},
      {"signature of another body",
       with([](VisitRequest &r) { r.signedBody = VisitedPageBody("http://x.test/", "", "x"); }),
       401},
      {"an hour old", with([](VisitRequest &r) {
         r.time = std::to_string(static_cast<long long>(std::time(nullptr)) - 3600);
       }), 403},
      {"no time", with([](VisitRequest &r) { r.time = "soon"; }), 403},
      {"GET", with([](VisitRequest &r) { r.method = "GET"; r.body.clear(); }), 405},
      {"PUT", with([](VisitRequest &r) { r.method = "PUT"; }), 405},
      {"text over 1 MiB", with([](VisitRequest &r) {
         r.body = VisitedPageBody("http://example.test/big", "Big",
                                  "refusedword " + std::string(kMaxVisitedTextBytes, 'x'));
       }), 413},
      {"a body far over the bound, announced", with([](VisitRequest &r) {
         r.contentLength = "52428800";
         r.body.clear();
       }), 413},
      {"a script address", with([](VisitRequest &r) {
         r.body = VisitedPageBody("javascript:alert(1)", "", "refusedword");
       }), 400},
      {"an address with a blank", with([](VisitRequest &r) {
         r.body = VisitedPageBody("http://example.test/a b", "", "refusedword");
       }), 400},
      {"no title line", with([](VisitRequest &r) { r.body = "http://example.test/"; }), 400},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(send(service->port(), c.request).status, c.status);
  }
  // A signed page right after them is taken, and only it is found.
  ASSERT_EQ(post(service->port(), "http://example.test/ok", "OK", "refusedword accepted").status,
            202);
  const auto found = searchUntil("refusedword", 1, false);
  ASSERT_EQ(found->resultElements.size(), 1u);
  EXPECT_EQ(found->resultElements[0].URL, "http://example.test/ok");
}

TEST(VisitedPagesWithoutSecret, TakesNoPagesAtAll) {
  FixtureCorpus corpus;
  SearchdProcess service(corpus.db());
  EXPECT_EQ(post(service.port(), "http://example.test/", "T", "word").status, 403);
  EXPECT_EQ(removeAll(service.port()).status, 403);
}

TEST_F(VisitedPages, PagesWaitWhileAnotherWriterHoldsTheIndexAndAFullQueueRefuses) {
  std::optional<Xapian::WritableDatabase> writer;
  writer.emplace(corpus.db(), Xapian::DB_OPEN);
  // The service's queue takes 64 pages; the next is refused, to be sent again later.
  for (int i = 0; i < 64; ++i) {
    const HttpAnswer answer =
        post(service->port(), "http://site" + std::to_string(i) + ".test/", "Waiting",
             "pangolin number " + std::to_string(i));
    ASSERT_EQ(answer.status, 202) << i;
  }
  const HttpAnswer full = post(service->port(), "http://late.test/", "Late", "pangolin late");
  EXPECT_EQ(full.status, 503);
  EXPECT_NE(full.head.find("Retry-After:"), std::string::npos);
  // The service's writer tried and found the index taken: the pages wait, and say so.
  EXPECT_TRUE(standardErrorSays("the index is being written by another process; visited pages "
                                "wait until it is free"));
  // Searches go on meanwhile.
  EXPECT_EQ(search("pangolin")->estimatedTotalResultsCount, 0);
  EXPECT_EQ(search("giraffe")->resultElements.size(), 2u);

  writer.reset();  // the other writer is done: every page waiting goes in
  EXPECT_EQ(searchUntil("pangolin", 64, false)->estimatedTotalResultsCount, 64);
}

}  // namespace
}  // namespace trawlix
