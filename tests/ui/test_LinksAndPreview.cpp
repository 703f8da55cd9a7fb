/*
 * Tests the results window's links list, its slider and the preview window, all driven through the
 * main pane. Each test loads an HTML page with mainPane->load, then reads the list, the slider,
 * the link field and the shared state flags, or clicks buttons and emits signals the way the
 * user's actions would. The fixture supplies the results and preview windows, a loopback server
 * whose pages the preview opens, and the messages the dialogs recorded. Slider values index the
 * list from zero, so a list of n lines normally gives a maximum of n - 1.
 */
#include "support/QtPrinters.h"
#include "ui/widgets/HtmlListBox.h"
#include "ui/ResultsFixture.h"
#include "ui/widgets/TrackBar.h"

#include <QAction>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>
#include <QWindow>

#include <gtest/gtest.h>

namespace trawlix {
namespace {

using test::control;
using test::ResultsWindowTest;
using test::waitUntil;

// Collects the item texts in row order, so a test can compare the whole list with one QStringList;
// an empty list gives an empty one.
QStringList lines(const HtmlListBox &list) {
  QStringList all;
  for (int i = 0; i < list.count(); ++i) all << list.item(i)->text();
  return all;
}

// A 1x1 PNG: shown alone, the pane holds no HTML document.
const std::string kPng(
    "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x06\0\0\0\x1f\x15\xc4\x89\0\0\0\r"
    "IDATx\x9c" "c\xf8\xff\xff?\0\x05\xfe\x02\xfe\xa7\x35\x81\x84\0\0\0\0IEND\xae" "B`\x82",
    67);

// Adds only a wait on the preview browser to the results-window fixture.
class LinksTest : public ResultsWindowTest {
protected:
  // The preview browser's page once it has been sent somewhere.
  bool previewAt(const std::string &url) {
    // Polls through waitUntil until the preview browser reports url as its location. Loading is
    // asynchronous, so reading LocationURL once right after a click or slider move could still see
    // the page before it.
    return waitUntil([&] { return control<BrowserControl>(preview(), "PreviewBrowser")->LocationURL() == url; });
  }
};

// Five link sources: an address used twice, one padded with spaces, an area inside a map, and an
// anchor with a name but no href.
TEST_F(LinksTest, ALoadListsEveryLinkInDocumentOrderTrimmed) {
  ASSERT_TRUE(mainPane->load(mainPane->page("three.htm", "<a href='http://a.test/x'>1</a>"
                                     "<a href='  http://b.test/  '>2</a>"
                                     "<map name=m><area href='http://c.test/' shape=rect "
                                     "coords='0,0,1,1'></map>"
                                     "<a name=anchor-without-address>3</a>"
                                     "<a href='http://a.test/x'>4</a>")));
  // Four lines in page order: the repeated address is kept both times, the padding is trimmed, the
  // area counts, and the anchor with no address is left out.
  EXPECT_EQ(lines(*control<HtmlListBox>(results(), "UrlListBox")),
            (QStringList{"http://a.test/x", "http://b.test/", "http://c.test/",
                         "http://a.test/x"}));
  // Four lines have indices 0 to 3, so the slider's maximum is 3.
  EXPECT_EQ(control<TrackBar>(results(), "Trackbar2")->maximum(), 3);
  EXPECT_FALSE(state->NoLinksOnPage);
  EXPECT_TRUE(dialogs.messages.empty());
}

// Three links first (maximum 2), then a page with none: the old list stays, but the previews stop.
TEST_F(LinksTest, APageWithoutLinksKeepsTheListButStopsThePreviews) {
  ASSERT_TRUE(mainPane->load(mainPane->page("three.htm", "<a href='http://a.test/'>1</a><a href='http://b.test/'>2</a>"
                                     "<a href='http://a.test/'>3</a>")));
  ASSERT_EQ(control<HtmlListBox>(results(), "UrlListBox")->count(), 3);
  EXPECT_EQ(control<TrackBar>(results(), "Trackbar2")->maximum(), 2);
  // The second page has no links, so the three lines from the first page stay and NoLinksOnPage is
  // set.
  ASSERT_TRUE(mainPane->load(mainPane->page("none.htm", "<p>no links here</p>")));
  EXPECT_EQ(control<HtmlListBox>(results(), "UrlListBox")->count(), 3);
  EXPECT_TRUE(state->NoLinksOnPage);
  control<TrackBar>(results(), "Trackbar2")->setValue(2);
  EXPECT_EQ(control<QLineEdit>(results(), "LinkEdit")->text(), QStringLiteral("http://a.test/"));
  // moveFinished is the signal that would open a preview; with NoLinksOnPage set, PreviewActive
  // stays false and the window stays hidden.
  emit control<TrackBar>(results(), "Trackbar2")->moveFinished();
  EXPECT_FALSE(state->PreviewActive);
  EXPECT_FALSE(preview().isVisible());
}

// A PNG shown alone gives the pane no HTML document: the fill reports this once, and the two lines
// from the page before remain.
TEST_F(LinksTest, ADocumentThatIsNotHtmlIsReportedAndChangesNothing) {
  ASSERT_TRUE(mainPane->load(mainPane->page("one.htm", "<a href='http://a.test/'>1</a><a href='http://b.test/'>2</a>")));
  ASSERT_TRUE(mainPane->load(mainPane->page("dot.png", kPng)));
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Document not assigned in FillLinksList!"});
  EXPECT_EQ(control<HtmlListBox>(results(), "UrlListBox")->count(), 2);
  EXPECT_FALSE(state->NoLinksOnPage);
}

TEST_F(LinksTest, TheSliderShowsPreviewsAndOpensOnlyLinksThatExist) {
  // Before any page with links: nothing to show, nothing to preview.
  control<TrackBar>(results(), "Trackbar2")->setValue(5);
  emit control<TrackBar>(results(), "Trackbar2")->moveFinished();
  // No page has set a range yet, so asking for 5 leaves the slider at 0 with an empty field and no
  // preview.
  EXPECT_EQ(control<TrackBar>(results(), "Trackbar2")->value(), 0);
  EXPECT_TRUE(control<QLineEdit>(results(), "LinkEdit")->text().isEmpty());
  EXPECT_FALSE(preview().isVisible());

  // The second link points at the loopback server, so the preview has a real page to reach; value
  // 1 selects it.
  server.setPage("/b", "<title>B</title>");
  ASSERT_TRUE(mainPane->load(mainPane->page("two.htm", "<a href='http://a.test/'>1</a><a href='" + server.url("/b") +
                                       "'>2</a>")));
  control<TrackBar>(results(), "Trackbar2")->setValue(1);
  EXPECT_EQ(control<QLineEdit>(results(), "LinkEdit")->text().toStdString(), server.url("/b"));
  emit control<TrackBar>(results(), "Trackbar2")->moveFinished();
  EXPECT_TRUE(state->PreviewActive);
  EXPECT_TRUE(preview().isVisible());
  EXPECT_TRUE(previewAt(server.url("/b")));

  // One link only: the slider refuses a maximum of 0 and keeps a range past the list's end.
  ASSERT_TRUE(mainPane->load(mainPane->page("one.htm", "<a href='http://only.test/'>only</a>")));
  // One link would make the maximum 0; it stays 1 instead, so value 1 lies past the only line.
  EXPECT_EQ(control<TrackBar>(results(), "Trackbar2")->maximum(), 1);
  control<TrackBar>(results(), "Trackbar2")->setValue(1);
  EXPECT_EQ(control<QLineEdit>(results(), "LinkEdit")->text().toStdString(), server.url("/b"));  // unchanged
  // forget clears the pane's record of what it opened, so the next check shows that Go at value 1
  // opens nothing at all.
  mainPane->forget();
  control<QPushButton>(results(), "GoLinkButton")->click();
  EXPECT_TRUE(mainPane->openedNothing());
  // Back at value 0 the field shows the only link, and Go opens it in the main pane.
  control<TrackBar>(results(), "Trackbar2")->setValue(0);
  EXPECT_EQ(control<QLineEdit>(results(), "LinkEdit")->text(), QStringLiteral("http://only.test/"));
  control<QPushButton>(results(), "GoLinkButton")->click();
  EXPECT_TRUE(mainPane->opened("http://only.test/"));
}

// The list is cleared first, so a count of 2 after the click proves the button filled it again;
// the button's caption switches between "See Links" and "Close Links".
TEST_F(LinksTest, SeeLinksAndLinksOnCurrentPage) {
  ASSERT_TRUE(mainPane->load(mainPane->page("two.htm", "<a href='http://a.test/'>1</a><a href='http://b.test/'>2</a>")));
  control<HtmlListBox>(results(), "UrlListBox")->clear();  // so a refill shows
  control<QPushButton>(results(), "PreviewLinkButton")->click();
  EXPECT_TRUE(results().linksPanelShown());
  EXPECT_EQ(control<QPushButton>(results(), "PreviewLinkButton")->text(), QStringLiteral("Close Links"));
  EXPECT_EQ(control<HtmlListBox>(results(), "UrlListBox")->count(), 2);
  control<QPushButton>(results(), "PreviewLinkButton")->click();
  EXPECT_FALSE(results().linksPanelShown());
  EXPECT_EQ(control<QPushButton>(results(), "PreviewLinkButton")->text(), QStringLiteral("See Links"));

  // The menu item and Ctrl+L bring the window up with the panel, filled once.
  const std::function<void()> bringUps[] = {
      [&] { find<QAction>("LinksMenuItem")->trigger(); },
      [&] { emit find<QShortcut>("HotKey")->activated(); }};
  // Each way of bringing the window up starts from the same state: window hidden, panel closed,
  // list empty.
  for (const auto &bringUp : bringUps) {
    results().hide();
    // Closes the panel if it is open, so the bring-up itself has to open it.
    if (results().linksPanelShown()) control<QPushButton>(results(), "PreviewLinkButton")->click();
    control<HtmlListBox>(results(), "UrlListBox")->clear();
    bringUp();
    EXPECT_TRUE(results().isVisible());
    EXPECT_TRUE(results().linksPanelShown());
    EXPECT_EQ(control<HtmlListBox>(results(), "UrlListBox")->count(), 2);
    // Already showing: the window comes up, the list is not refilled.
    control<HtmlListBox>(results(), "UrlListBox")->clear();
    results().hide();
    bringUp();
    EXPECT_TRUE(results().isVisible());
    // A count of 0 shows the second bring-up only raised the window and left the cleared list
    // empty.
    EXPECT_EQ(control<HtmlListBox>(results(), "UrlListBox")->count(), 0);
  }
  // Bringing the window up through the links panel leaves ResultsShown false.
  EXPECT_FALSE(state->ResultsShown);
}

// 10000 links all reach the list in page order; the last is at index 9999, which is also the
// slider's maximum.
TEST_F(LinksTest, TenThousandLinksFillTheList) {
  std::string html;
  for (int i = 0; i < 10000; ++i) html += "<a href='http://x.test/" + std::to_string(i) + "'>l</a>";
  ASSERT_TRUE(mainPane->load(mainPane->page("many.htm", html)));
  ASSERT_EQ(control<HtmlListBox>(results(), "UrlListBox")->count(), 10000);
  EXPECT_EQ(control<HtmlListBox>(results(), "UrlListBox")->item(9999)->text(), QStringLiteral("http://x.test/9999"));
  EXPECT_EQ(control<TrackBar>(results(), "Trackbar2")->maximum(), 9999);
}

TEST_F(LinksTest, ClickingALinkPreviewsIt) {
  emit control<HtmlListBox>(results(), "UrlListBox")->lineClicked();  // an empty list: nothing
  EXPECT_FALSE(state->PreviewActive);
  server.setPage("/a", "<title>A</title>");
  ASSERT_TRUE(mainPane->load(mainPane->page("one.htm", "<a href='" + server.url("/a") + "'>a</a>")));
  // Selecting row 0 gives lineClicked a line to act on; with no row selected, the first emit above
  // did nothing.
  control<HtmlListBox>(results(), "UrlListBox")->setCurrentRow(0);
  emit control<HtmlListBox>(results(), "UrlListBox")->lineClicked();
  EXPECT_TRUE(state->PreviewActive);
  EXPECT_TRUE(preview().isVisible());
  // The window manager keeps a window above the one it is marked transient for, so a click on the
  // main window does not bury the preview; X11 marks dialog and tool windows only.
  ASSERT_NE(preview().windowHandle(), nullptr);
  EXPECT_EQ(preview().windowHandle()->transientParent(), window->windowHandle());
  EXPECT_TRUE(preview().windowType() == Qt::Tool || preview().windowType() == Qt::Dialog);
  EXPECT_TRUE(previewAt(server.url("/a")));
}

TEST_F(LinksTest, QuickLinkFollowsTheHoverOnlyOnceTheResultsWindowPreviewed) {
  server.setPage("/a", "<title>A</title>");
  server.setPage("/hovered", "<title>H</title>");
  server.setPage("/later", "<title>L</title>");
  // The preview button's popup holds exactly these two items, in this order, and neither starts
  // checked.
  ASSERT_EQ(find<QMenu>("PreviewButtonPopup")->actions(),
            (QList<QAction *>{find<QAction>("QuickLink1"), find<QAction>("Clicktolink1")}));
  EXPECT_FALSE(find<QAction>("QuickLink1")->isChecked());
  EXPECT_FALSE(find<QAction>("Clicktolink1")->isChecked());
  // Chosen twice from the menu, the item keeps its check mark and the mode stays on.
  find<QAction>("QuickLink1")->trigger();
  find<QAction>("QuickLink1")->trigger();
  EXPECT_TRUE(state->QuickLinkMode);
  EXPECT_TRUE(find<QAction>("QuickLink1")->isChecked());
  EXPECT_FALSE(find<QAction>("Clicktolink1")->isChecked());

  // PaneDriver records what the preview browser is sent to. A hover before any preview has been
  // shown must send it nowhere, even in quick-link mode.
  test::PaneDriver previewed(*control<BrowserControl>(preview(), "PreviewBrowser"));
  // StatusTextChange from the main pane stands for the mouse resting on a link there.
  emit pane().StatusTextChange(server.url("/hovered"));
  EXPECT_TRUE(previewed.openedNothing());

  ASSERT_TRUE(mainPane->load(mainPane->page("one.htm", "<a href='" + server.url("/a") + "'>a</a>")));
  control<HtmlListBox>(results(), "UrlListBox")->setCurrentRow(0);
  emit control<HtmlListBox>(results(), "UrlListBox")->lineClicked();
  ASSERT_TRUE(previewAt(server.url("/a")));
  // Once a list click has shown a preview, a hover sends the preview browser to the hovered
  // address.
  emit pane().StatusTextChange(server.url("/hovered"));
  EXPECT_TRUE(previewAt(server.url("/hovered")));

  // "Close" hides the window and the preview goes on following; the close box ends that.
  control<QPushButton>(preview(), "CloseButton")->click();
  EXPECT_FALSE(preview().isVisible());
  EXPECT_TRUE(state->PreviewActive);
  emit pane().StatusTextChange(server.url("/later"));
  EXPECT_TRUE(previewAt(server.url("/later")));
  EXPECT_FALSE(preview().isVisible());
  // Showing and then closing the window goes through the close box's path, which clears
  // PreviewActive; the Close button above only hid the window.
  preview().show();
  preview().close();
  EXPECT_FALSE(state->PreviewActive);
  EXPECT_FALSE(preview().isVisible());
  // With following stopped, a hover opens nothing and the browser stays at the last page it
  // followed.
  previewed.forget();
  emit pane().StatusTextChange(server.url("/hovered"));
  EXPECT_TRUE(previewed.openedNothing());
  EXPECT_EQ(control<BrowserControl>(preview(), "PreviewBrowser")->LocationURL(), server.url("/later"));

  // Choosing the other item turns quick-link mode off and moves the check mark, so exactly one of
  // the two is checked.
  find<QAction>("Clicktolink1")->trigger();
  EXPECT_FALSE(state->QuickLinkMode);
  EXPECT_FALSE(find<QAction>("QuickLink1")->isChecked());
  EXPECT_TRUE(find<QAction>("Clicktolink1")->isChecked());
}

TEST_F(LinksTest, PreviewButtonsWorkQuietlyAndAddWhatTheBrowserReports) {
  // The back and forward buttons with no history yet must not raise any message.
  control<QToolButton>(preview(), "LeftButton")->click();
  control<QToolButton>(preview(), "RightButton")->click();
  EXPECT_TRUE(dialogs.messages.empty());

  server.setPage("/a", "<title>Page A</title>");
  preview().PreviewURL(server.url("/a"));
  EXPECT_TRUE(preview().isVisible());
  // Waits for the title, because the button adds the name the browser reports, and that arrives
  // only after the load.
  ASSERT_TRUE(waitUntil([&] { return control<BrowserControl>(preview(), "PreviewBrowser")->LocationName() == "Page A"; }));
  control<QPushButton>(preview(), "PreviewAddToMasterButton")->click();
  control<QPushButton>(preview(), "PreviewAddToMasterButton")->click();
  // Two clicks give two rows, so adding a page already on the list adds it again; the second row
  // is checked here.
  ASSERT_EQ(state->MasterListRows().size(), 2u);
  EXPECT_EQ(state->MasterListRows()[1].title, "Page A");
  EXPECT_EQ(state->MasterListRows()[1].url, server.url("/a"));
  // Closing hides the window; it stays for the next preview.
  preview().close();
  preview().PreviewURL(server.url("/a"));
  EXPECT_TRUE(preview().isVisible());
}

// The row's URL is compared with the pane's own LocationURL, so the test does not depend on where
// page() put the file.
TEST_F(LinksTest, AddPageToMasterListTakesTheMainPane) {
  ASSERT_TRUE(mainPane->load(mainPane->page("titled.htm", "<title>Main page</title>")));
  find<QAction>("AddPageMenuItem")->trigger();
  ASSERT_EQ(state->MasterListRows().size(), 1u);
  EXPECT_EQ(state->MasterListRows()[0].title, "Main page");
  EXPECT_EQ(state->MasterListRows()[0].url, pane().LocationURL());
}

}  // namespace
}  // namespace trawlix
