/*
 * Drives the document window only through the main window's fixture: it stores a key, writes the
 * common-words file and opens the window, then uses the document button, the menu item, the form's
 * close button and the source button, checking visibility and the button's caption after each. A
 * second test navigates the pane to a local page and waits for the page's text in the source memo.
 * It then culls common words after a confirmation and copies a checked word through the buzz words
 * into the first search box. The helper rows flattens a list model's first column so whole lists
 * compare in one expectation.
 */
#include "support/BrowserWait.h"
#include "support/Files.h"
#include "ui/MainWindowFixture.h"
#include "ui/document/DocumentForm.h"
#include "ui/main/MainWindow.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QComboBox>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trawlix::test {
namespace {

// Reads column 0 of each row as text, top to bottom; an empty model gives an empty vector.
std::vector<std::string> rows(const QAbstractItemModel *model) {
  std::vector<std::string> words;
  for (int row = 0; row < model->rowCount(); ++row)
    words.push_back(model->index(row, 0).data().toString().toStdString());
  return words;
}

// The document window through the main window's controls.
TEST_F(MainWindowTest, DocumentButtonMenuItemAndSourceButtonShowTheDocumentWindow) {
  storeKey("k");
  // Written before open() so the form has these two words to list once the window is activated;
  // they come back uppercased and sorted.
  writeBytes(file("CommonWords.txt"), "the\nand\n");
  open();
  TDocumentForm &doc = windowPart<TDocumentForm>("TDocumentForm");
  QPushButton *button = find<QPushButton>("DocumentButton");
  QAction *item = find<QAction>("DocumentMenuItem");
  EXPECT_TRUE(item->isEnabled());
  EXPECT_FALSE(doc.isVisible());

  button->click();
  EXPECT_TRUE(doc.isVisible());
  // The caption tracks the form: showing it through the button flips the caption to "Hide Doc".
  EXPECT_EQ(button->text(), QStringLiteral("Hide Doc"));
  // The menu item toggles the same state as the button, so the caption returns to "Show Doc".
  item->trigger();
  EXPECT_FALSE(doc.isVisible());
  EXPECT_EQ(button->text(), QStringLiteral("Show Doc"));
  button->click();
  // Closing from inside the form also resets the main button's caption.
  control<QPushButton>(doc, "DocFormCloseButton")->click();
  EXPECT_FALSE(doc.isVisible());
  EXPECT_EQ(button->text(), QStringLiteral("Show Doc"));

  QPushButton *source = find<QPushButton>("SourceButton");
  EXPECT_FALSE(source->isVisible());
  // click() fires even though the source button is hidden; it shows the form without changing the
  // document button's caption.
  source->click();
  EXPECT_TRUE(doc.isVisible());
  EXPECT_EQ(button->text(), QStringLiteral("Show Doc"));
  doc.hide();

  // The main window's activation gives the document window its sorted list.
  activate();
  // "the" and "and" from the file come back as AND before THE: uppercased and in alphabetical
  // order.
  EXPECT_EQ(rows(control<QListView>(doc, "CommonWords")->model()), (std::vector<std::string>{"AND", "THE"}));
}

TEST_F(MainWindowTest, APageArrivingShowsItsTextAndBuzzWordsBecomeSearches) {
  storeKey("k");
  open();
  TDocumentForm &doc = windowPart<TDocumentForm>("TDocumentForm");
  const std::string page = file("page.html");
  writeBytes(page, "<html><body><p>Zebra crossing</p></body></html>");
  pane().Navigate(QUrl::fromLocalFile(QString::fromStdString(page)).toString().toStdString());
  QPlainTextEdit *memo = control<QPlainTextEdit>(doc, "SourceMemo");
  // The memo holds only the body's visible text, without any tags.
  ASSERT_TRUE(waitUntil([&] { return memo->toPlainText() == QStringLiteral("Zebra crossing"); }));

  // Queues a Yes for the confirmation asked during culling, before the click that asks it.
  dialogs.confirmAnswers.push_back(true);
  // The spy exists before the click because culling finishes later, and a signal sent before the
  // spy was made would be missed.
  QSignalSpy finished(&doc, &TDocumentForm::CullingFinished);
  control<QPushButton>(doc, "SubtractMostCommonButton")->click();
  ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
  QAbstractItemModel *culled = control<QListView>(doc, "CulledWords")->model();
  // The culled list starts with an empty row and puts "crossing" ahead of "Zebra", so row 2 is
  // Zebra.
  ASSERT_EQ(rows(culled), (std::vector<std::string>{"", "crossing", "Zebra"}));
  culled->setData(culled->index(2, 0), Qt::Checked, Qt::CheckStateRole);
  control<QAction>(doc, "CopyCheckedToBuzzWords1")->trigger();
  // Triggered twice on purpose: the search box ending with a single "Zebra" shows the copy adds no
  // duplicate.
  control<QAction>(doc, "CopyCheckedToBuzzWords1")->trigger();
  control<QAction>(doc, "CopyBuzzWordstoSearchList1")->trigger();
  EXPECT_EQ(items(find<QComboBox>("SearchEdit1")), QStringList{QStringLiteral("Zebra")});
}

}  // namespace
}  // namespace trawlix::test
