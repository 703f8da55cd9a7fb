/*
 * Exercises the master list panel on its own fixture, with dialogs, navigation and previews
 * recorded rather than shown. Rows are added through the list, then the grid model is checked,
 * where row 0 is a heading row and page rows start at 1. Further tests cover the description
 * caption that follows the current row and the buttons and context menu that edit, clear and fill
 * descriptions. Page building is checked step by step: the page-data form, testpage.htm written
 * with a byte-order mark, navigation, the optional saved copy and the clipboard, and which steps
 * are skipped when writing fails. Restarting the fixture checks persistence, and a dropped table
 * checks save failures.
 */
#include "MasterListFixture.h"

#include "support/Files.h"
#include "text/MasterListHtml.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QSpinBox>

namespace trawlix {
namespace {

using test::answerPageData;
using test::MasterListTest;

// Adding the same title and address twice gives two rows, so the grid holds the heading row plus
// two.
TEST_F(MasterListTest, GridShowsHeadingsThenOneRowPerPageAsPlainText) {
  EXPECT_TRUE(panel->isHidden());
  list->AddToMasterList("<b>Bold</b> & co", "http://a.test/");
  list->AddToMasterList("<b>Bold</b> & co", "http://a.test/");
  EXPECT_TRUE(panel->isHidden()) << "adding opens nothing";
  ASSERT_EQ(grid()->model()->rowCount(), 3);
  ASSERT_EQ(grid()->model()->columnCount(), 4);
  EXPECT_EQ(cell(0, 0), "LINK TITLE");
  EXPECT_EQ(cell(0, 1), "LINK URL");
  EXPECT_EQ(cell(0, 2), "DESCRIPTION");
  // Titles are plain text: the markup and the ampersand appear as typed.
  EXPECT_EQ(cell(2, 0), "<b>Bold</b> & co");
  EXPECT_EQ(cell(2, 1), "http://a.test/");
  EXPECT_EQ(cell(2, 2), "");
  // Descriptions cannot be edited in the grid itself; only the description button changes them.
  EXPECT_FALSE(grid()->model()->flags(grid()->model()->index(1, 2)) & Qt::ItemIsEditable);
}

TEST_F(MasterListTest, CaptionNamesTheRowAndTheDescriptionBoxEditsIt) {
  for (const char *title : {"first", "second", "third"})
    list->AddToMasterList(title, std::string("http://") + title + ".test/");
  panel->OpenMasterList();
  // The caption before any selection; selecting the heading row must leave it unchanged.
  const QString start = addDescriptionCaption();

  // Nothing selected yet: the heading row is current, and both buttons do nothing.
  click("AddDescriptionButton");
  click("MasterlistGridPreviewButton");
  EXPECT_TRUE(dialogs.inputs.empty());
  EXPECT_TRUE(previewed.empty());
  selectCell(0, 1);
  EXPECT_EQ(addDescriptionCaption(), start);

  selectCell(3, 2);
  // Grid row 3 is list row 2; the caption numbers it #4, counting the heading row, then two spaces
  // and the title.
  EXPECT_EQ(addDescriptionCaption(), "Add Description for #4  third");
  dialogs.answerNext("about <third>");
  click("AddDescriptionButton");
  ASSERT_EQ(dialogs.inputs.size(), 1u);
  EXPECT_EQ(dialogs.inputs[0].caption, "Description of Page");
  EXPECT_EQ(dialogs.inputs[0].prompt, "Enter description: ");
  EXPECT_EQ(dialogs.inputs[0].initial, "");
  EXPECT_EQ(cell(3, 2), "about <third>");

  dialogs.answerNext(std::nullopt);  // Cancel keeps the text
  click("AddDescriptionButton");
  // The input dialog opens on the current description.
  EXPECT_EQ(dialogs.inputs[1].initial, "about <third>");
  EXPECT_EQ(list->rows()[2].description, "about <third>");
  dialogs.answerNext("");  // an emptied box clears it
  click("AddDescriptionButton");
  EXPECT_EQ(list->rows()[2].description, "");

  // Adding leaves the current row and the caption alone.
  list->AddToMasterList("fourth", "http://fourth.test/");
  // The fourth page is appended below, so the selection on grid row 3 and its caption stay put.
  EXPECT_EQ(grid()->currentIndex().row(), 3);
  EXPECT_EQ(addDescriptionCaption(), "Add Description for #4  third");

  click("MasterlistGridPreviewButton");
  // Preview uses the current row's address.
  EXPECT_EQ(previewed, std::vector<std::string>{"http://third.test/"});
  selectCell(1);
  EXPECT_EQ(addDescriptionCaption(), "Add Description for #2  first");
}

// A title's "&" is text, not the mark of a keyboard shortcut: "AT&T" reads "AT&T" on the button
// (which Qt writes "AT&&T"), and Alt+T does nothing.
TEST_F(MasterListTest, AnAmpersandInATitleIsShownAndTakesNoShortcut) {
  list->AddToMasterList("AT&T", "http://att.test/");
  list->AddToMasterList("&& & &", "http://amp.test/");
  panel->OpenMasterList();
  auto *button = child<QPushButton>("AddDescriptionButton");
  selectCell(2);
  // Every ampersand is doubled so Qt shows it literally: "&& & &" becomes "&&&& && &&".
  EXPECT_EQ(addDescriptionCaption(), "Add Description for #3  &&&& && &&");
  selectCell(1);
  EXPECT_EQ(addDescriptionCaption(), "Add Description for #2  AT&&T");
  EXPECT_TRUE(button->shortcut().isEmpty());
  QApplication::setActiveWindow(host.get());
  // Alt+T would press the button if the T in "AT&T" had become a mnemonic; no input dialog means
  // it did not.
  QTest::keyClick(grid(), Qt::Key_T, Qt::AltModifier);
  EXPECT_TRUE(dialogs.inputs.empty());
}

TEST_F(MasterListTest, ClearEmptiesTheListAndFallsBackToTheHeadingRow) {
  list->AddToMasterList("kept?", "http://a.test/");
  list->setDescription(0, "old description");
  panel->OpenMasterList();
  selectCell(1);
  click("ClearMasterlistButton");
  EXPECT_EQ(grid()->model()->rowCount(), 1);
  // With only the heading row left, the current row falls back to 0, and the description button
  // then asks nothing.
  EXPECT_EQ(grid()->currentIndex().row(), 0);
  EXPECT_EQ(addDescriptionCaption(), "Add Description for #2  kept?");  // keeps its last text
  click("AddDescriptionButton");
  EXPECT_TRUE(dialogs.inputs.empty());

  list->AddToMasterList("new", "http://a.test/");
  EXPECT_EQ(grid()->model()->rowCount(), 2);
  // Re-adding the same address starts with an empty description; the old one went with the clear.
  EXPECT_EQ(cell(1, 2), "");
}

TEST_F(MasterListTest, DescriptionsComeFromTheFirstMatchingResult) {
  // The two results share an address apart from case; the first appended wins, and its description
  // loses the surrounding spaces and the <b> tags.
  store.AppendResult("A", "http://Site.test/Page", " <b>first</b> snippet ", "", 0);
  store.AppendResult("B", "http://site.test/page", "second snippet", "", 1);
  // The list's address differs in case again and still matches.
  list->AddToMasterList("p", "HTTP://SITE.TEST/PAGE");
  list->AddToMasterList("q", "http://nowhere.test/");
  // A row without a matching result loses even a hand-typed description when descriptions are
  // fetched.
  list->setDescription(1, "typed by hand");
  panel->OpenMasterList();
  click("GetDescriptionsButton");
  EXPECT_EQ(cell(1, 2), "first snippet");
  EXPECT_EQ(cell(2, 2), "");

  // The grid's context menu does the same.
  list->setDescription(0, "changed");
  // With no results left, the menu action empties the first row's description, showing it reruns
  // the same lookup.
  store.ClearResultsArray();
  auto *item = panel->findChild<QMenu *>("MasterListGridPopup")
                   ->findChild<QAction *>("SearchforMasterlistDescriptions1");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), "Search for Masterlist Descriptions");
  item->trigger();
  EXPECT_EQ(cell(1, 2), "");
}

