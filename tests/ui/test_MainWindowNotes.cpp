// The notes through the main window's own controls: the "Memo" button, the menus, the Enter key,
// and a restart of the window over the same program folder.
#include "browser/BrowserControl.h"
#include "support/Files.h"
#include "ui/MainWindowFixture.h"
#include "ui/ProgramState.h"
#include "ui/main/EnterKeyRelay.h"

#include <QAction>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>
#include <QTest>
#include <QTextEdit>
#include <QTextDocument>

#include <gtest/gtest.h>

namespace trawlix {
namespace {

using namespace test;

// Every test starts with a stored key and an opened, activated main window, so the notes panel and
// its editor already exist.
class MainWindowNotes : public MainWindowTest {
protected:
  void SetUp() override {
    storeKey("k");
    open();
    activate();
  }

  QWidget *notes() const { return find<QWidget>("RichEditPanel"); }
  QTextEdit *memo() const { return find<QTextEdit>("RichMemo"); }
  // Whether the notes are what the user sees in the middle of the pane's lower half.
  bool notesInFront() const {
    BrowserControl &browser = pane();
    // Samples the pane's centre, three quarters down, mapped into window coordinates, so childAt
    // reports whichever widget is stacked on top there.
    const QPoint spot = browser.mapTo(window.get(), QPoint(browser.width() / 2, browser.height() * 3 / 4));
    QWidget *top = window->childAt(spot);
    // A hit on any descendant, such as the editor inside the panel, counts as the notes being in
    // front.
    return top && (top == notes() || notes()->isAncestorOf(top));
  }
  // The notes of the last run are in the editor: it takes typing again.
  void waitForKeptNotes() const {
    // Polls for up to 60 seconds until the editor stops being read-only, which marks the kept
    // notes as loaded.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !memo()->isReadOnly(); }, 60000));
  }
  // The format of the last character of word in the notes.
  QTextCharFormat formatOf(const char *word) const {
    // find returns a cursor selecting the first match; charFormat gives the format at the
    // selection's end, which is the word's last character.
    const QTextCursor found = memo()->document()->find(QString::fromUtf8(word));
    EXPECT_FALSE(found.isNull()) << word;
    return found.charFormat();
  }
};

TEST_F(MainWindowNotes, MemoButtonAndMenuItemBringTheNotesInFrontAndSendThemBehind) {
  EXPECT_FALSE(notes()->isVisible());
  find<QPushButton>("MemoButton")->click();
  EXPECT_TRUE(notes()->isVisible());
  EXPECT_TRUE(notesInFront());
  // The button stays within reach while the notes are in front.
  QPushButton *memoButton = find<QPushButton>("MemoButton");
  // Hit-tests the button's centre to prove the notes panel does not cover it.
  EXPECT_EQ(window->childAt(memoButton->mapTo(window.get(), memoButton->rect().center())), memoButton);
  memo()->setPlainText("while browsing");

  // The close button only sends the panel behind: it stays visible and its text is kept.
  find<QPushButton>("MemoCloseButton")->click();
  EXPECT_TRUE(notes()->isVisible());
  EXPECT_FALSE(notesInFront());

  // The menu item toggles: the first trigger brings the notes forward, the second sends them back.
  find<QAction>("MemoMenuItem")->trigger();
  EXPECT_TRUE(notesInFront());
  EXPECT_EQ(memo()->toPlainText(), "while browsing");
  find<QAction>("MemoMenuItem")->trigger();
  EXPECT_FALSE(notesInFront());
}

TEST_F(MainWindowNotes, FileMenuSavesAndOpensTheNotesThroughTheSharedDialogs) {
  memo()->setPlainText("line one");
  // chooseNext queues the file name the next save dialog will return.
  dialogs.chooseNext(file("notes"));
  find<QAction>("SaveMemoRichMenuItem")->trigger();
  // rfind from position 0 only matches at the start, so this checks the file opens with the RTF
  // header.
  EXPECT_EQ(readBytes(file("notes")).rfind("{\\rtf1", 0), 0u);
  EXPECT_EQ(state->SaveDialog1.fileName, file("notes"));

  dialogs.chooseNext(file("notes.txt"));
  find<QAction>("SaveMemoPlainMenuItem")->trigger();
  // The plain save writes CRLF line ends, including a trailing one, and leaves the editor in
  // no-wrap mode.
  EXPECT_EQ(readBytes(file("notes.txt")), "line one\r\n");
  EXPECT_EQ(memo()->lineWrapMode(), QTextEdit::NoWrap);

  // After the plain save, opening reads the RTF file as it is.
  dialogs.chooseNext(file("notes"));
  // The RTF file is read as text, so its markup appears in the editor instead of being rendered.
  find<QAction>("OpenMemoMenuItem")->trigger();
  EXPECT_TRUE(memo()->toPlainText().startsWith("{\\rtf1"));
  EXPECT_EQ(state->OpenDialog1.fileName, file("notes"));
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(MainWindowNotes, EnterInTheNotesStartsALineWithNoCtrlM) {
  find<QPushButton>("MemoButton")->click();
  memo()->setFocus();
  QCoreApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), memo());
  // Counts M key presses reaching the editor; returning false lets every event through unchanged.
  struct Counter : QObject {
    int ctrlM = 0;
    bool eventFilter(QObject *, QEvent *e) override {
      if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_M) ++ctrlM;
      return false;
    }
  } counter;
  memo()->installEventFilter(&counter);
  QTest::keyClicks(memo(), "one");
  QTest::keyClick(memo(), Qt::Key_Return);
  // Two event-loop passes let any key event posted while handling Enter arrive before typing goes
  // on.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  QTest::keyClicks(memo(), "two");
  memo()->removeEventFilter(&counter);
  EXPECT_EQ(counter.ctrlM, 0);
  // A single newline between the two lines shows Enter added no stray character.
  EXPECT_EQ(memo()->toPlainText(), "one\ntwo");
}

