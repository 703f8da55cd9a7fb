// What a new user meets on the main window when something goes wrong: every dead end says what
// happened, and the window is ready for the next step.
#include "MainWindowFixture.h"

#include "peers/LoopbackHttpServer.h"
#include "platform/desktop/BrowserLauncher.h"
#include "search/ResultView.h"
#include "search/SearchDriver.h"
#include "support/BrowserWait.h"
#include "support/Files.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QUrl>
#include <QTest>



namespace trawlix {
namespace {

using test::waitUntil;

// What the user reads before the address of a page the pane cannot show.
const std::string kPageNotShown =
    "This page cannot be shown here. \"Open in IE\" opens it in your web browser:\r\r";

// Fixture for the tests below: each starts with a stored key and a search service whose results
// point at pages served by a local HTTP server, so a search leads to real page loads in the pane.
class MainWindowDeadEndsTest : public test::MainWindowTest {
protected:
  // Runs before each test body, so the key, the page base and the default /page0 are in place
  // before the test calls open(); a test that wants another first result replaces /page0 before
  // opening.
  MainWindowDeadEndsTest() {
    storeKey("k");
    service.setPageBase(pages.url(""));
    pages.setPage("/page0", "<title>First result</title>");
    searchAt(service);
  }
  // Types the phrase and clicks Do Search as a user would; the tests read the store right after
  // the click, e.g. 30 results, so the click returns once the search is over.
  void search(const char *phrase) {
    find<QComboBox>("SearchEdit1")->setEditText(QString::fromUtf8(phrase));
    find<QPushButton>("DoSearchButton2")->click();
  }
  // Searches every top-level widget by object name; if several match, the last one found is
  // returned, and if none matches the EXPECT records a failure.
  QWidget &resultsWindow() {
    QWidget *found = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w->objectName() == QLatin1String("ArrayListForm")) found = w;
    EXPECT_NE(found, nullptr);
    return *found;
  }

  // Serves the pages that the search results point to, while service answers the searches
  // themselves.
  test::LoopbackHttpServer pages;
  test::LoopbackSoapServer service;
};

// A first result that is a download: the user gets the not-shown message with its address, the
// results window still opens, the blink timer is stopped and the pane holds no document.
TEST_F(MainWindowDeadEndsTest, AFirstResultThatIsADownloadSaysSoAndStillShowsTheResults) {
  pages.setPage("/page0", test::HttpPage{200, "application/gzip",
                                         std::string("\x1f\x8b\x08\x00", 4), {}});
  open();
  search("python");
  const std::string address = pages.url("/page0");
  const std::string told = kPageNotShown + address;
  // The message comes from the page load, which can end after the search has returned, so the test
  // waits for it.
  ASSERT_TRUE(waitUntil([&] { return !dialogs.messages.empty() && dialogs.messages.back() == told; }));
  EXPECT_TRUE(resultsWindow().isVisible());
  EXPECT_FALSE(find<QTimer>("BlinkTimer")->isActive());
  EXPECT_EQ(pane().Document(), nullptr);
}

// A local file the pane cannot show, entered by address, must give exactly one message.
TEST_F(MainWindowDeadEndsTest, AnAddressThePaneCannotShowGivesOneMessageWithTheAddress) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("NEWS.gz"));
  test::writeBytes(path.toStdString(), std::string("\x1f\x8b\x08\x00", 4));
  // The address is written as the message prints it: a file URL, fully encoded.
  const std::string address = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded).toStdString();
  pages.setPage("/after", "<title>After</title><p>shown</p>");
  open();
  auto *urlbox = find<QComboBox>("urlbox");
  urlbox->setEditText(QString::fromStdString(address));
  QTest::keyClick(urlbox, Qt::Key_Return);
  const std::string told = kPageNotShown + address;
  ASSERT_TRUE(waitUntil([&] { return !dialogs.messages.empty(); }));
  // A page loaded afterwards gives any late second report of the stopped load time to arrive.
  pane().Navigate(pages.url("/after"));
  ASSERT_TRUE(waitUntil([&] { return pane().Document() != nullptr; }));
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{told});
}

