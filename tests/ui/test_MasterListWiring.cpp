/*
 * Checks that the master list is wired into the main window. Several controls add to one list kept
 * in the program state, and a menu item shows and hides a panel that lies over the browser pane. A
 * page can be made from the list, and its rows outlast closing and reopening the window and state.
 * A damaged database is reported and set aside. The fixture stores a key before each test. Each
 * test calls open() and usually activate() before any action, and showPage() writes a local page
 * and waits for its title.
 */
#include "MasterListFixture.h"
#include "ui/MainWindowFixture.h"

#include "support/Files.h"
#include "ui/preview/PreviewWindow.h"

#include <QLineEdit>
#include <QUrl>

namespace trawlix {
namespace {

using test::answerPageData;
using test::waitUntil;

// The main window with the master list in it, over a page of its own in the program folder.
class MasterListWiringTest : public test::MainWindowTest {
protected:
  MasterListWiringTest() { storeKey("key"); }

  // Shows a local page in the main pane and waits for it.
  void showPage(const std::string &name, const std::string &html, const std::string &title) {
    test::writeBytes(file(name.c_str()), html);
    pane().Navigate(QUrl::fromLocalFile(QString::fromStdString(file(name.c_str()))).toString().toStdString());
    // Waiting for the title to match means later adds read this page's title and URL rather than
    // an earlier one's.
    ASSERT_TRUE(waitUntil([&] { return !pane().isLoading() && pane().LocationName() == title; }));
  }
  QWidget *panel() const { return find<QWidget>("MasterListPanel"); }
  QAbstractItemView *grid() const { return find<QAbstractItemView>("MasterListGrid"); }
  void trigger(const char *action) { find<QAction>(action)->trigger(); }
};

TEST_F(MasterListWiringTest, EveryAdderReachesTheOneListWhichOutlivesTheWindow) {
  open();
  activate();
  showPage("page.htm", "<html><head><title>Main page</title></head><body>x</body></html>",
           "Main page");
  find<QPushButton>("UpperAddButton")->click();
  trigger("AddPageMenuItem");
  find<QPushButton>("LMDButton1")->click();
  // The preview, still empty.
  windowPart<TPreviewForm>("PreviewForm").PreviewAddToMasterButtonClick();
  EXPECT_TRUE(panel()->isHidden()) << "adding opens nothing";
  ASSERT_EQ(state->MasterListRows().size(), 4u);
  EXPECT_EQ(state->MasterListRows()[2].title, "Main page");
  EXPECT_EQ(state->MasterListRows()[2].url, pane().LocationURL());

  trigger("MasterListMenuItem");
  EXPECT_FALSE(panel()->isHidden());
  // The grid's model counts one row more than the list's four, so list row 0 shows as grid row 1
  // after the reopen below.
  EXPECT_EQ(grid()->model()->rowCount(), 5);
  // The panel lies over the browser pane.
  EXPECT_EQ(panel()->geometry(), pane().geometry());

  // Previewing a row shows it in the preview window and leaves the preview's flag alone.
  test::selectCell(*grid(), 1);
  find<QPushButton>("MasterlistGridPreviewButton")->click();
  EXPECT_TRUE(windowPart<TPreviewForm>("PreviewForm").isVisible());
  EXPECT_FALSE(state->PreviewActive);

  // Both window and state are dropped, so the rows open() finds afterwards can only come from what
  // was stored.
  window.reset();
  state.reset();
  open();
  ASSERT_EQ(state->MasterListRows().size(), 4u);
  EXPECT_EQ(state->MasterListRows()[0].title, "Main page");
  EXPECT_EQ(grid()->model()->index(1, 0).data().toString(), "Main page");
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(MasterListWiringTest, PageShowsOutsideTextAsTextAndReadsAsUtf8) {
  open();
  activate();
  // If the page treated this as markup, its handler would set the title to 'ran', which the check
  // after settling would catch.
  const std::string hostile = "<img src=x onerror=\"document.title='ran'\">";
  state->AddToMasterList(hostile, "http://a.test/?a=1&b=2");
  trigger("MasterListMenuItem");
  answerPageData([](TGetPageDataForm &form) {
    form.findChild<QLineEdit *>("Edit1")->setText(QStringLiteral("Caf\u00e9 \u00dcberblick"));
  });
  trigger("MakePageMasterListMenuItem");
  EXPECT_EQ(dialogs.questions.size(), 2u);
  // The literal is split because \x9c would otherwise take the following 'b' as one more hex
  // digit.
  const std::string title = "Caf\xc3\xa9 \xc3\x9c" "berblick";
  ASSERT_TRUE(waitUntil([&] {
    return !pane().isLoading() && pane().Document() && pane().LocationName() == title;
  })) << pane().LocationName();
  // This gives any script on the page time to run before the title is checked again.
  test::settle(300);
  EXPECT_EQ(pane().LocationName(), title) << "a script of the page ran";
  EXPECT_NE(pane().Document()->innerText.find(hostile), std::string::npos)
      << pane().Document()->innerText;
  EXPECT_NE(pane().Document()->innerText.find("http://a.test/?a=1&b=2"), std::string::npos);

  // Behind the pane but shown: the menu item hides it, then brings it up again.
  EXPECT_FALSE(panel()->isHidden());
  trigger("MasterListMenuItem");
  EXPECT_TRUE(panel()->isHidden());
  trigger("MasterListMenuItem");
  EXPECT_FALSE(panel()->isHidden());

  // The fragment from the HTML menu.
  answerPageData([](TGetPageDataForm &) {});
  trigger("CopyMasterListButton");
  EXPECT_EQ(dialogs.messages.back(), "HTML Copied to Clipboard and ready to Paste");
}

TEST_F(MasterListWiringTest, DamagedDatabaseIsReportedOnceAndSetAside) {
  // 2048 '#' bytes cannot be a database, so open() must report it once, keep it byte for byte
  // under the .damaged name, and start with no rows.
  test::writeBytes(file("trawlix.db"), std::string(2048, '#'));
  open();
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_NE(dialogs.errors[0].find("is damaged"), std::string::npos) << dialogs.errors[0];
  EXPECT_EQ(test::readBytes(file("trawlix.db.damaged")), std::string(2048, '#'));
  EXPECT_TRUE(state->MasterListRows().empty());
  state->AddToMasterList("new", "http://n.test/");
  window.reset();
  state.reset();
  open();
  // The fresh database made on the first open reopens without a second error and keeps the row
  // added to it.
  EXPECT_EQ(dialogs.errors.size(), 1u);
  ASSERT_EQ(state->MasterListRows().size(), 1u);
}

}  // namespace
}  // namespace trawlix
