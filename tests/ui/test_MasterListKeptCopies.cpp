// The master list's kept copies, exports and imports in the running main window: a real Qt
// WebEngine pane, pages from a loopback server, the program's database in a fresh folder.
#include "MasterListFixture.h"
#include "ui/MainWindowFixture.h"

#include "peers/LoopbackHttpServer.h"
#include "platform/archive/KeptCopies.h"
#include "support/Files.h"
#include "text/MasterListFormats.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QUrl>

#include <algorithm>

namespace trawlix {
namespace {

using test::waitUntil;

class MasterListKeptCopiesTest : public test::MainWindowTest {
protected:
  MasterListKeptCopiesTest() {
    storeKey("key");
    takeKeptCopies = true;
  }

  QAbstractItemView *grid() const { return find<QAbstractItemView>("MasterListGrid"); }
  MasterListPanel &panel() const { return windowPart<MasterListPanel>("MasterListPanel"); }
  void trigger(const char *action) { find<QAction>(action)->trigger(); }
  // Shows address in the main pane and waits until it has loaded with that title.
  void showPage(const std::string &address, const std::string &title) {
    pane().Navigate(address);
    ASSERT_TRUE(waitUntil([&] { return !pane().isLoading() && pane().LocationName() == title; }))
        << pane().LocationName();
  }
  // Right-clicks page row `row` of the grid, as the user opens its menu.
  void rightClickRow(int row) {
    QAbstractItemView *view = grid();
    const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &click);
  }
  // Picks an item of the open right-click menu.
  void pick(const char *item) {
    auto *menu = find<QMenu>("MasterListGridPopup");
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }));
    QAction *action = find<QAction>(item);
    ASSERT_TRUE(action->isEnabled()) << item;
    menu->hide();
    action->trigger();
  }

  test::LoopbackHttpServer server;
};

// Adding a page keeps its copy; the grid tells when; when the page is gone from the web (404),
// the copy is offered and shown; removing the row takes the copy with it.
TEST_F(MasterListKeptCopiesTest, CopyIsKeptOfferedForALostPageAndRemovedWithItsRow) {
  server.setPage("/paper", "<html><head><title>The paper</title></head>"
                           "<body><p>Findings worth keeping</p></body></html>");
  open();
  activate();
  const std::string address = server.url("/paper");
  showPage(address, "The paper");
  find<QPushButton>("UpperAddButton")->click();
  ASSERT_EQ(state->MasterListRows().size(), 1u);
  ASSERT_TRUE(waitUntil([&] { return state->MasterListRows()[0].keptAt > 0; }));
  const MasterListRow row = state->MasterListRows()[0];
  const std::string copy = panel().keptCopies()->pathOf(row.copyName);
  EXPECT_EQ(test::modeOf(copy), 0600u);
  EXPECT_EQ(test::modeOf(panel().keptCopies()->folder()), 0700u);
  EXPECT_EQ(grid()->model()->index(0, 3).data().toString(), "KEPT COPY");
  EXPECT_EQ(grid()->model()->index(1, 3).data().toString(),
            QDateTime::fromSecsSinceEpoch(row.keptAt).toString(QStringLiteral("yyyy-MM-dd hh:mm")));

  // The web loses the page: loading it offers the copy, and Yes shows it.
  server.setPage("/paper", {404, "text/html", "<html><title>Not here</title>gone</html>", {}});
  dialogs.confirmAnswers.push_back(true);
  pane().Navigate(address);
  ASSERT_TRUE(waitUntil([&] { return !dialogs.questions.empty(); }));
  EXPECT_EQ(dialogs.questions[0],
            "The page " + address + " could not be loaded (404 Not Found). Show the copy kept on " +
                QDateTime::fromSecsSinceEpoch(row.keptAt)
                    .toString(QStringLiteral("yyyy-MM-dd hh:mm"))
                    .toStdString() +
                "?");
  ASSERT_TRUE(waitUntil([&] {
    return !pane().isLoading() && pane().Document() &&
           pane().Document()->innerText.find("Findings worth keeping") != std::string::npos;
  })) << pane().LocationURL();
  // The pane shows either the address the archive names or the kept copy's own file: the
  // engine shows one or the other depending on when it has read the archive's header.
  const std::string shown = pane().LocationURL();
  EXPECT_TRUE(shown == address || (shown.rfind("file://", 0) == 0 && shown.ends_with(".mht")))
      << shown;

  // The grid's menu: open the copy again, then remove the row, which asks first.
  const auto showsCopy = [&] {
    return !pane().isLoading() && pane().Document() &&
           pane().Document()->innerText.find("Findings worth keeping") != std::string::npos;
  };
  showPage("about:blank", "about:blank");
  ASSERT_TRUE(waitUntil([&] { return !showsCopy(); }));
  trigger("MasterListMenuItem");
  rightClickRow(1);
  pick("OpenKeptCopyMenuItem");
  ASSERT_TRUE(waitUntil(showsCopy));
  // The list gives way to the pane that shows the copy; the menu item brings it back.
  EXPECT_FALSE(window->findChild<QWidget *>(QStringLiteral("MasterListPanel"))->isVisible());
  trigger("MasterListMenuItem");
  rightClickRow(1);
  dialogs.confirmAnswers.push_back(false);
  pick("RemoveRowMenuItem");
  EXPECT_EQ(dialogs.questions.back(),
            "Remove \"The paper\" from the master list? Its kept copy is deleted with it.");
  EXPECT_EQ(state->MasterListRows().size(), 1u) << "No keeps the row";
  EXPECT_TRUE(test::exists(copy));
  rightClickRow(1);
  dialogs.confirmAnswers.push_back(true);
  pick("RemoveRowMenuItem");
  EXPECT_TRUE(state->MasterListRows().empty());
  EXPECT_EQ(grid()->model()->rowCount(), 1);
  EXPECT_FALSE(test::exists(copy));

  // With the row gone, a lost page offers nothing.
  const std::size_t asked = dialogs.questions.size();
  pane().Navigate(address);
  ASSERT_TRUE(waitUntil([&] { return !pane().isLoading() && pane().LocationURL() == address; }));
  // The offer would come as the next event after the load's report.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(dialogs.questions.size(), asked);
}

