// Every navigation of the browser control comes to an end the windows can see, whatever becomes
// of it: a download, a refusal, a redirect, a malformed address.
#include "browser/BrowserControl.h"
#include "peers/LoopbackHttpServer.h"
#include "support/BrowserWait.h"
#include "support/Files.h"

#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace trawlix {
namespace {

using test::waitUntil;

// The events of one control in the order they fire, the error's address among them.
struct Events {
  // The connections below are tied to this object, so they end when the recorder goes out of
  // scope; each load() and each test therefore counts only from its own fresh recorder.
  QObject context;
  // Every event name in firing order; targets holds only the BeforeNavigate2 addresses and errors
  // only the NavigateError addresses.
  std::vector<std::string> names;
  std::vector<std::string> targets;
  std::vector<std::string> errors;

  // The lambdas capture this, which stays valid because the QObject member makes Events
  // non-copyable and non-movable.
  explicit Events(BrowserControl &browser) {
    QObject::connect(&browser, &BrowserControl::BeforeNavigate2, &context,
                     [this](const std::string &url) {
                       names.push_back("BeforeNavigate2");
                       targets.push_back(url);
                     });
    QObject::connect(&browser, &BrowserControl::DownloadComplete, &context,
                     [this] { names.push_back("DownloadComplete"); });
    QObject::connect(&browser, &BrowserControl::NavigateComplete2, &context,
                     [this] { names.push_back("NavigateComplete2"); });
    QObject::connect(&browser, &BrowserControl::NavigateError, &context,
                     [this](const std::string &url) {
                       names.push_back("NavigateError");
                       errors.push_back(url);
                     });
  }
  // Counts the entries equal to name, so repeated firings of one event are all counted.
  int count(const std::string &name) const {
    return static_cast<int>(std::count(names.begin(), names.end(), name));
  }
  // Returns the last n names, or every name when fewer were recorded: with five names and n = 3 it
  // returns names[2..4], and with two names it returns both.
  std::vector<std::string> tail(std::size_t n) const {
    return {names.end() - static_cast<std::ptrdiff_t>(std::min(n, names.size())), names.end()};
  }
};

// Members are built as server, dir, browser and destroyed in reverse, so the control goes away
// before the server and the temporary folder it may still be reading from.
class BrowserNavigationTest : public ::testing::Test {
protected:
  // Four pages: a plain document, a body served as application/gzip, a text body sent as an
  // attachment through Content-Disposition, and a 302 whose Location leads back to /page.html.
  void SetUp() override {
    server.setPage("/page.html", "<title>Page</title><p>shown</p>");
    server.setPage("/archive.gz",
                   test::HttpPage{200, "application/gzip", std::string("\x1f\x8b\x08\x00", 4), {}});
    server.setPage("/attachment", test::HttpPage{200, "text/plain", "hello",
                                                 {{"Content-Disposition", "attachment; x.txt"}}});
    server.setPage("/moved", test::HttpPage{302, "text/html", "", {{"Location", "/page.html"}}});
  }
  // Writes the bytes into the temporary folder and returns the file address fully encoded, so
  // spaces and non-ASCII bytes come back percent-escaped, as the encoding test checks.
  std::string file(const std::string &name, const std::string &bytes) {
    const QString path = dir.filePath(QString::fromStdString(name));
    test::writeBytes(path.toStdString(), bytes);
    return QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toStdString();
  }
  // Navigate's own result is ignored; only a NavigateComplete2 seen before waitUntil gives up
  // counts as loaded.
  bool load(const std::string &url) {
    Events events(browser);
    browser.Navigate(url);
    return waitUntil([&] { return events.count("NavigateComplete2") > 0; });
  }