TEST_F(MainWindowNotes, NotesTypedBeforeClosingAreThereAfterARestart) {
  find<QPushButton>("MemoButton")->click();
  QTest::keyClicks(memo(), "remember this");
  // Closing and destroying the window must leave the notes in notes.rtf in the program folder.
  window->close();
  window.reset();
  EXPECT_NE(readBytes(file("notes.rtf")).find("remember this"), std::string::npos);
  open();
  waitForKeptNotes();
  EXPECT_EQ(memo()->toPlainText(), "remember this");
}

TEST_F(MainWindowNotes, StyleKeysInTheNotesStyleTheNotesAloneAndSurviveARestart) {
  find<QPushButton>("MemoButton")->click();
  memo()->setFocus();
  QCoreApplication::processEvents();
  ASSERT_EQ(QApplication::focusWidget(), memo());
  // Nothing of the main window's own may answer these keys.
  int windowCommands = 0;
  for (QAction *action : window->findChildren<QAction *>())
    if (action->parent() != notes())
      QObject::connect(action, &QAction::triggered, window.get(), [&] { ++windowCommands; });
  for (QShortcut *shortcut : window->findChildren<QShortcut *>())
    QObject::connect(shortcut, &QShortcut::activated, window.get(), [&] { ++windowCommands; });

  const struct {
    const char *word;
    Qt::Key key;
  } styled[] = {{"bold", Qt::Key_B}, {"italic", Qt::Key_I}, {"under", Qt::Key_U}};
  QTest::keyClicks(memo(), "plain");
  for (const auto &s : styled) {
    QTest::keyClicks(memo(), " ");
    // Each style key is pressed before and after its word, turning the style on and then off, so
    // neighbouring words stay plain.
    QTest::keyClick(memo(), s.key, Qt::ControlModifier);
    QTest::keyClicks(memo(), s.word);
    QTest::keyClick(memo(), s.key, Qt::ControlModifier);
  }
  EXPECT_EQ(windowCommands, 0);
  ASSERT_EQ(memo()->toPlainText(), "plain bold italic under");
  // Checks that each word has its own style and none of the other two; reused after the restart.
  const auto expectStyles = [&] {
    EXPECT_EQ(formatOf("bold").fontWeight(), QFont::Bold);
    EXPECT_TRUE(formatOf("italic").fontItalic());
    EXPECT_TRUE(formatOf("under").fontUnderline());
    for (const char *word : {"plain", "italic", "under"})
      EXPECT_EQ(formatOf(word).fontWeight(), QFont::Normal) << word;
    for (const char *word : {"plain", "bold", "under"}) EXPECT_FALSE(formatOf(word).fontItalic()) << word;
    for (const char *word : {"plain", "bold", "italic"})
      EXPECT_FALSE(formatOf(word).fontUnderline()) << word;
  };
  expectStyles();

  // Releases the pane, the window and the program state before reading notes.rtf, so the file read
  // is the one written at shutdown.
  mainPane.reset();
  window->close();
  window.reset();
  state.reset();
  const std::string kept = readBytes(file("notes.rtf"));
  // The saved RTF must group each word with its control word: b, i or ul.
  for (const char *word : {"{\\b bold}", "{\\i italic}", "{\\ul under}"})
    EXPECT_NE(kept.find(word), std::string::npos) << word << " in " << kept;
  open();
  waitForKeptNotes();
  EXPECT_EQ(memo()->toPlainText(), "plain bold italic under");
  expectStyles();
  EXPECT_TRUE(dialogs.errors.empty());
}

}  // namespace
}  // namespace trawlix