// The setting turns copies off; "Take a New Copy" still takes one when asked, and tells why
// when it cannot.
TEST_F(MasterListKeptCopiesTest, SettingTurnsCopiesOffAndTheMenuTakesOneOnDemand) {
  std::string error;
  ASSERT_TRUE(settings.setValue("MasterList", "KeepCopies", "off", error)) << error;
  server.setPage("/a", "<html><title>A</title>a</html>");
  open();
  activate();
  showPage(server.url("/a"), "A");
  find<QPushButton>("UpperAddButton")->click();
  ASSERT_TRUE(panel().keptCopies()->waitUntilIdle(std::chrono::seconds(20)));
  QCoreApplication::processEvents();
  ASSERT_EQ(state->MasterListRows().size(), 1u);
  EXPECT_EQ(state->MasterListRows()[0].keptAt, 0);
  const std::vector<std::string> asked = server.requestedPaths();
  EXPECT_EQ(std::count(asked.begin(), asked.end(), "/a"), 1) << "only the pane asked for the page";

  trigger("MasterListMenuItem");
  rightClickRow(1);
  EXPECT_FALSE(find<QAction>("OpenKeptCopyMenuItem")->isEnabled());
  pick("TakeKeptCopyMenuItem");
  ASSERT_TRUE(waitUntil([&] { return state->MasterListRows()[0].keptAt > 0; }));

  server.setPage("/a", {410, "text/html", "gone", {}});
  rightClickRow(1);
  pick("TakeKeptCopyMenuItem");
  ASSERT_TRUE(waitUntil([&] { return !dialogs.errors.empty(); }));
  EXPECT_NE(dialogs.errors[0].find("410"), std::string::npos) << dialogs.errors[0];
  EXPECT_TRUE(panel().keptCopies()->has(state->MasterListRows()[0].copyName));
}

// HTML > Export as bookmarks, then Import into an empty list: the same rows. A hostile file
// is refused with its reason and leaves the list as it was.
TEST_F(MasterListKeptCopiesTest, ExportedBookmarksImportIntoAnEmptyListAsTheSameRows) {
  ASSERT_TRUE(settingsDir.isValid());
  std::string error;
  ASSERT_TRUE(settings.setValue("MasterList", "KeepCopies", "false", error)) << error;
  open();
  state->AddToMasterList("Caf\xC3\xA9 & <co>", server.url("/one?a=1&b=2"));
  state->AddToMasterList("Two", server.url("/two"));
  state->AddToMasterList("", server.url("/three"));
  state->masterList().setDescription(1, "\xE4\xB8\xAD\xE6\x96\x87 \"quoted\"");
  const std::vector<MasterListRow> before = state->MasterListRows();

  const std::string file = programDir() + "exported.html";
  dialogs.chooseNext(file);
  trigger("ExportBookmarksMenuItem");
  ASSERT_TRUE(test::exists(file));
  EXPECT_TRUE(test::readBytes(file).starts_with("<!DOCTYPE NETSCAPE-Bookmark-file-1>"));

  find<QPushButton>("ClearMasterlistButton")->click();
  ASSERT_TRUE(state->MasterListRows().empty());
  dialogs.chooseNext(file);
  trigger("ImportMasterListMenuItem");
  EXPECT_EQ(dialogs.messages.back(), "Imported 3 pages from " + file + ".");
  EXPECT_EQ(state->MasterListRows(), before);
  EXPECT_EQ(grid()->model()->rowCount(), 4);
  for (std::size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(state->MasterListRows()[i].added, before[i].added);

  // Once more: everything is on the list already.
  dialogs.chooseNext(file);
  trigger("ImportMasterListMenuItem");
  EXPECT_EQ(dialogs.messages.back(),
            "Imported 0 pages from " + file + ". 3 were left out: their address is on the list "
            "already.");

  std::string deep = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n";
  for (int i = 0; i < 10000; ++i) deep += "<DL><p><DT><A HREF=\"http://x.test/\">x</A>\n";
  const std::string hostile = programDir() + "deep.html";
  test::writeBytes(hostile, deep);
  dialogs.chooseNext(hostile);
  trigger("ImportMasterListMenuItem");
  ASSERT_FALSE(dialogs.errors.empty());
  EXPECT_EQ(dialogs.errors.back(),
            "Nothing was imported: The bookmark file nests folders more than 100 deep");
  EXPECT_EQ(state->MasterListRows(), before);
}

}  // namespace
}  // namespace trawlix
