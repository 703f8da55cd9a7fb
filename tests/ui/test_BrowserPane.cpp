/*
 * Exercises the browser pane inside the main window: its address list, busy dot and progress bar,
 * pop-up switch, history and navigation buttons, hover preview, keyboard focus, page saving, error
 * tolerance and search. BrowserPaneTest stores a key and opens the window before each test, and
 * pages come either from files that mainPane->page writes or from a LoopbackHttpServer. Some tests
 * run real loads and wait on mainPane's completion counter, while others emit the pane's signals
 * or call the panel's handlers directly, so the reactions can be checked without a network.
 * FakeDialogs records messages, errors, input prompts and file dialogs, and each answer is queued
 * with answerNext or chooseNext before the click that asks for it.
 */
#include "peers/LoopbackHttpServer.h"
#include "peers/LoopbackSoapServer.h"
#include "platform/net/ServiceHosts.h"
#include "ui/widgets/BlockingCall.h"
#include "platform/settings/SettingsStore.h"
#include "browser/BrowserControl.h"
#include "browser/BrowserPage.h"
#include "browser/BrowserProfile.h"
#include "browser/PageFiles.h"
#include "support/BrowserWait.h"
#include "support/FakeDialogs.h"
#include "support/Files.h"
#include "support/QtPrinters.h"
#include "ui/widgets/Indicators.h"
#include "ui/main/MainWindow.h"
#include "ui/MainWindowFixture.h"
#include "ui/preview/PreviewWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <memory>

