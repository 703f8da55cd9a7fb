/*
 * Exercises the images window against pages that a loopback HTTP server serves into a browser
 * pane. Each test loads a page into the pane and opens the window, which reads the pane's address
 * and document through the context lambdas. It then checks the lists, labels and slider, the
 * picture file written into a temporary folder, and the preview browser. Every picture is served
 * with no-store, so server request counts show which browser really fetched it. The second fixture
 * opens the same window through the main window's button and menu item, where it is modal, so it
 * is inspected from a timer that runs inside the modal loop.
 */
#include "peers/LoopbackHttpServer.h"
#include "platform/files/TextFile.h"
#include "browser/BrowserControl.h"
#include "support/BrowserWait.h"
#include "support/FakeDialogs.h"
#include "support/Files.h"
#include "ui/MainWindowFixture.h"
#include "ui/images/ImagesWindow.h"
#include "ui/widgets/BlockingCall.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace trawlix {
namespace {

using test::waitUntil;

// A 1x1 GIF.
const std::string kGif("GIF89a\x01\0\x01\0\x80\0\0\0\0\0\xff\xff\xff!\xf9\x04\x01\0\0\0\0,\0\0\0\0"
                       "\x01\0\x01\0\0\x02\x02\x44\x01\0;",
                       43);

// Gives the file URL in the same form the browsers report as LocationURL, so the two compare
// equal.
std::string fileUrl(const std::string &path) {
  return QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString();
}

// A main pane showing pages from a loopback server, and the images window working on it.
class ImagesWindowTest : public ::testing::Test {
protected:
  // Members are built in declaration order, so server, dialogs, dir and pane exist before form.
  // The lambdas read the pane only when the window calls them, so they see whatever page was
  // loaded last. The folder ends in a slash because the window appends the file name directly, as
  // missing + "mylinks.htm" in the broken-folder test shows.
  ImagesWindowTest()
      : form(ImagesContext{dialogs, dir.path().toStdString() + "/",
                           [this] { return pane.LocationURL(); },
                           [this] { return pane.Document(); }, RunBlocking}) {}

