/*
 * Tests BrowserControl's navigation signals and their order, the DocumentSnapshot it reads after a
 * load, page names, frames, history, non-HTML content, ShowHtml and the redirecting of new-window
 * requests. Each test owns a BrowserControl and a PaneDriver that writes pages into a temporary
 * folder and loads them. An EventLog records signal names and BeforeNavigate2 targets, and tests
 * wait on its completion count.
 */
#include "browser/BrowserControl.h"
#include "browser/PageFiles.h"
#include "support/BrowserWait.h"
#include "support/Files.h"
#include "support/PaneDriver.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEnginePage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trawlix {
namespace {

using test::waitUntil;

// Records the events of one control in the order they fire.
struct EventLog {
  // The connections use this object as their receiver, so they end when the log is destroyed and
  // no lambda writes into a log that is gone.
  QObject context;  // the connections end with the log
  std::vector<std::string> events;
  std::vector<std::string> targets;
  // Counts NavigateComplete2 alone; tests wait on it because each frame and the top page fire it
  // once.
  int completions = 0;

  explicit EventLog(BrowserControl &browser) {
    QObject::connect(&browser, &BrowserControl::BeforeNavigate2, &context,
                     [this](const std::string &url) {
                       events.push_back("BeforeNavigate2");
                       targets.push_back(url);
                     });
    QObject::connect(&browser, &BrowserControl::DownloadBegin, &context,
                     [this] { events.push_back("DownloadBegin"); });
    QObject::connect(&browser, &BrowserControl::DownloadComplete, &context,
                     [this] { events.push_back("DownloadComplete"); });
    QObject::connect(&browser, &BrowserControl::NavigateComplete2, &context, [this] {
      events.push_back("NavigateComplete2");
      ++completions;
    });
  }
};

class BrowserControlTest : public ::testing::Test {
protected:
  // Declared before driver, so the browser exists when the driver is built from it and outlives it
  // at teardown.
  BrowserControl browser;
  test::PaneDriver driver{browser};
};

TEST_F(BrowserControlTest, NothingLoadedAtStart) {
  EXPECT_EQ(browser.Document(), nullptr);
  EXPECT_EQ(browser.LocationURL(), "");
  EXPECT_FALSE(browser.GoBack());
  EXPECT_FALSE(browser.GoForward());
  EXPECT_EQ(browser.SerializedDocument(), std::nullopt);
}

TEST_F(BrowserControlTest, APageLoadFiresTheEventsAndGivesItsDocument) {
  const std::string url = driver.page("a.htm",
      "<html><head><title>Alpha page</title></head><body><p>Hello there</p>"
      "<a href='b.htm'>one</a> <a href='http://example.test/x'>two</a> <a href='b.htm'>again</a>"
      "<img id='pic' title='A picture' src='pic.png'></body></html>");
  // Made after the page is written but before Navigate, so it sees the whole load and nothing
  // earlier.
  EventLog log(browser);
  browser.Navigate(url);
  ASSERT_TRUE(waitUntil([&] { return log.completions == 1; }));

  ASSERT_FALSE(log.events.empty());
  EXPECT_EQ(log.events.front(), "BeforeNavigate2");
  EXPECT_EQ(log.targets.front(), url);
  // Only the last two events and the first are fixed; DownloadBegin may come anywhere between
  // them.
  const std::vector<std::string> tail(log.events.end() - 2, log.events.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"DownloadComplete", "NavigateComplete2"}));
  EXPECT_NE(std::find(log.events.begin(), log.events.end(), "DownloadBegin"), log.events.end());

  EXPECT_EQ(browser.LocationURL(), url);
  EXPECT_EQ(browser.LocationName(), "Alpha page");
  const DocumentSnapshot *document = browser.Document();
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->title, "Alpha page");
  EXPECT_NE(document->innerText.find("Hello there"), std::string::npos);
  EXPECT_NE(document->innerHTML.find("<p>Hello there</p>"), std::string::npos);
  const std::string base = url.substr(0, url.rfind('/') + 1);
  EXPECT_EQ(document->links,
            (std::vector<std::string>{base + "b.htm", "http://example.test/x", base + "b.htm"}));
  ASSERT_EQ(document->images.size(), 1u);
  EXPECT_EQ(document->images[0].id, "pic");
  EXPECT_EQ(document->images[0].title, "A picture");
  EXPECT_EQ(document->images[0].address, base + "pic.png");
  EXPECT_NE(document->images[0].outerHTML.find("<img"), std::string::npos);
}

TEST_F(BrowserControlTest, APageWithoutTitleIsNamedByItsPath) {
  const std::string url = driver.page("untitled.htm", "<p>no title</p>");
  ASSERT_TRUE(driver.load(url));
  // With no title, the name is the page's local file path, not its URL.
  EXPECT_EQ(browser.LocationName(), driver.folder.filePath(QStringLiteral("untitled.htm")).toStdString());
}