// A server opened and dropped leaves a port with nothing listening, so the search meets a refused
// connection.
TEST_F(MainWindowDeadEndsTest, AFailedSearchOffersItsCause) {
  int closedPort = 0;
  {
    test::LoopbackSoapServer gone;
    closedPort = gone.port();
  }
  hosts.searchApi = "127.0.0.1:" + std::to_string(closedPort);
  open();
  search("python");
  EXPECT_EQ(dialogs.messages,
            std::vector<std::string>{
                "Unable to do Google search!\rGoogle engine may be busy. Try search again "
                "later..\r\rOr possibly Google Key is invalid.\rDo you have a Google Key? Use Help "
                "menu to get key"});
  ASSERT_EQ(dialogs.causes.size(), 1u);
  // rfind from position 0 checks only that the cause begins with the connection error text.
  EXPECT_EQ(dialogs.causes[0].rfind("Connection refused", 0), 0u) << dialogs.causes[0];
}

// With browserRegistered false, New Window has no browser to hand the page to, so the user is
// given the address instead.
TEST_F(MainWindowDeadEndsTest, WithoutAWebBrowserTheUserGetsTheAddress) {
  browserRegistered = false;
  open();
  pane().Navigate(pages.url("/page0"));
  ASSERT_TRUE(waitUntil([&] { return pane().Document() != nullptr; }));
  find<QPushButton>("NewWindowButton")->click();
  EXPECT_EQ(dialogs.messages,
            std::vector<std::string>{"No web browser is set up on this computer.\rOpen this "
                                     "address in a web browser yourself:\r\r" +
                                     pages.url("/page0")});
}

// chooseNext(nullopt) cancels the dialog; only the kind and the folder it opened in are checked.
TEST_F(MainWindowDeadEndsTest, TheOpenDialogStartsInTheProgramFolder) {
  open();
  dialogs.chooseNext(std::nullopt);
  find<QAction>("OpenPageMenuItem")->trigger();
  ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
  EXPECT_EQ(dialogs.fileDialogs[0].kind, "open");
  EXPECT_EQ(dialogs.fileDialogs[0].shown.initialDir, programDir());
}

// Every navigation is recorded through BeforeNavigate2, so a second one for the same Enter shows
// as an extra entry.
TEST_F(MainWindowDeadEndsTest, EnterInTheAddressBoxGoesThereOnce) {
  open();
  activate();
  std::vector<std::string> targets;
  QObject::connect(&pane(), &BrowserControl::BeforeNavigate2, window.get(),
                   [&](const std::string &url) { targets.push_back(url); });
  find<QComboBox>("urlbox")->lineEdit()->setFocus();
  // Typed keys go where the window system sends them: to the focused widget.
  QWidget *typedInto = QApplication::focusWidget();
  ASSERT_NE(typedInto, nullptr);
  QTest::keyClicks(typedInto, QString::fromStdString(pages.url("/page0")));
  QTest::keyClick(typedInto, Qt::Key_Return);
  ASSERT_TRUE(waitUntil([&] { return pane().Document() != nullptr; }));
  EXPECT_EQ(targets, std::vector<std::string>{pages.url("/page0")});
}

// The slider gives no move here, yet the caption and the index label must still follow the new
// first result.
TEST_F(MainWindowDeadEndsTest, EachSearchShowsItsOwnFirstResult) {
  open();
  search("python");
  ASSERT_EQ(state->store.ArrayCount(), 30);
  // The slider stood at 0 already: the caption shows the new first result all the same.
  EXPECT_EQ(window->windowTitle().toStdString(), ResultCaption(state->store.entry(0)));
  EXPECT_EQ(find<QLabel>("GoogleIndexValueLabel")->text(), QStringLiteral("0"));
}

// The record view loads its page later, so each title is waited for; RightButton moves the result
// position from 0 to 1.
TEST_F(MainWindowDeadEndsTest, TheGreenArrowsShowTheNewRecord) {
  open();
  search("python");
  ASSERT_EQ(state->store.ArrayCount(), 30);
  BrowserControl *record = test::control<BrowserControl>(resultsWindow(), "WebBrowser1");
  const auto recordShows = [record](const std::string &title) {
    const DocumentSnapshot *document = record->Document();
    return document != nullptr && document->innerText.find(title) != std::string::npos;
  };
  ASSERT_TRUE(waitUntil([&] { return recordShows(state->store.entry(0).title); }));
  test::control<QAbstractButton>(resultsWindow(), "RightButton")->click();
  EXPECT_EQ(window->resultPosition(), 1);
  ASSERT_TRUE(waitUntil([&] { return recordShows(state->store.entry(1).title); }));
}

}  // namespace
}  // namespace trawlix