  test::LoopbackHttpServer server;
  QTemporaryDir dir;
  BrowserControl browser;
};

// Three cases are downloads; the fourth is a refusal made by turning the network off before
// navigating.
TEST_F(BrowserNavigationTest, ADownloadOrARefusalEndsWithoutADocumentAndSaysWhere) {
  struct Case {
    const char *what;
    std::string address;
    bool refuse;
  };
  const Case cases[] = {
      {"compressed file on the web", server.url("/archive.gz"), false},
      {"attachment", server.url("/attachment"), false},
      {"compressed local file", file("changelog.Debian.gz", std::string("\x1f\x8b\x08\x00", 4)),
       false},
      {"refused by a page that may not leave", server.url("/page.html"), true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a shown page, so a non-null Document() before and a null one after
    // proves the navigation took the document away.
    ASSERT_TRUE(load(server.url("/page.html")));
    ASSERT_NE(browser.Document(), nullptr);
    browser.setNetworkAllowed(!c.refuse);
    Events events(browser);
    ASSERT_TRUE(browser.Navigate(c.address));
    // The wait is for NavigateError rather than completion, because the error is the last of the
    // three closing events.
    ASSERT_TRUE(waitUntil([&] { return events.count("NavigateError") > 0; }));
    // Only the closing three are compared; the BeforeNavigate2 that starts the navigation sits
    // earlier in the list.
    EXPECT_EQ(events.tail(3), (std::vector<std::string>{"DownloadComplete", "NavigateComplete2",
                                                        "NavigateError"}));
    EXPECT_EQ(events.errors, std::vector<std::string>{c.address});
    EXPECT_EQ(browser.Document(), nullptr);
    EXPECT_FALSE(browser.isLoading());
    // The network is switched back on before the follow-up load, or the refusal case would refuse
    // that load too.
    browser.setNetworkAllowed(true);
    // The engine may report the stopped load again; the navigation still ends once, so a window
    // that answers the end with a message shows one. The next page then arrives as usual.
    ASSERT_TRUE(load(server.url("/page.html")));
    // events stays connected through the follow-up load, so a second NavigateError from the
    // stopped load would raise this count to 2.
    EXPECT_EQ(events.count("NavigateError"), 1);
    EXPECT_EQ(events.errors, std::vector<std::string>{c.address});
    ASSERT_NE(browser.Document(), nullptr);
  }
}

TEST_F(BrowserNavigationTest, StopEndsTheLoadButCompletesNothing) {
  // The three-second delay keeps the load running long enough for Stop to land on it.
  server.setDelay("/slow.html", std::chrono::milliseconds(3000));
  server.setPage("/slow.html", "<title>Slow</title>");
  Events events(browser);
  browser.Navigate(server.url("/slow.html"));
  // Waiting for isLoading makes sure Stop hits a running load instead of one that has not started.
  ASSERT_TRUE(waitUntil([&] { return browser.isLoading(); }));
  browser.Stop();
  ASSERT_TRUE(waitUntil([&] { return events.count("DownloadComplete") > 0; }));
  // Whatever a stopped load fires, it fires with its DownloadComplete.
  EXPECT_EQ(events.count("NavigateComplete2"), 0);
  EXPECT_EQ(events.count("NavigateError"), 0);
}

// The 302 adds no BeforeNavigate2 of its own: targets holds only /moved, while LocationURL reports
// where the redirect led.
TEST_F(BrowserNavigationTest, ARedirectIsPartOfTheNavigationThatLedToIt) {
  Events events(browser);
  browser.Navigate(server.url("/moved"));
  ASSERT_TRUE(waitUntil([&] { return events.count("NavigateComplete2") > 0; }));
  EXPECT_EQ(events.targets, std::vector<std::string>{server.url("/moved")});
  EXPECT_EQ(browser.LocationURL(), server.url("/page.html"));
  EXPECT_EQ(events.count("NavigateError"), 0);
}

TEST_F(BrowserNavigationTest, TheAddressIsHandedOutFullyEncoded) {
  server.setPage("/a%20b%C3%A9.html", "<title>Escaped</title>");
  // The path holds an escaped space and escaped non-ASCII bytes, and the query holds an escaped
  // slash; each must come back exactly as given.
  const std::string web = server.url("/a%20b%C3%A9.html?q=caf%C3%A9&x=%2F");
  const std::string local = file("my page \xc3\xa9.html", "<title>Local</title>");
  // Confirms that file() escaped the space and the non-ASCII bytes before the address is compared
  // below.
  ASSERT_NE(local.find("my%20page%20%C3%A9.html"), std::string::npos);
  for (const std::string &address : {web, local}) {
    ASSERT_TRUE(load(address));
    EXPECT_EQ(browser.LocationURL(), address);
  }
}

TEST_F(BrowserNavigationTest, AMalformedAddressShowsAnErrorPageUnderThatAddress) {
  ASSERT_TRUE(load(server.url("/page.html")));
  Events events(browser);
  // A malformed address is still accepted by Navigate and completes as a navigation, with an error
  // page shown under the address that was given.
  ASSERT_TRUE(browser.Navigate("http://[bad"));
  ASSERT_TRUE(waitUntil([&] { return events.count("NavigateComplete2") > 0; }));
  EXPECT_EQ(events.targets, std::vector<std::string>{"http://[bad"});
  EXPECT_EQ(browser.LocationURL(), "http://[bad");
  const DocumentSnapshot *document = browser.Document();
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->title, "Not a valid address");
  EXPECT_NE(document->innerText.find("http://[bad"), std::string::npos);
  // Markup in the address is shown, never run.
  ASSERT_TRUE(browser.Navigate("http://[<b>x</b>"));
  // The count must pass 1 because events still holds the completion of the first malformed
  // address.
  ASSERT_TRUE(waitUntil([&] { return events.count("NavigateComplete2") > 1; }));
  ASSERT_NE(browser.Document(), nullptr);
  EXPECT_NE(browser.Document()->innerText.find("http://[<b>x</b>"), std::string::npos);
  // The next good address leaves the error behind.
  ASSERT_TRUE(load(server.url("/page.html")));
  EXPECT_EQ(browser.LocationURL(), server.url("/page.html"));
  // An empty address is the one input Navigate refuses outright.
  EXPECT_FALSE(browser.Navigate(""));
}

}  // namespace
}  // namespace trawlix
