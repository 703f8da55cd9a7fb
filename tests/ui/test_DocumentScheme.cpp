// The port-free addresses of the local search service's documents in a real browser pane, served
// by the real trawlix-searchd: a kept address still opens after the service moved to another
// port, a document's markup runs nothing, a missing service is said plainly, and web pages cannot
// reach the user's documents.

#include "peers/LoopbackHttpServer.h"
#include "platform/net/DocumentAddress.h"
#include "browser/BrowserControl.h"
#include "browser/BrowserPage.h"
#include "browser/DocumentSchemeHandler.h"
#include "searchd/SearchdFixture.h"
#include "support/BrowserWait.h"
#include "support/PaneDriver.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace trawlix {
namespace {

using test::waitUntil;

class DocumentSchemeTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    corpus_ = std::make_unique<test::FixtureCorpus>();
    corpus_->write("active.html",
                   "<html><head><title>Active page</title></head><body><p id='p'>as written</p>"
                   "<script>document.getElementById('p').textContent = 'script ran';</script>"
                   "</body></html>");
    const test::CommandResult indexed = corpus_->index();
    ASSERT_EQ(indexed.exitCode, 0) << indexed.err;
  }
  static void TearDownTestSuite() { corpus_.reset(); }
  void TearDown() override { SetOwnDocumentService(std::nullopt); }

  // Starts the service on the corpus (on a port of its own) and makes it the user's own.
  std::unique_ptr<test::SearchdProcess> startService() {
    auto service = std::make_unique<test::SearchdProcess>(corpus_->db());
    SetOwnDocumentService(OwnSearchService{"127.0.0.1", service->port(), std::string()});
    return service;
  }
  static std::string documentAddress(const std::string &name) {
    return std::string(kDocumentPrefix) + test::PercentEncoded(corpus_->url(name));
  }
  std::string text() const {
    const DocumentSnapshot *document = pane.Document();
    return document ? document->innerText : std::string();
  }

  static std::unique_ptr<test::FixtureCorpus> corpus_;
  BrowserControl pane;
  test::PaneDriver driver{pane};
};

std::unique_ptr<test::FixtureCorpus> DocumentSchemeTest::corpus_;

TEST_F(DocumentSchemeTest, AKeptAddressStillOpensWhenTheServiceAnswersOnAnotherPort) {
  const std::string kept = documentAddress("changelog.Debian.gz");
  int firstPort = 0;
  {
    const auto service = startService();
    firstPort = service->port();
    ASSERT_TRUE(driver.load(kept));
    EXPECT_EQ(pane.LocationURL(), kept);
    EXPECT_NE(text().find("kangaroo release"), std::string::npos) << text();
  }
  ASSERT_TRUE(driver.load(driver.page("between.htm", "<title>Between</title>")));
  const auto moved = startService();
  ASSERT_NE(moved->port(), firstPort);
  ASSERT_TRUE(driver.load(kept));
  EXPECT_EQ(pane.LocationURL(), kept);
  EXPECT_NE(text().find("kangaroo release"), std::string::npos) << text();
}

TEST_F(DocumentSchemeTest, ADocumentsMarkupIsShownButRunsNothing) {
  const auto service = startService();
  ASSERT_TRUE(driver.load(documentAddress("active.html")));
  EXPECT_EQ(pane.LocationName(), "Active page");
  EXPECT_NE(text().find("as written"), std::string::npos) << text();
  EXPECT_EQ(text().find("script ran"), std::string::npos) << text();
}

// Whatever keeps a document from the pane, the pane says so with the address, and the load ends.
TEST_F(DocumentSchemeTest, ADocumentThatCannotBeHadIsSaidPlainly) {
  const std::string kept = documentAddress("changelog.Debian.gz");
  const struct {
    const char *name;
    std::optional<OwnSearchService> service;
    std::string address;
    const char *why;
  } cases[] = {
      {"no service of ours", std::nullopt, kept, "which is not running now"},
      {"nothing answers", OwnSearchService{"127.0.0.1", 1, ""}, kept, "did not answer"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SetOwnDocumentService(c.service);
    ASSERT_TRUE(driver.load(c.address));
    EXPECT_EQ(pane.LocationName(), "Document not available");
    EXPECT_NE(text().find(c.why), std::string::npos) << text();
    EXPECT_NE(text().find(c.address), std::string::npos) << text();
  }
  const auto service = startService();
  const std::string unknown = documentAddress("not-indexed.gz");
  ASSERT_TRUE(driver.load(unknown));
  EXPECT_EQ(pane.LocationName(), "Document not available");
  EXPECT_NE(text().find("does not hold this document"), std::string::npos) << text();
}

// The gate as the engine asks it.
class GateProbe : public BrowserPage {
public:
  using BrowserPage::BrowserPage;
  using BrowserPage::acceptNavigationRequest;
};

// The user's documents open from the program and from the user's own local pages; a page from
// the web cannot lead to one by a link, a form, a frame or a redirect.
TEST_F(DocumentSchemeTest, OnlyLocalPagesLeadToDocuments) {
  const auto service = startService();
  const std::string kept = documentAddress("changelog.Debian.gz");
  test::LoopbackHttpServer web;
  web.setPage("/links.htm", "<title>Web page</title><a href='" + kept + "'>document</a>");

  const std::string local = driver.page(
      "local.htm", "<title>Local links</title><a id='doc' href='" + kept + "'>document</a>");
  ASSERT_TRUE(driver.load(local));
  const int completions = driver.completions;
  pane.page()->runJavaScript(QStringLiteral("document.getElementById('doc').click();"));
  ASSERT_TRUE(driver.completed(completions + 1));
  EXPECT_EQ(pane.LocationURL(), kept);
  EXPECT_NE(text().find("kangaroo release"), std::string::npos) << text();

  GateProbe page(pane.page()->profile(), nullptr);
  bool loaded = false;
  QObject::connect(&page, &QWebEnginePage::loadFinished, &page, [&] { loaded = true; });
  page.load(QUrl(QString::fromStdString(web.url("/links.htm"))));
  ASSERT_TRUE(waitUntil([&] { return loaded; }));
  const QUrl document(QString::fromStdString(kept));
  for (const auto type : {QWebEnginePage::NavigationTypeLinkClicked,
                          QWebEnginePage::NavigationTypeFormSubmitted,
                          QWebEnginePage::NavigationTypeRedirect, QWebEnginePage::NavigationTypeOther})
    EXPECT_FALSE(page.acceptNavigationRequest(document, type, true)) << type;
  // What the program or the user asks for directly still goes.
  EXPECT_TRUE(page.acceptNavigationRequest(document, QWebEnginePage::NavigationTypeTyped, true));
  EXPECT_TRUE(page.acceptNavigationRequest(QUrl(QStringLiteral("https://example.test/")),
                                           QWebEnginePage::NavigationTypeLinkClicked, true));
}

}  // namespace
}  // namespace trawlix