  // EXPECT rather than ASSERT, because gtest's ASSERT cannot be used in a function that returns a
  // value. A missing widget fails the test with its name, and the null still comes back to the
  // caller.
  template <typename T> T *control(const char *name) {
    T *found = form.findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  BrowserControl *preview() { return control<BrowserControl>("PreviewBrowser"); }
  QListWidget *corrected() { return control<QListWidget>("CorrectedUrlsListbox"); }
  QListWidget *pageList() { return control<QListWidget>("UrlsOnPageList"); }

  // Serves an image that every load must fetch again, so the server sees who shows it.
  void serveImage(const std::string &path) {
    server.setPage(path, test::HttpPage{200, "image/gif", kGif, {{"Cache-Control", "no-store"}}});
  }
  // Waits for the pane's page and its document, which the pane reads after the load ends.
  bool load(const std::string &url) {
    // complete is set only by a completion that reports exactly url with no load still running, so
    // an earlier or different address does not end the wait.
    bool complete = false;
    // context owns the connection, so it is cut when load returns and the lambda never touches
    // these locals afterwards.
    QObject context;
    QObject::connect(&pane, &BrowserControl::NavigateComplete2, &context,
                     [&] { complete = pane.LocationURL() == url && !pane.isLoading(); });
    pane.Navigate(url);
    // Spins the event loop until the flag is set; false means the wait timed out.
    return waitUntil([&] { return complete; });
  }
  // Opens the window as the main window does, without blocking, and waits for it to fill.
  bool openWindow(int timeoutMs = 20000) {
    bool done = false;
    QObject context;
    QObject::connect(&form, &TImagesForm::activated, &context, [&] { done = true; });
    // open does not block, so the test waits for the activated signal or for timeoutMs to pass.
    form.open();
    return waitUntil([&] { return done; }, timeoutMs);
  }
  // The preview has shown url: the window's label names it once the preview's load completed.
  bool previewAt(const std::string &url) {
    QLabel *shown = control<QLabel>("CurrentUrlLabel");
    // All three must hold at once, because the label changes only after the preview's load has
    // completed.
    return waitUntil([&] {
      return preview()->LocationURL() == url && !preview()->isLoading() &&
             shown->text().toStdString() == url;
    });
  }
  // Counts every request for path, repeats included. Because pictures are no-store, each browser
  // that shows one adds to this count.
  int requests(const std::string &path) const {
    const std::vector<std::string> all = server.requestedPaths();
    return static_cast<int>(std::count(all.begin(), all.end(), path));
  }
  std::string pictureFile() const { return dir.path().toStdString() + "/mylinks.htm"; }

  test::LoopbackHttpServer server;
  test::FakeDialogs dialogs;
  QTemporaryDir dir;
  BrowserControl pane;
  TImagesForm form;
};

TEST_F(ImagesWindowTest, PicturesAreListedByTheAddressesTheEngineLoadsAndTheirPageShowsThem) {
  // Five ways of naming a picture: relative to the page's folder, root-relative,
  // protocol-relative, only through srcset, and through data-src behind a data: src.
  for (const char *path : {"/a/pics/a.gif", "/abs.gif", "/proto.gif", "/a/set.gif", "/a/lazy.gif"})
    serveImage(path);
  const std::string origin = server.url("");
  server.setPage("/a/page.html",
                 "<a href='/one'>1</a>"
                 "<img class=\"first\" id=\"pic1\" title=\"The first\" src=\"pics/a.gif\">"
                 "<img src='/abs.gif'><img src='//127.0.0.1:" + std::to_string(server.port()) +
                     "/proto.gif'><img srcset='set.gif 1x'>"
                     "<img src='data:image/gif;base64,R0lGODlhAQABAAAAACw=' data-src='lazy.gif'>");
  ASSERT_TRUE(load(server.url("/a/page.html")));
  ASSERT_TRUE(openWindow());

  // Each address is resolved against /a/page.html, so pics/a.gif becomes origin/a/pics/a.gif and
  // set.gif becomes origin/a/set.gif. The fifth tag is listed by its data-src address, not its
  // data: src.
  const std::vector<std::string> expected{origin + "/a/pics/a.gif", origin + "/abs.gif",
                                          origin + "/proto.gif", origin + "/a/set.gif",
                                          origin + "/a/lazy.gif"};
  EXPECT_EQ(form.correctedUrls(), expected);
  ASSERT_EQ(corrected()->count(), 5);
  EXPECT_EQ(corrected()->item(0)->text().toStdString(), expected[0]);
  // The page list: links first, then the image tags as the page has them.
  ASSERT_EQ(pageList()->count(), 6);
  EXPECT_EQ(pageList()->item(0)->text().toStdString(), origin + "/one");
  // Row 1 holds the first img tag's markup rather than an address, so it is found by its class
  // attribute.
  EXPECT_NE(pageList()->item(1)->text().indexOf(QStringLiteral("class=\"first\"")), -1);
  // Five pictures against one link; the labels count the corrected list and the links separately.
  EXPECT_EQ(control<QLabel>("ImagesCountLabel")->text(), QStringLiteral("5"));
  EXPECT_EQ(control<QLabel>("LinksCountLabel")->text(), QStringLiteral("1"));
  EXPECT_EQ(control<QLabel>("CurrentLinkLabel")->text().toStdString(),
            server.url("/a/page.html"));
  // ID and title come from the first picture, the one selected when the window fills.
  EXPECT_EQ(control<QLabel>("PictureIDLabel")->text(), QStringLiteral("pic1"));
  EXPECT_EQ(control<QLabel>("PictureTitleLabel")->text(), QStringLiteral("The first"));
  // One slider position per picture, counted from 0, so five pictures give a maximum of 4.
  EXPECT_EQ(control<QSlider>("PictureSlider")->maximum(), 4);

  const std::vector<std::string> lines = SplitTextLines(test::readBytes(pictureFile()));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "<IMG SRC=\"" + expected[1] + "\" loading=\"lazy\">");
  // The preview shows the picture page, and every picture really comes from the server: the
  // late-loading one was never fetched by the pane, which runs no page script to fetch it.
  ASSERT_TRUE(previewAt(fileUrl(pictureFile())));
  EXPECT_TRUE(waitUntil([&] { return requests("/a/lazy.gif") >= 1; })) << requests("/a/lazy.gif");
  // The others: once for the pane, once for the small browser, once for the picture page.
  for (const char *path : {"/a/pics/a.gif", "/abs.gif", "/proto.gif", "/a/set.gif"})
    EXPECT_TRUE(waitUntil([&] { return requests(path) >= 3; })) << path;
  // No message box came up during the whole run.
  EXPECT_TRUE(dialogs.messages.empty());
}

// The picture page is itself a local file that loads pictures from the server. A local file opened
// by hand in the preview must not do so, and its picture is never requested.
TEST_F(ImagesWindowTest, OnlyThePicturePageMayReachTheWebFromALocalFile) {
  serveImage("/i.gif");
  serveImage("/leak.gif");
  server.setPage("/p.html", "<img src='i.gif'>");
  ASSERT_TRUE(load(server.url("/p.html")));
  ASSERT_TRUE(openWindow());
  ASSERT_TRUE(previewAt(fileUrl(pictureFile())));
  const std::string local = dir.path().toStdString() + "/saved.html";
  test::writeBytes(local, "<img src='" + server.url("/leak.gif") + "'>");
  control<QLineEdit>("UrlEdit")->setText(QString::fromStdString(fileUrl(local)));
  QTest::mouseClick(control<QPushButton>("GoToUrlButton"), Qt::LeftButton);
  ASSERT_TRUE(previewAt(fileUrl(local)));
  // Lets a late request for the picture reach the server before the count is read.
  test::settle(300);
  EXPECT_EQ(requests("/leak.gif"), 0);
}

// A GIF served as image/gif leaves the pane without an HTML document. OpenImagesWindow then shows
// exactly one message and leaves the form hidden.
TEST_F(ImagesWindowTest, WithoutAnHtmlDocumentTheWindowDoesNotOpen) {
  server.setPage("/pic.gif", test::HttpPage{200, "image/gif", kGif, {}});
  ASSERT_TRUE(load(server.url("/pic.gif")));
  OpenImagesWindow(form, dialogs, pane.Document());
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{"TheDoc is not assigned!"});
  EXPECT_FALSE(form.isVisible());
}