// Which of the two siblings is seen in the middle of the pane.
bool panelOnTop(QWidget &host, QWidget &panel) {
  // childAt at the host's centre returns the topmost widget there, so this tests stacking rather
  // than visibility.
  QWidget *seen = host.childAt(host.rect().center());
  return seen && (seen == &panel || panel.isAncestorOf(seen));
}

TEST_F(MasterListTest, MakingThePageMovesThePanelBehindButLeavesItShown) {
  panel->MasterListMenuItemClick();
  EXPECT_FALSE(panel->isHidden());
  EXPECT_TRUE(panelOnTop(*host, *panel));

  click("MakeMasterlistButton");  // an empty list: only the message, but the panel moves
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Sorry, Master list is empty!"});
  EXPECT_FALSE(panel->isHidden());
  EXPECT_FALSE(panelOnTop(*host, *panel));

  panel->MasterListMenuItemClick();  // still counts as shown: this hides it
  EXPECT_TRUE(panel->isHidden());
  panel->MasterListMenuItemClick();
  EXPECT_FALSE(panel->isHidden());
  EXPECT_TRUE(panelOnTop(*host, *panel));
  click("MasterListCloseButton");
  EXPECT_TRUE(panel->isHidden());
}

TEST_F(MasterListTest, PageIsWrittenShownSavedAndCopiedInThatOrder) {
  list->AddToMasterList("home", "http://example.test/home");
  // answerPageData sets what is done with the page-data form once the button opens it; these
  // expectations are the form's first-run defaults.
  answerPageData([](TGetPageDataForm &form) {
    EXPECT_EQ(form.windowTitle(), "Page Type:");
    EXPECT_EQ(form.size(), QSize(542, 118));
    EXPECT_EQ(form.findChild<QLineEdit *>("Edit1")->text(), "");
    EXPECT_EQ(form.findChild<QSpinBox *>("TitleSizeSpinEdit")->value(), 6);
    EXPECT_EQ(form.findChild<QSpinBox *>("TitleSizeSpinEdit")->maximum(), 7);
    EXPECT_EQ(form.findChild<QComboBox *>("ColorEdit1")->currentData().toUInt(), 0u);
    EXPECT_TRUE(form.findChild<QRadioButton *>("Normal")->isChecked());
    EXPECT_FALSE(form.findChild<QRadioButton *>("FramesPageButton")->isEnabled());
    form.findChild<QLineEdit *>("Edit1")->setText("My Links");
    auto *colors = form.findChild<QComboBox *>("ColorEdit1");
    // Picks green by its stored colour value, which later appears as #00FF00 in the page.
    colors->setCurrentIndex(colors->findData(0x00FF00u));
  });
  const std::string chosen = programDir() + "chosen name";
  // Yes to both questions: save a copy, and copy the HTML.
  dialogs.confirmAnswers = {true, true};
  dialogs.chooseNext(chosen);
  click("MakeMasterlistButton");

  const std::string page = programDir() + "testpage.htm";
  // The expected page comes from the same generator, with the values entered in the form.
  const std::vector<std::string> lines = MasterListPageLines(
      {{"home", "http://example.test/home", ""}}, PageData{"My Links", 6, 0x00FF00});
  ASSERT_EQ(lines.size(), 11u);
  EXPECT_NE(lines[5].find("color=\"#00FF00\""), std::string::npos);
  // testpage.htm holds a UTF-8 byte-order mark followed by the lines joined with CRLF.
  EXPECT_EQ(test::readBytes(page), "\xEF\xBB\xBF" + JoinCrLf(lines));
  EXPECT_EQ(navigated, std::vector<std::string>{"file://" + page});
  EXPECT_EQ(dialogs.questions,
            (std::vector<std::string>{"Save this as a webpage?", "Copy HTML to Clipboard?"}));
  EXPECT_EQ(dialogs.fileDialogs.at(0).kind, "save");
  EXPECT_EQ(test::readBytes(chosen), test::readBytes(page));  // no extension added
  // The clipboard gets the same lines without the byte-order mark.
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), JoinCrLf(lines));

  // The second run starts with the first run's values; closing with the close box still makes
  // the page; No to saving still asks about copying.
  QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
  list->AddToMasterList("second", "http://example.test/2");
  // The true argument has the helper leave the form through its close box; the size changed to 2
  // still reaches the page.
  answerPageData(
      [](TGetPageDataForm &form) {
        EXPECT_EQ(form.findChild<QLineEdit *>("Edit1")->text(), "My Links");
        EXPECT_EQ(form.findChild<QComboBox *>("ColorEdit1")->currentData().toUInt(), 0x00FF00u);
        form.findChild<QSpinBox *>("TitleSizeSpinEdit")->setValue(2);
      },
      true);
  dialogs.questions.clear();
  click("MakeMasterlistButton");
  // With no answers queued, both questions are declined: no second file dialog, and the clipboard
  // keeps its text.
  EXPECT_EQ(dialogs.questions.size(), 2u);
  EXPECT_EQ(dialogs.fileDialogs.size(), 1u);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "untouched");
  EXPECT_NE(test::readBytes(page).find("size=\"2\""), std::string::npos);
  // Titles go into the page capitalised and bold: "second" becomes "Second".
  EXPECT_NE(test::readBytes(page).find("<b>Second</b><br>"), std::string::npos);
}

