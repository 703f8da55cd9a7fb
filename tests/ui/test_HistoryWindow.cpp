/*
 * Tests the URL history window inside the main window fixture: pages loaded in the program's
 * browsers are recorded in state->urlHistory(), and the Retrieve button lists them in the
 * StringGrid1 table, newest first. The caption, the URL label, the preview panel and the add,
 * clear and exit buttons follow the cell the user picks. The helpers find the form by the object
 * name "Form4" under the main window, so open() must run before them; every test stores a key and
 * opens the main window first.
 */
#include "peers/LoopbackHttpServer.h"
#include "platform/store/UrlHistory.h"
#include "support/BrowserWait.h"
#include "support/Files.h"
#include "support/QtPrinters.h"
#include "ui/MainWindowFixture.h"
#include "platform/store/ProgramDatabase.h"
#include "ui/history/HistoryWindow.h"

#include <QAbstractItemModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTableView>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trawlix {
namespace {

using test::waitUntil;

class HistoryWindowTest : public test::MainWindowTest {
protected:
  TForm4 &history() {
    // Looked up under the main window each time; absence is reported as a failure.
    TForm4 *form = window->findChild<TForm4 *>(QStringLiteral("Form4"));
    EXPECT_NE(form, nullptr);
    return *form;
  }
  template <class T> T *part(const char *name) { return test::control<T>(history(), name); }
  QAbstractItemModel *grid() { return part<QTableView>("StringGrid1")->model(); }
  QString cell(int row, int column) { return grid()->index(row, column).data().toString(); }
  void click(const char *name) { part<QPushButton>(name)->click(); }
  // Clicks a cell of the grid, as the user would.
  void chooseCell(int row, int column) {
    QTableView *table = part<QTableView>("StringGrid1");
    // Clicking at the centre of the cell's visual rectangle goes through the view's own mouse
    // handling, as the user's click does.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(grid()->index(row, column)).center());
  }
  // Opens the window without waiting for it to close, as the History button would show it.
  void openHistory() {
    // open() returns at once, so the test can drive the window; the History button's modal path is
    // tested on its own.
    history().open();
    QCoreApplication::processEvents();
  }
  bool loadInPane(const std::string &url) {
    bool complete = false;
    // The local context object ends the connection when the function returns.
    QObject context;
    QObject::connect(&pane(), &BrowserControl::NavigateComplete2, &context,
                     [&] { complete = pane().LocationURL() == url && !pane().isLoading(); });
    pane().Navigate(url);
    return waitUntil([&] { return complete; });
  }