TEST_F(ImagesWindowTest, APageWithoutImagesSaysSoAndKeepsTheLastLists) {
  serveImage("/x.gif");
  server.setPage("/pics.html", "<img src='/x.gif'>");
  server.setPage("/plain.html", "<a href='/y'>no pictures</a>");
  ASSERT_TRUE(load(server.url("/pics.html")));
  ASSERT_TRUE(openWindow());
  // Closing first lets the same form be opened again, now over a page with a link and no picture.
  form.close();
  ASSERT_TRUE(load(server.url("/plain.html")));
  ASSERT_TRUE(openWindow());
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{"No images on this page!"});
  EXPECT_EQ(corrected()->count(), 0);  // emptied before the page was looked at
  EXPECT_EQ(pageList()->count(), 1);    // the last page's list stays
  // The count label also still shows the last page's single picture.
  EXPECT_EQ(control<QLabel>("ImagesCountLabel")->text(), QStringLiteral("1"));
}

TEST_F(ImagesWindowTest, TheArrowsWalkThePageListBothWaysAndWrap) {
  // Nothing listed yet: the arrows do nothing.
  QTest::mouseClick(control<QToolButton>("RightArrow"), Qt::LeftButton);
  // An empty address means the preview has not navigated anywhere.
  EXPECT_EQ(preview()->LocationURL(), "");

  serveImage("/i.gif");
  server.setPage("/p.html", "<a href='/l1'>1</a><a href='/l2'>2</a><img src='i.gif'>");
  ASSERT_TRUE(load(server.url("/p.html")));
  ASSERT_TRUE(openWindow());
  ASSERT_TRUE(previewAt(fileUrl(pictureFile())));
  auto *left = control<QToolButton>("LeftArrow");
  auto *right = control<QToolButton>("RightArrow");
  // Each step names the arrow, the row it must select and the address the preview must reach. With
  // three rows (two links and one picture tag), right from row 2 wraps to 0 and left from 0 wraps
  // to 2. The tag row opens its picture's address.
  const struct {
    QToolButton *arrow;
    int row;
    std::string opens;
  } steps[] = {
      {right, 0, server.url("/l1")}, {right, 1, server.url("/l2")},
      {right, 2, server.url("/i.gif")}, {right, 0, server.url("/l1")},
      {left, 2, server.url("/i.gif")}, {left, 1, server.url("/l2")},
  };
  for (const auto &step : steps) {
    QTest::mouseClick(step.arrow, Qt::LeftButton);
    EXPECT_EQ(pageList()->currentRow(), step.row);
    EXPECT_TRUE(previewAt(step.opens)) << step.opens;
  }
}