TEST_F(MasterListTest, UnwritableFileIsNamedAndTheLaterStepsSkipped) {
  list->AddToMasterList("home", "http://example.test/home");
  // The chosen name cannot be written: copying is not offered.
  const std::string chosen = programDir() + "no such folder/page.htm";
  answerPageData([](TGetPageDataForm &) {});
  dialogs.confirmAnswers = {true, true};
  dialogs.chooseNext(chosen);
  click("MakeMasterlistButton");
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_NE(dialogs.errors[0].find(chosen), std::string::npos) << dialogs.errors[0];
  // Only the save question was asked; the failed write stops before the clipboard question.
  EXPECT_EQ(dialogs.questions, std::vector<std::string>{"Save this as a webpage?"});

  // testpage.htm itself cannot be written: nothing is shown or asked, and no file is left behind.
  const std::string page = programDir() + "testpage.htm";
  std::remove(page.c_str());
  // A folder with the page's name makes writing testpage.htm fail.
  ASSERT_TRUE(QDir().mkdir(QString::fromStdString(page)));
  navigated.clear();
  dialogs.questions.clear();
  answerPageData([](TGetPageDataForm &) {});
  click("MakeMasterlistButton");
  ASSERT_EQ(dialogs.errors.size(), 2u);
  EXPECT_NE(dialogs.errors[1].find(page), std::string::npos) << dialogs.errors[1];
  EXPECT_TRUE(navigated.empty());
  EXPECT_TRUE(dialogs.questions.empty());
  // Only regular files are listed, so the blocking folder itself is not counted.
  EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files),
            QStringList{QStringLiteral("trawlix.db")} << QStringLiteral("trawlix.db-wal"));
}