  test::LoopbackHttpServer server;
};

TEST_F(HistoryWindowTest, PagesLoadedInTheProgramsBrowsersAreListedNewestFirstWebPagesOnly) {
  storeKey("key");
  open();
  server.setPage("/first.html", "<title>First page</title>one");
  server.setPage("/second.html", "<title>Second page</title>two");
  QTemporaryDir files;
  const std::string local = files.path().toStdString() + "/local.html";
  test::writeBytes(local, "<title>Local</title>here");
  ASSERT_TRUE(loadInPane(server.url("/first.html")));
  ASSERT_TRUE(loadInPane(QUrl::fromLocalFile(QString::fromStdString(local)).toString().toStdString()));
  // The preview window's browser keeps the history too.
  window->PreviewURL(server.url("/second.html"));
  ASSERT_TRUE(waitUntil([&] {
    // The newest recorded entry is the preview's page once the preview browser's visit has been
    // kept.
    auto entries = state->urlHistory().EnumUrls({"http://"});
    HistoryEntry e;
    return entries->Next(e) && e.url == server.url("/second.html");
  }));
  pane().LoadDocumentBytes("<p>made by the program</p>");  // about:blank is never kept

  openHistory();
  // Before the first listing the grid holds four blank rows.
  EXPECT_EQ(grid()->rowCount(), 4);  // blank rows before the first listing
  click("RetrieveBtn");
  // Only the two web pages are listed: the local file and the page the program made are not.
  ASSERT_EQ(grid()->rowCount(), 2);
  EXPECT_EQ(grid()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Last Visited"));
  EXPECT_EQ(grid()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("Expires"));
  EXPECT_EQ(cell(0, 2).toStdString(), server.url("/second.html"));
  EXPECT_EQ(cell(0, 1), QStringLiteral("Second page"));
  EXPECT_EQ(cell(1, 2).toStdString(), server.url("/first.html"));
  EXPECT_FALSE(cell(1, 0).isEmpty());
  EXPECT_FALSE(part<QProgressBar>("ProgressBar1")->isVisible());
  // Straight after a listing the first row, the newest page, is the chosen one.
  EXPECT_EQ(history().chosenUrl(), server.url("/second.html"));
}

// Each browser the program's windows make is given the program's recorder, and so is a window
// that a page opens from one of them: a page loaded in any of them is kept.
TEST_F(HistoryWindowTest, EveryBrowserOfTheProgramsWindowsKeepsTheHistory) {
  storeKey("key");
  open();
  const auto kept = [&](const std::string &url) {
    return waitUntil([&] {
      auto entries = state->urlHistory().EnumUrls({url});
      HistoryEntry e;
      return entries->Next(e) && e.url == url;
    });
  };
  const struct {
    const char *window;  // empty: the main window
    const char *browser;
  } cases[] = {
      {"", "Webbrowser1"},      {"", "WebBrowser2"},           {"PreviewForm", "PreviewBrowser"},
      {"Form4", "WebBrowser1"}, {"ImagesForm", "TinyBrowser"}, {"ImagesForm", "PreviewBrowser"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.window) + " " + c.browser);
    // An empty window name means the main window itself.
    const QWidget *owner =
        *c.window ? window->findChild<QWidget *>(QString::fromUtf8(c.window)) : window.get();
    ASSERT_NE(owner, nullptr);
    BrowserControl *browser = test::control<BrowserControl>(*owner, c.browser);
    ASSERT_NE(browser, nullptr);
    // One path per case, such as "/PreviewFormPreviewBrowser.html", so each browser's visit is
    // told apart in the history.
    const std::string path = std::string("/") + c.window + c.browser + ".html";
    server.setPage(path, "<title>Kept</title>seen");
    browser->Navigate(server.url(path));
    EXPECT_TRUE(kept(server.url(path)));
  }

  find<QPushButton>("PopupsButton")->click();
  server.setPage("/opener.html", "<script>window.open('/popped.html');</script>");
  server.setPage("/popped.html", "<title>Popped</title>opened by the page");
  // Top-level widgets are noted before the opener loads, so afterwards only the new browser
  // windows that the page opened are closed.
  const QList<QWidget *> before = QApplication::topLevelWidgets();
  ASSERT_TRUE(loadInPane(server.url("/opener.html")));
  EXPECT_TRUE(kept(server.url("/popped.html")));
  for (QWidget *widget : QApplication::topLevelWidgets())
    if (!before.contains(widget) && qobject_cast<BrowserControl *>(widget) != nullptr)
      widget->close();
}

TEST_F(HistoryWindowTest, ALongHistoryIsListedWholeWhileTheProgressBarGoesRoundOnce) {
  storeKey("key");
  open();
  UrlHistory &store = state->urlHistory();
  for (int i = 0; i < 5001; ++i)
    store.recordVisit("http://x.test/" + std::to_string(i), "page " + std::to_string(i), 1000 + i);
  openHistory();
  std::vector<int> positions;
  QObject::connect(part<QProgressBar>("ProgressBar1"), &QProgressBar::valueChanged, &history(),
                   [&](int value) { positions.push_back(value); });
  click("RetrieveBtn");
  EXPECT_EQ(grid()->rowCount(), 5001);
  EXPECT_EQ(cell(0, 2), QStringLiteral("http://x.test/5000"));
  EXPECT_EQ(cell(5000, 2), QStringLiteral("http://x.test/0"));
  int wraps = 0;
  // A drop from one value to the next is one wrap of the bar; exactly one wrap and a final value
  // of 1 mean it went round once for 5001 rows.
  for (std::size_t i = 1; i < positions.size(); ++i) wraps += positions[i] < positions[i - 1];
  EXPECT_EQ(wraps, 1);
  ASSERT_FALSE(positions.empty());
  EXPECT_EQ(positions.back(), 1);
}

TEST_F(HistoryWindowTest, TheChosenEntryAndAnEntryWithoutTitle) {
  storeKey("key");
  open();
  state->urlHistory().recordVisit("http://untitled.test/", "", 2000);
  state->urlHistory().recordVisit("http://older.test/", "Older", 1000);
  openHistory();
  click("RetrieveBtn");
  // Straight after a listing the first row is chosen as it is: an empty title stays empty.
  click("AddToMasterButton");
  ASSERT_EQ(state->MasterListRows().size(), 1u);
  EXPECT_EQ(state->MasterListRows()[0].title, "");
  EXPECT_EQ(state->MasterListRows()[0].url, "http://untitled.test/");
  EXPECT_EQ(dialogs.messages.back(), "Added to Master List: ");

  QTableView *table = part<QTableView>("StringGrid1");
  table->setFocus();
  table->setCurrentIndex(grid()->index(1, 3));
  EXPECT_EQ(history().windowTitle(), QStringLiteral("Older"));
  EXPECT_EQ(part<QLabel>("UrlLabel")->text(), QStringLiteral("http://older.test/"));
  QTest::keyClick(table, Qt::Key_Up);
  // Moving up onto the untitled row shows "[no title]" as the caption; the browser panel's add
  // button then stores that caption as the title.
  EXPECT_EQ(history().windowTitle(), QStringLiteral("[no title]"));
  // The browser panel's own button does the same.
  click("PreviewButton");
  click("BrowserAddToMasterButton");
  EXPECT_EQ(state->MasterListRows().back().title, "[no title]");
  EXPECT_EQ(dialogs.messages.back(), "Added to Master List: [no title]");
}

TEST_F(HistoryWindowTest, PreviewCoversTheGridUntilTheUserReturns) {
  storeKey("key");
  open();
  server.setPage("/p.html", "<title>P</title>p");
  state->urlHistory().recordVisit(server.url("/p.html"), "P", 1000);
  openHistory();
  click("RetrieveBtn");
  click("PreviewButton");
  EXPECT_TRUE(part<QWidget>("BrowserPanel")->isVisible());
  EXPECT_TRUE(waitUntil(
      [&] { return part<BrowserControl>("WebBrowser1")->LocationURL() == server.url("/p.html"); }));
  EXPECT_FALSE(part<QPushButton>("HistoryExitButton")->isVisible());
  click("CloseBrowserButton");
  EXPECT_FALSE(part<QWidget>("BrowserPanel")->isVisible());
  EXPECT_TRUE(part<QPushButton>("HistoryExitButton")->isVisible());
}

TEST_F(HistoryWindowTest, ClearingAsksFirstAndThenShowsTheHistoryEmpty) {
  storeKey("key");
  open();
  state->urlHistory().recordVisit("http://a.test/", "A", 1000);
  openHistory();
  // With nothing listed, Clear neither asks nor clears.
  click("ClearBtn");  // nothing listed yet: nothing to clear, nothing asked
  EXPECT_TRUE(dialogs.questions.empty());
  click("RetrieveBtn");
  chooseCell(0, 1);
  ASSERT_EQ(history().windowTitle(), QStringLiteral("A"));
  dialogs.confirmAnswers = {false};
  click("ClearBtn");
  EXPECT_EQ(dialogs.questions, std::vector<std::string>{"Clear the whole URL history?"});
  // Answering no keeps the store and the grid as they were.
  EXPECT_EQ(grid()->rowCount(), 1);
  dialogs.confirmAnswers = {true};
  click("ClearBtn");
  HistoryEntry entry;
  EXPECT_FALSE(state->urlHistory().EnumUrls({"http://"})->Next(entry));
  // The pages cleared are gone from the grid too, and nothing of them is chosen any more.
  EXPECT_EQ(grid()->rowCount(), 0);
  // After clearing, the grid has no rows but keeps its headers, and the caption, the label and the
  // chosen URL go back to their starting values.
  EXPECT_EQ(grid()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Url"));
  EXPECT_EQ(history().windowTitle(), QStringLiteral("URL History"));
  EXPECT_EQ(part<QLabel>("UrlLabel")->text(), QStringLiteral("Current URL"));
  EXPECT_EQ(history().chosenUrl(), "");
  click("RetrieveBtn");  // finds nothing
  EXPECT_EQ(grid()->rowCount(), 0);
}

// Opening the window, or coming back to it, chooses nothing: the caption stays "URL History"
// until the user picks a cell, and then names that cell's page from one opening to the next.
TEST_F(HistoryWindowTest, TheCaptionIsUrlHistoryUntilACellIsChosen) {
  storeKey("key");
  open();
  state->urlHistory().recordVisit("http://untitled.test/", "", 2000);
  state->urlHistory().recordVisit("http://a.test/", "A", 1000);
  openHistory();
  ASSERT_TRUE(waitUntil([&] { return history().isActiveWindow(); }));
  EXPECT_EQ(history().windowTitle(), QStringLiteral("URL History"));
  click("RetrieveBtn");
  QTableView *table = part<QTableView>("StringGrid1");
  table->clearFocus();
  // Tab focus onto the grid chooses no cell, so the caption and the label stay as they were.
  table->setFocus(Qt::TabFocusReason);
  EXPECT_TRUE(table->hasFocus());
  EXPECT_EQ(history().windowTitle(), QStringLiteral("URL History"));
  EXPECT_EQ(part<QLabel>("UrlLabel")->text(), QStringLiteral("Current URL"));

  chooseCell(1, 0);
  EXPECT_EQ(history().windowTitle(), QStringLiteral("A"));
  // The chosen cell survives closing and opening again, so the caption still names its page.
  history().accept();
  openHistory();
  EXPECT_EQ(history().windowTitle(), QStringLiteral("A"));
}

TEST_F(HistoryWindowTest, AHistoryThatCannotBeKeptIsSaid) {
  storeKey("key");
  // The database file is held open by another ProgramDatabase before the program opens it, and the
  // window says the history is not kept.
  ProgramDatabase holder(file("trawlix.db"));  // another running copy holds the file
  open();
  openHistory();
  click("RetrieveBtn");
  EXPECT_TRUE(part<QLabel>("HistoryProblemLabel")->isVisible());
  EXPECT_TRUE(part<QLabel>("HistoryProblemLabel")->text().startsWith(
      QStringLiteral("Visited pages are not being kept")));
}

TEST_F(HistoryWindowTest, TheHistoryButtonAndTheMenuItemOpenTheWindowModally) {
  storeKey("key");
  open();
  for (const char *how : {"button", "menu"}) {
    bool seen = false;
    // The zero timer runs inside the modal loop that the click or the trigger starts; it waits for
    // the history window to become the active modal widget, notes it, then clicks exit, which ends
    // the loop so the click returns.
    QTimer::singleShot(0, window.get(), [&] {
      waitUntil([&] { return QApplication::activeModalWidget() == &history(); }, 5000);
      seen = QApplication::activeModalWidget() == &history();
      click("HistoryExitButton");
    });
    if (std::string(how) == "button")
      find<QPushButton>("HistoryButton")->click();
    else
      find<QAction>("HistoryMenuItem")->trigger();
    EXPECT_TRUE(seen) << how;
    EXPECT_FALSE(history().isVisible()) << how;
  }
}

}  // namespace
}  // namespace trawlix