namespace trawlix {
namespace {

using test::control;
using test::FakeDialogs;
using test::MainWindowTest;
using test::items;
using test::LoopbackHttpServer;
using test::waitUntil;

// The main window with a stored key, and pages from files or a loopback HTTP server.
class BrowserPaneTest : public MainWindowTest {
protected:
  // The key is stored before open(), the same order the Home test below follows by hand.
  BrowserPaneTest() {
    storeKey("k");
    open();
  }
};

// The first navigation puts the box's empty start text into the list; every frame adds what the
// box held before it, so a page with two frames adds three entries.
TEST_F(BrowserPaneTest, EveryNavigationAndFrameGrowsTheAddressList) {
  mainPane->page("f1.htm", "<p>left</p>");
  mainPane->page("f2.htm", "<p>right</p>");
  const std::string frames = mainPane->page("frames.htm",
      "<frameset cols='50%,50%'><frame src='f1.htm'><frame src='f2.htm'></frameset>");
  ASSERT_TRUE(mainPane->load(frames, 3));
  const QStringList list = items(find<QComboBox>("urlbox"));
  // Index 0 is the empty start text, index 1 the frameset's own address, and index 2 the address
  // of a frame page.
  ASSERT_EQ(list.size(), 3);
  EXPECT_EQ(list[0], QString());
  EXPECT_EQ(list[1].toStdString(), frames);
  EXPECT_TRUE(list[2].endsWith(QStringLiteral(".htm")));
  // The box ends with the address of the frame that started last.
  EXPECT_TRUE(find<QComboBox>("urlbox")->currentText().contains(QStringLiteral("/f")));
}

TEST_F(BrowserPaneTest, TypedTextAndDuplicatesAllBecomeEntries) {
  // The typed text is listed though never visited because each navigation adds what the box held
  // before it; three loads of one page therefore give the typed text and the page twice,
  // duplicates kept, while the third load's address stays in the box unlisted.
  const std::string url = mainPane->page("a.htm", "<title>A</title>");
  find<QComboBox>("urlbox")->setEditText(QStringLiteral("typed but never visited"));
  ASSERT_TRUE(mainPane->load(url));
  ASSERT_TRUE(mainPane->load(url));
  ASSERT_TRUE(mainPane->load(url));
  EXPECT_EQ(items(find<QComboBox>("urlbox")),
            (QStringList{"typed but never visited", QString::fromStdString(url),
                         QString::fromStdString(url)}));
  EXPECT_EQ(find<QComboBox>("urlbox")->currentText().toStdString(), url);
}

TEST_F(BrowserPaneTest, BusyFromBeforeNavigateUntilTheNavigationCompletes) {
  BrowserPane &panel = windowPart<BrowserPane>("BrowserPanel");
  // The handler is called directly with an address on port 1, so no real load runs and only the
  // indicator's reaction is checked.
  panel.Webbrowser1BeforeNavigate2("http://127.0.0.1:1/");
  EXPECT_EQ(find<ShapeIndicator>("JvShape1")->color(), QColor(Qt::red));
  EXPECT_TRUE(find<QTimer>("BlinkTimer")->isActive());
  // Each tick flips the phase: after BeforeNavigate2 the dot is red, the first tick sets the phase
  // true and keeps red, the second sets it false and paints white, and the third flips it back
  // before Stop.
  panel.BlinkTimerTimer();
  EXPECT_TRUE(panel.BlinkPhase());
  EXPECT_EQ(find<ShapeIndicator>("JvShape1")->color(), QColor(Qt::red));
  panel.BlinkTimerTimer();
  EXPECT_FALSE(panel.BlinkPhase());
  EXPECT_EQ(find<ShapeIndicator>("JvShape1")->color(), QColor(Qt::white));
  panel.BlinkTimerTimer();
  // Stop paints the dot white once and leaves the blinking on.
  find<QPushButton>("StopButton")->click();
  EXPECT_EQ(find<ShapeIndicator>("JvShape1")->color(), QColor(Qt::white));
  EXPECT_TRUE(find<QTimer>("BlinkTimer")->isActive());

  // Only the completion stops the timer, resets the phase, leaves the dot white, hides the bar and
  // repaints the slider.
  emit pane().NavigateComplete2();
  EXPECT_FALSE(find<QTimer>("BlinkTimer")->isActive());
  EXPECT_FALSE(panel.BlinkPhase());
  EXPECT_EQ(find<ShapeIndicator>("JvShape1")->color(), QColor(Qt::white));
  EXPECT_TRUE(find<QProgressBar>("ProgressBar1")->isHidden());
  EXPECT_EQ(find<TrackBar>("IndexSlider")->palette().color(QPalette::Window), QColor(0xFF, 0xFB, 0xF0));
}

TEST_F(BrowserPaneTest, ProgressBarFollowsTheDownload) {
  // The range is set to 0..100 first, so DownloadBegin's starting value of 24 can be read against
  // a known scale.
  find<QProgressBar>("ProgressBar1")->setRange(0, 100);
  emit pane().DownloadBegin();
  EXPECT_FALSE(find<QProgressBar>("ProgressBar1")->isHidden());
  EXPECT_EQ(find<QProgressBar>("ProgressBar1")->value(), 24);

  struct Step {
    int progress, progressMax, maximum, position;
  };
  // The maximum follows progressMax only when progress is positive: 40 of 50 sets max 50 and
  // position 40, 0 of 80 and -1 of 10 keep max 50 and show 0, and 70 of 100 sets max 100 and
  // position 70.
  for (const Step step : {Step{40, 50, 50, 40}, Step{0, 80, 50, 0}, Step{-1, 10, 50, 0},
                          Step{70, 100, 100, 70}}) {
    SCOPED_TRACE(step.progress);
    emit pane().ProgressChange(step.progress, step.progressMax);
    EXPECT_EQ(find<QProgressBar>("ProgressBar1")->maximum(), step.maximum);
    EXPECT_EQ(find<QProgressBar>("ProgressBar1")->value(), step.position);
  }
  emit pane().DownloadComplete();
  EXPECT_TRUE(find<QProgressBar>("ProgressBar1")->isHidden());
}

TEST_F(BrowserPaneTest, PopupSwitchTogglesCaptionAndHint) {
  // The first click lifts the block, so pop-ups start out blocked, and the caption and hint always
  // name the action the next click takes.
  find<QPushButton>("PopupsButton")->click();
  EXPECT_FALSE(state->PopupsBlocked);
  EXPECT_EQ(find<QPushButton>("PopupsButton")->text(), QStringLiteral("Disable Popups"));
  EXPECT_EQ(find<QPushButton>("PopupsButton")->toolTip(), QStringLiteral("Click to disable popups"));
  find<QPushButton>("PopupsButton")->click();
  EXPECT_TRUE(state->PopupsBlocked);
  EXPECT_EQ(find<QPushButton>("PopupsButton")->text(), QStringLiteral("Allow New Window"));
  EXPECT_EQ(find<QPushButton>("PopupsButton")->toolTip(), QStringLiteral("Click to allow new windows"));
}

// While pop-ups are blocked a page that opens a hundred windows shows none of them.
TEST_F(BrowserPaneTest, BlockedPopupsShowNothing) {
  mainPane->page("target.htm", "<title>Popup</title>");
  const std::string opener = mainPane->page("opener.htm",
      "<script>for (var i = 0; i < 100; ++i) window.open('target.htm?' + i);</script>");
  int sinkLoads = 0;
  QObject::connect(find<BrowserControl>("WebBrowser2"), &BrowserControl::BeforeNavigate2, window.get(),
                   [&](const std::string &) { ++sinkLoads; });
  const QList<QWidget *> before = QApplication::topLevelWidgets();
  ASSERT_TRUE(mainPane->load(opener));
  test::settle(500);
  // Only widgets that are visible now and were not top-level before the load count as opened
  // windows.
  for (QWidget *widget : QApplication::topLevelWidgets())
    EXPECT_FALSE(widget->isVisible() && !before.contains(widget))
        << widget->metaObject()->className() << " opened";
  // The hidden second control keeps its one engine page, so the hundred window.open calls did not
  // each create a page inside it.
  EXPECT_TRUE(find<BrowserControl>("WebBrowser2")->isHidden());
  EXPECT_EQ(find<BrowserControl>("WebBrowser2")->findChildren<QWebEnginePage *>().size(), 1);
}

TEST_F(BrowserPaneTest, AllowedPopupsOpenAWindowOfTheirOwn) {
  // This click lifts the block that is in force when the window opens.
  find<QPushButton>("PopupsButton")->click();
  mainPane->page("target.htm", "<title>Popup</title>");
  const std::string opener = mainPane->page("opener.htm", "<script>window.open('target.htm');</script>");
  const QList<QWidget *> before = QApplication::topLevelWidgets();
  ASSERT_TRUE(mainPane->load(opener));
  BrowserControl *popup = nullptr;
  // The scan takes any new visible top-level widget that is a BrowserControl and waits until its
  // address reaches target.htm; the popup is closed afterwards so it outlives no test.
  ASSERT_TRUE(waitUntil([&] {
    for (QWidget *widget : QApplication::topLevelWidgets())
      if (!before.contains(widget) && widget->isVisible())
        popup = qobject_cast<BrowserControl *>(widget);
    return popup != nullptr && popup->LocationURL().find("target.htm") != std::string::npos;
  }));
  popup->close();
}

TEST_F(BrowserPaneTest, ArrowsWithoutHistoryComplain) {
  // With no history, each arrow shows its own message and navigates nowhere.
  find<QToolButton>("LeftButton")->click();
  find<QToolButton>("RightButton")->click();
  EXPECT_EQ(dialogs.messages, (std::vector<std::string>{"Can't go back", "Can't go forward"}));

  const std::string first = mainPane->page("one.htm", "<title>One</title>");
  ASSERT_TRUE(mainPane->load(first));
  ASSERT_TRUE(mainPane->load(mainPane->page("two.htm", "<title>Two</title>")));
  find<QToolButton>("LeftButton")->click();
  ASSERT_TRUE(waitUntil([&] { return pane().LocationURL() == first; }));
  // Going back from the second page to the first adds no message to the two already shown.
  EXPECT_EQ(dialogs.messages.size(), 2u);
}

TEST_F(BrowserPaneTest, GoToAnyPageAsksForAnAddress) {
  const std::string url = mainPane->page("any.htm", "<title>Any</title>");
  // A cancelled prompt asks once, with an empty starting text, and navigates nothing.
  dialogs.answerNext(std::nullopt);
  find<QPushButton>("GoToPageButton")->click();
  ASSERT_EQ(dialogs.inputs.size(), 1u);
  EXPECT_EQ(dialogs.inputs[0].caption, "Browse to Page");
  EXPECT_EQ(dialogs.inputs[0].prompt, "Enter Webpage Address");
  EXPECT_EQ(dialogs.inputs[0].initial, "");
  EXPECT_TRUE(mainPane->openedNothing());

  dialogs.answerNext(url);
  find<QPushButton>("GoToPageButton")->click();
  ASSERT_TRUE(waitUntil([&] { return mainPane->completions == 1; }));
  EXPECT_EQ(pane().LocationURL(), url);
}

TEST_F(BrowserPaneTest, GoAndTheAddressListNavigateAndOpenInIEBrowsesTheAddress) {
  const std::string first = mainPane->page("first.htm", "<title>First</title>");
  const std::string second = mainPane->page("second.htm", "<title>Second</title>");
  find<QComboBox>("urlbox")->setEditText(QString::fromStdString(first));
  // Go navigates to whatever the box's edit text holds.
  find<QPushButton>("GoButton")->click();
  ASSERT_TRUE(waitUntil([&] { return mainPane->completions == 1; }));
  ASSERT_TRUE(mainPane->load(second));
  // The list now holds "", first; choosing first goes back there.
  emit find<QComboBox>("urlbox")->activated(1);
  // Three completions: the Go navigation, the load of second, and the one chosen from the list.
  ASSERT_TRUE(waitUntil([&] { return mainPane->completions == 3; }));
  EXPECT_EQ(pane().LocationURL(), first);

  // This button hands the current address to the outside browser, recorded in browsed, instead of
  // navigating the pane.
  find<QPushButton>("NewWindowButton")->click();
  EXPECT_EQ(browsed, (std::vector<std::string>{first}));
}

TEST_F(BrowserPaneTest, HoverFollowsOnlyWebLinksIntoAnActiveQuickPreview) {
  BrowserControl &preview =
      *control<BrowserControl>(windowPart<TPreviewForm>("PreviewForm"), "PreviewBrowser");
  test::PaneDriver previewed(preview);
  const std::string local = "http://127.0.0.1:1/hovered";

  // The pane reports the link under the pointer.
  emit pane().StatusTextChange(local);  // neither flag
  state->QuickLinkMode = true;
  emit pane().StatusTextChange(local);  // preview not in use
  state->PreviewActive = true;
  emit pane().StatusTextChange("https://127.0.0.1:1/secure");  // a web link like any other
  emit pane().StatusTextChange("");
  emit pane().StatusTextChange("file:///etc/hosts");
  emit pane().StatusTextChange(local);
  // The preview's load is stopped before the check, so the addresses it requested need no live
  // server.
  preview.Stop();
  EXPECT_EQ(previewed.requested,
            (std::vector<std::string>{"https://127.0.0.1:1/secure", local}));
  // Following a link does not bring the preview window up.
  EXPECT_FALSE(windowPart<TPreviewForm>("PreviewForm").isVisible());
}

TEST_F(BrowserPaneTest, SelectedTextTakesTheKeyboardToThePane) {
  // The window is shown and made active so that focus changes actually take effect.
  window->show();
  QApplication::setActiveWindow(window.get());
  ASSERT_TRUE(mainPane->load(mainPane->page("text.htm", "<body><p id='p'>Some text to select</p></body>")));
  BrowserControl *pane = &this->pane();
  const auto select = [pane] {
    pane->page()->runJavaScript(
        QStringLiteral("window.getSelection().selectAllChildren(document.getElementById('p'));"));
  };
  // The engine reports selection changes of the page that has the keyboard.
  int changes = 0;
  // Only command -1 is counted, which is what the engine sends when the selection changes.
  QObject::connect(pane, &BrowserControl::CommandStateChange, window.get(),
                   [&](int command) { changes += command == -1; });
  pane->view()->setFocus();
  select();
  ASSERT_TRUE(waitUntil([&] { return changes > 0; }));
  const DocumentSnapshot *document = pane->Document();
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(document->selectionType, "Text");

  // With text selected, the notice brings the keyboard back from wherever it went.
  find<QComboBox>("urlbox")->setFocus();
  ASSERT_FALSE(pane->view()->isAncestorOf(QApplication::focusWidget()));
  // Focus returns only for command -1 coming from the pane itself: command 1 from the pane and -1
  // from the address box both leave the keyboard where it is.
  windowPart<BrowserPane>("BrowserPanel").Webbrowser1CommandStateChange(pane, 1);
  EXPECT_FALSE(pane->view()->isAncestorOf(QApplication::focusWidget()));
  windowPart<BrowserPane>("BrowserPanel")
      .Webbrowser1CommandStateChange(find<QComboBox>("urlbox"), -1);
  EXPECT_FALSE(pane->view()->isAncestorOf(QApplication::focusWidget()));
  windowPart<BrowserPane>("BrowserPanel").Webbrowser1CommandStateChange(pane, -1);
  EXPECT_TRUE(pane->view()->hasFocus() || pane->view()->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(BrowserPaneTest, OpenPageFromDiskNavigatesToTheChosenFile) {
  // The file name holds a space and a '#', which must be escaped in the address, or the page would
  // not load under the title checked below.
  const QString path = mainPane->folder.filePath(QStringLiteral("on disk #1.htm"));
  test::writeBytes(path.toStdString(), "<title>On disk</title>");
  // Cancelling the file dialog navigates nothing, so no completion is counted.
  dialogs.chooseNext(std::nullopt);
  find<QAction>("OpenPageMenuItem")->trigger();
  EXPECT_EQ(mainPane->completions, 0);
  dialogs.chooseNext(path.toStdString());
  find<QAction>("OpenPageMenuItem")->trigger();
  ASSERT_TRUE(waitUntil([&] { return mainPane->completions == 1; }));
  EXPECT_EQ(pane().LocationName(), "On disk");
  // The address list still begins with the empty start text that the first navigation adds.
  EXPECT_EQ(find<QComboBox>("urlbox")->itemText(0), QString());
}


// "Home" opens the home page the settings name; "Refresh" loads the page on view again.
TEST_F(MainWindowTest, HomeOpensTheHomePageSettingAndRefreshReloadsIt) {
  storeKey("k");
  QTemporaryDir site;
  const std::string path = site.filePath(QStringLiteral("home.htm")).toStdString();
  test::writeBytes(path, "<title>Home one</title>");
  const std::string home =
      QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString();
  std::string error;
  // The home page is written into the settings before open(), so the window is opened with it
  // already set.
  ASSERT_TRUE(settings.setValue("Browser", "HomePage", home, error)) << error;
  open();
  find<QPushButton>("HomeButton")->click();
  ASSERT_EQ(mainPane->requested, std::vector<std::string>{home});
  ASSERT_TRUE(mainPane->completed(1));
  EXPECT_EQ(pane().LocationName(), "Home one");

  // Rewriting the file between the two loads shows that Refresh reloads the page rather than
  // showing the copy already on screen, under the same address.
  test::writeBytes(path, "<title>Home two</title>");
  find<QPushButton>("RefreshButton")->click();
  ASSERT_TRUE(mainPane->completed(2));
  EXPECT_EQ(pane().LocationName(), "Home two");
  EXPECT_EQ(pane().LocationURL(), home);
}

// --- Saving pages ---------------------------------------------------------------------------

class PageSaveTest : public BrowserPaneTest {
protected:
  // Full path of a name inside the output folder, which may include a subfolder.
  std::string saved(const std::string &name) const {
    return out.filePath(QString::fromStdString(name)).toStdString();
  }
  QTemporaryDir out;
  LoopbackHttpServer server;
};

TEST_F(PageSaveTest, MhtSaveWritesTheFetchedPageAndRemembersTheFolder) {
  const std::string html = "<html><head><title>Served</title></head><body>Kept words</body></html>";
  server.setPage("/page.htm", html);
  ASSERT_TRUE(mainPane->load(server.url("/page.htm")));

  struct Case {
    std::string chosen;
    std::string written;
  };
  // The folder for the third case is made beforehand, since the save writes into it but does not
  // create it.
  QDir(out.path()).mkdir(QStringLiteral("my.files"));
  // A name without an extension gets .mht, an upper-case .MHT is kept as chosen, and a path whose
  // only dot is in the folder name is written exactly as chosen.
  for (const Case &c : {Case{saved("archive"), saved("archive.mht")},
                        Case{saved("named.MHT"), saved("named.MHT")},
                        Case{saved("my.files/page"), saved("my.files/page")}}) {
    SCOPED_TRACE(c.chosen);
    dialogs.chooseNext(c.chosen);
    find<QAction>("SavePageMHTMenuItem")->trigger();
    const std::string bytes = test::readBytes(c.written);
    EXPECT_NE(bytes.find("Content-Location: " + server.url("/page.htm")), std::string::npos);
    EXPECT_NE(bytes.find("Kept words"), std::string::npos);
    // After each save the dialog's starting folder becomes the folder of the file just written.
    EXPECT_EQ(state->SaveDialog1.initialDir, QFileInfo(QString::fromStdString(c.written))
                                                  .absolutePath().toStdString());
  }
  // The dialog opens with the name chosen last, not a proposed one.
  EXPECT_EQ(dialogs.fileDialogs.back().shown.fileName, saved("named.MHT"));
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_TRUE(dialogs.messages.empty());
}

// Three failures in turn: nothing loaded, a page shown from bytes, and a page that answers 404 by
// the time it is saved again.
TEST_F(PageSaveTest, MhtSaveFailuresLeaveTheOldFileAlone) {
  const std::string target = saved("old.mht");
  test::writeBytes(target, "old archive");

  dialogs.chooseNext(target);
  find<QPushButton>("SaveMHTButton")->click();
  // With nothing loaded the save ends with a message rather than an error.
  EXPECT_EQ(dialogs.messages, (std::vector<std::string>{"Document not loaded"}));

  // A page shown from bytes has the address about:blank, which is no page to fetch.
  const std::vector<std::string> lines{"<b>x</b>"};
  ASSERT_TRUE(ShowHtml(&pane(), &lines));
  ASSERT_TRUE(waitUntil([&] { return mainPane->completions == 1; }));
  dialogs.chooseNext(target);
  find<QPushButton>("SaveMHTButton")->click();
  ASSERT_EQ(dialogs.errors.size(), 1u);

  // A page that is gone by the time it is saved.
  server.setPage("/gone.htm", "<title>Soon gone</title>");
  ASSERT_TRUE(mainPane->load(server.url("/gone.htm")));
  server.setPage("/gone.htm", test::HttpPage{404, "text/html", "<p>missing</p>", {}});
  dialogs.chooseNext(target);
  find<QPushButton>("SaveMHTButton")->click();
  ASSERT_EQ(dialogs.errors.size(), 2u);
  // The second error names the server's status, so the refetch is what failed.
  EXPECT_NE(dialogs.errors[1].find("404"), std::string::npos) << dialogs.errors[1];

  // The old archive keeps its bytes and no other file appears in the folder after any of the three
  // attempts.
  EXPECT_EQ(test::readBytes(target), "old archive");
  EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"old.mht"});
}

TEST_F(PageSaveTest, RawHtmlSaveProposesAnHtmNameAndWritesTheMarkup) {
  // With nothing loaded the raw save gives its own message, which ends with an exclamation mark.
  dialogs.chooseNext(saved("nothing"));
  find<QPushButton>("SaveHTMLButton")->click();
  EXPECT_EQ(dialogs.messages, (std::vector<std::string>{"Document not loaded!"}));

  ASSERT_TRUE(mainPane->load(mainPane->page("raw.htm", "<title>Raw</title><p id='x'>Raw words</p>")));
  // The proposal is made from this remembered name: its folder and everything from the first dot
  // on are dropped and .htm is added, giving page.htm.
  state->SaveDialog1.fileName = "/somewhere/else/page.old.mht";
  dialogs.chooseNext(saved("copy"));
  // The menu item runs the same save as the hidden button.
  for (QAction *menu : window->menuBar()->actions())
    for (QAction *item : menu->menu()->actions())
      if (item->text() == QStringLiteral("Save Raw HTML")) item->trigger();
  // The failed first attempt is recorded too, so the dialog carrying the proposal is the second
  // one.
  ASSERT_EQ(dialogs.fileDialogs.size(), 2u);
  EXPECT_EQ(dialogs.fileDialogs[1].shown.fileName, "page.htm");
  const std::string bytes = test::readBytes(saved("copy.htm"));
  // The attribute comes back in double quotes although the page was written with single ones, so
  // the saved markup comes from the loaded document and not from the file's own bytes.
  EXPECT_NE(bytes.find("<p id=\"x\">Raw words</p>"), std::string::npos) << bytes;
  EXPECT_EQ(state->SaveDialog1.initialDir, out.path().toStdString());
  // The successful save adds nothing to the one message from the first attempt.
  EXPECT_EQ(dialogs.messages.size(), 1u);
}


// Failures of loading belong to the engine: an error page or a load that never ends. The window
// stays usable and the next page arrives as usual.
TEST_F(PageSaveTest, BadAddressesAndEndlessPagesLeaveTheWindowUsable) {
  // Port 1 refuses the connection; the error page the engine shows counts as a completion and
  // stops the blinking.
  pane().Navigate("http://127.0.0.1:1/refused");
  ASSERT_TRUE(waitUntil([&] { return mainPane->completions == 1; }));
  EXPECT_FALSE(find<QTimer>("BlinkTimer")->isActive());
  // The error page is a page like any other: the links list has nothing to complain about.
  EXPECT_TRUE(dialogs.messages.empty());

  // A hanging page never answers, so the load stays running until Stop.
  server.setHanging("/endless.htm");
  pane().Navigate(server.url("/endless.htm"));
  ASSERT_TRUE(waitUntil([&] { return pane().isLoading(); }));
  test::settle(300);
  EXPECT_TRUE(find<QTimer>("BlinkTimer")->isActive());
  find<QPushButton>("StopButton")->click();
  EXPECT_EQ(find<ShapeIndicator>("JvShape1")->color(), QColor(Qt::white));
  // A stopped load never completes, so the dot blinks on until a later page arrives.
  ASSERT_TRUE(waitUntil([&] { return !pane().isLoading(); }));
  EXPECT_TRUE(find<QTimer>("BlinkTimer")->isActive());

  const int before = mainPane->completions;
  // The next real page is counted once and stops the blinking that the stopped load left running.
  ASSERT_TRUE(mainPane->load(mainPane->page("after.htm", "<title>After</title>")));
  EXPECT_EQ(mainPane->completions, before + 1);
  EXPECT_FALSE(find<QTimer>("BlinkTimer")->isActive());
  EXPECT_EQ(pane().LocationName(), "After");
}


// A search ends by opening its first result in the pane.
TEST_F(PageSaveTest, ASearchOpensItsFirstResultInThePane) {
  test::LoopbackSoapServer service;
  // The service's result addresses are based on the loopback server's root, so the first result
  // resolves to its /page0.
  service.setPageBase(server.url(""));
  server.setPage("/page0", "<title>First result</title>");
  searchAt(service);
  find<QComboBox>("SearchEdit1")->setEditText(QStringLiteral("anything"));
  find<QPushButton>("DoSearchButton2")->click();
  ASSERT_TRUE(waitUntil([&] { return mainPane->completions == 1; }));
  EXPECT_EQ(pane().LocationURL(), server.url("/page0"));
  EXPECT_EQ(pane().LocationName(), "First result");
}

// Where OpenGL is a software rasterizer the panes render with Qt Quick's own software renderer;
// a graphics card keeps Qt's OpenGL path.
TEST(BrowserProfile, KnowsASoftwareRasterizerFromAGraphicsCard) {
  // LLVM appears in both a software and a hardware string, and Mesa in a hardware one, so neither
  // word alone may decide; an empty renderer name counts as a graphics card.
  const struct {
    const char *renderer;
    bool software;
  } cases[] = {
      {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
      {"softpipe", true},
      {"Software Rasterizer", true},
      {"Google SwiftShader", true},
      {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
      {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49)", false},
      {"NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", false},
      {"", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.renderer);
    EXPECT_EQ(BrowserProfile::IsSoftwareRenderer(c.renderer), c.software);
  }
}

}  // namespace
}  // namespace trawlix