TEST_F(MasterListTest, FragmentGoesToTheClipboardWithAMessage) {
  // An empty list only shows the message, before any form is opened.
  panel->CopyMasterListButtonClick();
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Sorry, Master list is empty!"});

  list->AddToMasterList("home", "http://example.test/home");
  list->AddToMasterList("  ", "http://example.test/x");
  list->setDescription(1, "  described  ");
  answerPageData([](TGetPageDataForm &form) { form.findChild<QLineEdit *>("Edit1")->setText("My Links"); });
  panel->CopyMasterListButtonClick();
  // A blank title becomes "[no title]", descriptions are trimmed, and the fragment ends with a
  // bare <br>.
  const std::string expected =
      "<font face=\"Arial\"  size=\"6\" color=\"#000000\">My Links</font></font><p>\r\n"
      "<b>Home</b>\r\n"
      "<A HREF= \"http://example.test/home\">http://example.test/home\r\n"
      "</A> <br>\r\n"
      "[no title]\r\n"
      "described\r\n"
      "<A HREF= \"http://example.test/x\">http://example.test/x\r\n"
      "</A> <br>\r\n"
      "<br>\r\n";
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), expected);
  EXPECT_EQ(dialogs.messages.back(), "HTML Copied to Clipboard and ready to Paste");
  EXPECT_TRUE(panel->isHidden()) << "the fragment leaves the panel alone";
  EXPECT_TRUE(navigated.empty());
}

TEST_F(MasterListTest, ListAndDescriptionsSurviveARestart) {
  list->AddToMasterList("one", "http://one.test/");
  list->AddToMasterList("two", "http://two.test/");
  panel->OpenMasterList();
  selectCell(2);
  dialogs.answerNext("kept");
  click("AddDescriptionButton");
  // start() rebuilds the fixture, so what the grid shows afterwards was read back from storage.
  start();
  ASSERT_EQ(grid()->model()->rowCount(), 3);
  EXPECT_EQ(cell(1, 0), "one");
  EXPECT_EQ(cell(2, 1), "http://two.test/");
  EXPECT_EQ(cell(2, 2), "kept");
  click("ClearMasterlistButton");
  start();
  EXPECT_EQ(grid()->model()->rowCount(), 1);
}

TEST_F(MasterListTest, FailureToSaveIsShownOnceAndTheListGoesOn) {
  // Dropping the table makes each later save fail; two adds still give a single error, and both
  // rows remain in the grid.
  database->exec("DROP TABLE master_list");
  list->AddToMasterList("one", "http://one.test/");
  list->AddToMasterList("two", "http://two.test/");
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_NE(dialogs.errors[0].find("could not be saved"), std::string::npos) << dialogs.errors[0];
  EXPECT_EQ(grid()->model()->rowCount(), 3);
}

}  // namespace
}  // namespace trawlix