TEST_F(ImagesWindowTest, TheAddressLabelFollowsTheArrowsBetweenPlacesOfOnePage) {
  // Stepping from "#0" to "#1" of the same page loads nothing; the label names the place all the
  // same, both ways.
  serveImage("/i.gif");
  server.setPage("/p.html", "<a href='#0'>0</a><a href='#1'>1</a><img src='i.gif'>");
  ASSERT_TRUE(load(server.url("/p.html")));
  ASSERT_TRUE(openWindow());
  ASSERT_TRUE(previewAt(fileUrl(pictureFile())));
  auto *left = control<QToolButton>("LeftArrow");
  auto *right = control<QToolButton>("RightArrow");
  const struct {
    QToolButton *arrow;
    const char *opens;
  } steps[] = {{right, "/p.html#0"}, {right, "/p.html#1"}, {left, "/p.html#0"}};
  for (const auto &step : steps) {
    QTest::mouseClick(step.arrow, Qt::LeftButton);
    EXPECT_TRUE(previewAt(server.url(step.opens))) << step.opens;
  }
}

TEST_F(ImagesWindowTest, TheSliderTheListAndGoOpenPicturesInThePreview) {
  for (const char *path : {"/1.gif", "/2.gif", "/3.gif"}) serveImage(path);
  server.setPage("/p.html", "<img src='1.gif'><img src='2.gif'><img src='3.gif'>");
  ASSERT_TRUE(load(server.url("/p.html")));
  ASSERT_TRUE(openWindow());
  auto *slider = control<QSlider>("PictureSlider");
  // The slider needs focus to take the key. Right moves it from 0 to 1, which fills the address
  // edit, selects row 1 of the corrected list and opens the second picture.
  slider->setFocus();
  QTest::keyClick(slider, Qt::Key_Right);
  EXPECT_EQ(control<QLineEdit>("UrlEdit")->text().toStdString(), server.url("/2.gif"));
  EXPECT_EQ(corrected()->currentRow(), 1);
  ASSERT_TRUE(previewAt(server.url("/2.gif")));

  QListWidget *list = corrected();
  // The list takes mouse events in its viewport, so the click goes to the centre of row 2 there;
  // the slider follows to 2.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                    list->visualItemRect(list->item(2)).center());
  EXPECT_EQ(slider->value(), 2);
  ASSERT_TRUE(previewAt(server.url("/3.gif")));

  // Go opens whatever address is typed in the edit, picture or not.
  control<QLineEdit>("UrlEdit")->setText(QString::fromStdString(server.url("/1.gif")));
  QTest::mouseClick(control<QPushButton>("GoToUrlButton"), Qt::LeftButton);
  ASSERT_TRUE(previewAt(server.url("/1.gif")));
}

TEST_F(ImagesWindowTest, TheArchiveOfThePreviewAndThenTheDialogsFileInThePreview) {
  server.setPage("/shown.html", "<p>archived page</p>");
  serveImage("/i.gif");
  server.setPage("/p.html", "<img src='i.gif'>");
  ASSERT_TRUE(load(server.url("/p.html")));
  ASSERT_TRUE(openWindow());
  control<QLineEdit>("UrlEdit")->setText(QString::fromStdString(server.url("/shown.html")));
  QTest::mouseClick(control<QPushButton>("GoToUrlButton"), Qt::LeftButton);
  ASSERT_TRUE(previewAt(server.url("/shown.html")));

  const std::string archive = dir.path().toStdString() + "/saved.mht";
  // The fake dialog answers the next file request with this path.
  dialogs.chooseNext(archive);
  QTest::mouseClick(control<QPushButton>("MakeMHTfileButton"), Qt::LeftButton);
  // The archive holds the shown page's text, and the preview then turns to the archive file
  // itself.
  EXPECT_NE(test::readBytes(archive).find("archived page"), std::string::npos);
  ASSERT_TRUE(previewAt(fileUrl(archive)));

  // Cancelled, the preview still turns to the file the dialog last named.
  QTest::mouseClick(control<QPushButton>("GoToUrlButton"), Qt::LeftButton);
  ASSERT_TRUE(previewAt(server.url("/shown.html")));
  // nullopt plays a cancelled dialog.
  dialogs.chooseNext(std::nullopt);
  QTest::mouseClick(control<QPushButton>("MakeMHTfileButton"), Qt::LeftButton);
  EXPECT_TRUE(previewAt(fileUrl(archive)));
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(ImagesWindowTest, APictureFileThatCannotBeWrittenIsNamedAndNotLeftHalfWritten) {
  test::FakeDialogs otherDialogs;
  const std::string missing = dir.path().toStdString() + "/no/such/folder/";
  // A second form whose picture folder does not exist. It has its own dialogs, so its errors are
  // counted apart from the fixture's.
  TImagesForm broken(ImagesContext{otherDialogs, missing, [this] { return pane.LocationURL(); },
                                   [this] { return pane.Document(); }, RunBlocking});
  serveImage("/i.gif");
  server.setPage("/p.html", "<img src='i.gif'>");
  ASSERT_TRUE(load(server.url("/p.html")));
  bool done = false;
  // The connection is owned by broken itself, which outlives the wait below.
  QObject::connect(&broken, &TImagesForm::activated, &broken, [&] { done = true; });
  broken.open();
  ASSERT_TRUE(waitUntil([&] { return done; }));
  // Exactly one error, naming the full path of the picture file, and no partial file is left
  // there.
  ASSERT_EQ(otherDialogs.errors.size(), 1u);
  EXPECT_NE(otherDialogs.errors[0].find(missing + "mylinks.htm"), std::string::npos);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(missing + "mylinks.htm")));
}