TEST_F(BrowserControlTest, FramesFireTheEventsOfTheirOwn) {
  driver.page("f1.htm", "<p>first</p>");
  driver.page("f2.htm", "<p>second</p>");
  const std::string url = driver.page("frames.htm",
      "<html><frameset cols='50%,50%'><frame src='f1.htm'><frame src='f2.htm'></frameset></html>");
  EventLog log(browser);
  browser.Navigate(url);
  // Three completions: one for each of the two frames and one for the frameset page.
  ASSERT_TRUE(waitUntil([&] { return log.completions == 3; }));
  ASSERT_EQ(log.targets.size(), 3u);
  EXPECT_EQ(log.targets[0], url);
  EXPECT_NE(log.targets[1].find("/f"), std::string::npos);
  EXPECT_NE(log.targets[2].find("/f"), std::string::npos);
  // The top-level page completes last, so the document read is the frameset's.
  EXPECT_EQ(log.events.back(), "NavigateComplete2");
  EXPECT_EQ(browser.LocationURL(), url);
}

TEST_F(BrowserControlTest, HistoryMovesBackAndForward) {
  const std::string first = driver.page("one.htm", "<title>One</title>");
  const std::string second = driver.page("two.htm", "<title>Two</title>");
  ASSERT_TRUE(driver.load(first));
  // After a single load there is no history to go back to.
  EXPECT_FALSE(browser.GoBack());
  ASSERT_TRUE(driver.load(second));

  // Made after both loads, so its count covers only the history moves.
  EventLog log(browser);
  EXPECT_TRUE(browser.GoBack());
  ASSERT_TRUE(waitUntil([&] { return log.completions == 1 && browser.LocationURL() == first; }));
  // Back at the first page, nothing lies further back; after going forward, nothing lies further
  // forward.
  EXPECT_FALSE(browser.GoBack());
  EXPECT_TRUE(browser.GoForward());
  ASSERT_TRUE(waitUntil([&] { return browser.LocationURL() == second && log.completions == 2; }));
  EXPECT_FALSE(browser.GoForward());
}

TEST_F(BrowserControlTest, AnImageAloneIsNoDocument) {
  // The smallest valid GIF.
  const std::string gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01"
                        "\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02D\x01\x00;",
                        43);
  const std::string url = driver.page("dot.gif", gif);
  ASSERT_TRUE(driver.load(url));
  // An image has no HTML document, so Document stays null while the location still names the
  // image.
  EXPECT_EQ(browser.Document(), nullptr);
  EXPECT_EQ(browser.LocationURL(), url);
}

TEST_F(BrowserControlTest, BytesBecomeADocumentAtAboutBlank) {
  const std::vector<std::string> lines{"<html><body><b>Bold</b>", "words</body></html>"};
  // A null browser or null lines is refused without loading anything.
  EXPECT_FALSE(ShowHtml(nullptr, &lines));
  EXPECT_FALSE(ShowHtml(&browser, nullptr));
  EventLog log(browser);
  // A browser that never loaded anything shows the lines all the same.
  ASSERT_TRUE(ShowHtml(&browser, &lines));
  ASSERT_TRUE(waitUntil([&] { return log.completions == 1; }));
  EXPECT_EQ(browser.LocationURL(), "about:blank");
  const DocumentSnapshot *document = browser.Document();
  ASSERT_NE(document, nullptr);
  // The lines are joined with a newline: "<b>Bold</b>" and "words" become "<b>Bold</b>\nwords".
  EXPECT_NE(document->innerHTML.find("<b>Bold</b>\nwords"), std::string::npos);
  const auto html = browser.SerializedDocument();
  ASSERT_TRUE(html.has_value());
  EXPECT_NE(html->find("<b>Bold</b>"), std::string::npos);
}

// Every request for a new window goes to the sink while a handler sends it there: no window opens
// and the sink keeps a single page however many arrive.
TEST_F(BrowserControlTest, NewWindowsGoToTheSinkTheHandlerNames) {
  BrowserControl sink;
  sink.setActiveContent(false);
  int requests = 0;
  QObject::connect(&browser, &BrowserControl::NewWindow2, &browser,
                   [&](NewWindowRequest &request) {
                     ++requests;
                     // Setting the request's target sends the page to the sink instead of a new
                     // window.
                     request.target = &sink;
                   });
  // Windows shown before the load are left out of the check for newly opened ones.
  const QList<QWidget *> before = QApplication::topLevelWidgets();
  const std::string target = driver.page("target.htm", "<title>Popup</title>");
  const std::string url = driver.page("opener.htm",
      "<script>for (var i = 0; i < 100; ++i) window.open('target.htm?' + i, '_blank');</script>");
  ASSERT_TRUE(driver.load(url));
  ASSERT_TRUE(waitUntil([&] { return requests == 100; }));
  // Gives any window the engine might still open time to show before the check.
  test::settle(200);
  for (QWidget *widget : QApplication::topLevelWidgets())
    EXPECT_FALSE(widget->isVisible() && !before.contains(widget))
        << widget->metaObject()->className() << " opened";
  // Pages the sink has dropped and scheduled for deletion are destroyed first, so a count of one
  // means only one page remains after all 100 requests.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(sink.findChildren<QWebEnginePage *>().size(), 1);
}

}  // namespace
}  // namespace trawlix