TEST_F(ImagesWindowTest, AGalleryOfFiveThousandPicturesFillsTheWindow) {
  std::string html;
  // Each picture is hidden and lazy, so the pane draws nothing. The names g/0.gif to g/4999.gif
  // resolve against the gallery file's folder.
  for (int i = 0; i < 5000; ++i)
    html += "<img loading=lazy style='display:none' src='g/" + std::to_string(i) + ".gif'>";
  // From a file, so that five thousand missing pictures cost no connections.
  const std::string gallery = dir.path().toStdString() + "/gallery.html";
  test::writeBytes(gallery, html);
  ASSERT_TRUE(load(fileUrl(gallery)));
  // Filling the window takes about 8 s on a machine that runs other tests beside it; the deadline
  // only stops a window that never fills.
  ASSERT_TRUE(openWindow(60000));
  // 5000 corrected addresses give a slider maximum of 4999 and a 5000-line picture file. The last
  // address resolves to g/4999.gif beside the gallery.
  EXPECT_EQ(corrected()->count(), 5000);
  EXPECT_EQ(control<QSlider>("PictureSlider")->maximum(), 4999);
  EXPECT_EQ(form.correctedUrls().back(), fileUrl(dir.path().toStdString() + "/g/4999.gif"));
  EXPECT_EQ(SplitTextLines(test::readBytes(pictureFile())).size(), 5000u);
}

}  // namespace
}  // namespace trawlix

namespace trawlix {
namespace {

using test::waitUntil;

class ImagesFromMainWindowTest : public test::MainWindowTest {};

TEST_F(ImagesFromMainWindowTest, TheButtonAndTheMenuItemOpenTheWindowOnlyOverAnHtmlPage) {
  storeKey("key");
  open();
  // Nothing in the pane yet: the menu item says so and the window stays closed.
  find<QAction>("ImagesMenuItem")->trigger();
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{"TheDoc is not assigned!"});

  QTemporaryDir pages;
  const std::string path = pages.path().toStdString() + "/p.html";
  test::writeBytes(path, "<img id=only src='nowhere.gif'>");
  bool complete = false;
  QObject context;
  QObject::connect(&pane(), &BrowserControl::NavigateComplete2, &context, [&] { complete = true; });
  pane().Navigate(fileUrl(path));
  // Waits for a completion and the end of loading together, whatever address the pane reports.
  ASSERT_TRUE(waitUntil([&] { return complete && !pane().isLoading(); }));

  // The window is modal: look at it while it is open, then close it with its own button.
  QWidget *shown = nullptr;
  QString pictureId;
  // The button click runs the modal window's own event loop and returns only once it closes. This
  // timer, queued beforehand, therefore runs inside that loop: it waits until the window shows a
  // picture ID, reads it and clicks Close.
  QTimer::singleShot(0, window.get(), [&] {
    waitUntil([&] {
      shown = QApplication::activeModalWidget();
      return shown != nullptr &&
             !test::control<QLabel>(*shown, "PictureIDLabel")->text().isEmpty();
    });
    // If the wait ran out, nothing is read or clicked, and the assertions below report the null.
    if (shown == nullptr) return;
    pictureId = test::control<QLabel>(*shown, "PictureIDLabel")->text();
    test::control<QPushButton>(*shown, "CloseButton")->click();
  });
  find<QPushButton>("ImagesFormButton")->click();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->windowTitle(), QStringLiteral("Images"));
  EXPECT_EQ(pictureId, QStringLiteral("only"));
  // Close hid the window rather than leaving it up.
  EXPECT_FALSE(shown->isVisible());
  // Only the earlier "not assigned" message was shown; opening over an HTML page adds none.
  EXPECT_EQ(dialogs.messages.size(), 1u);
}

}  // namespace
}  // namespace trawlix
