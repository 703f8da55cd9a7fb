#include "ui/notes/NotesPanel.h"

#include "platform/Dialogs.h"
#include "support/FakeDialogs.h"
#include "support/Files.h"
#include "text/RtfCodec.h"
#include "ui/main/EnterKeyRelay.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

namespace trawlix {
namespace {

// Records the key presses a widget receives.
class KeyRecorder : public QObject {
public:
  std::vector<int> keys;

protected:
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::KeyPress) keys.push_back(static_cast<QKeyEvent *>(event)->key());
    return false;
  }
};

// A window with a stand-in for the browser pane and the notes panel over its lower half, as the
// main window places them, with a fresh data folder and a folder for the user's files.
class NotesPanelTest : public ::testing::Test {
protected:
  NotesPanelTest() {
    window.resize(600, 400);
    pane = new QWidget(&window);
    pane->setObjectName("pane");
    pane->setGeometry(0, 0, 600, 400);
    open();
    window.show();
  }

  void open() {
    panel = std::make_unique<NotesPanel>(
        NotesPanelContext{dialogs, saveDialog, openDialog, dataDir.path().toStdString() + "/"},
        &window);
    panel->placeOver(pane);
  }
  // The program stops and starts again over the same data folder.
  void restart() {
    panel.reset();
    open();
  }

  template <typename T = QPushButton> T *control(const char *name) {
    T *widget = panel->findChild<T *>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  QTextEdit *memo() { return control<QTextEdit>("RichMemo"); }
  void click(const char *button) { control(button)->click(); }
  std::string userFile(const char *name) const { return userDir.filePath(name).toStdString(); }

  // Saves through the given button to a path of the user's folder.
  void saveAs(const char *button, const char *name) {
    dialogs.chooseNext(userFile(name));
    click(button);
  }
  void load(const std::string &path) {
    dialogs.chooseNext(path);
    click("MemoLoadButton");
  }

  // Which widget the user sees at a point of the panel's area.
  QWidget *topAtPanel() { return window.childAt(QPoint(300, 300)); }
  bool panelInFront() {
    QWidget *top = topAtPanel();
    return top && (top == panel.get() || panel->isAncestorOf(top));
  }

  QTemporaryDir dataDir;
  QTemporaryDir userDir;
  test::FakeDialogs dialogs;
  FileDialogState saveDialog{"/start/folder", "last.htm"};
  FileDialogState openDialog;
  QWidget window;
  QWidget *pane = nullptr;
  std::unique_ptr<NotesPanel> panel;
};

TEST_F(NotesPanelTest, TheToggleShowsThePanelInFrontThenAlternatesAndNeverHidesIt) {
  EXPECT_FALSE(panel->isVisible());
  EXPECT_FALSE(panel->MemoShown());

  panel->RichmemoButtonClick();
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(panel->MemoShown());
  EXPECT_TRUE(panelInFront());
  QTest::keyClicks(memo(), "kept text");

  click("MemoCloseButton");
  EXPECT_TRUE(panel->isVisible());
  EXPECT_FALSE(panel->MemoShown());
  EXPECT_EQ(topAtPanel(), pane);

  panel->RichmemoButtonClick();
  EXPECT_TRUE(panelInFront());
  EXPECT_TRUE(panel->MemoShown());
  EXPECT_EQ(memo()->toPlainText(), "kept text");

  // It keeps to the lower half of the pane.
  EXPECT_EQ(panel->geometry(), QRect(0, 200, 600, 200));
  pane->setGeometry(10, 20, 500, 300);
  EXPECT_EQ(panel->geometry(), QRect(10, 170, 500, 150));
}

TEST_F(NotesPanelTest, SaveRtfWritesExactlyTheChosenNameThroughTheSharedDialog) {
  memo()->insertPlainText(QStringLiteral("caf\u00e9 notes"));
  saveAs("MemoSaveButton", "notes");

  ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
  EXPECT_EQ(dialogs.fileDialogs[0].kind, "save");
  EXPECT_EQ(dialogs.fileDialogs[0].shown.fileName, "last.htm");
  EXPECT_EQ(saveDialog.fileName, userFile("notes"));
  EXPECT_EQ(QDir(userDir.path()).entryList(QDir::Files), QStringList{"notes"});
  QTextDocument saved;
  ASSERT_TRUE(ReadRtf(QByteArray::fromStdString(test::readBytes(userFile("notes"))), saved));
  EXPECT_EQ(saved.toPlainText(), QStringLiteral("caf\u00e9 notes"));
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(NotesPanelTest, SavePlainWritesCrLfTextAndStopsWrappingForGood) {
  const QString longLine = QString("word ").repeated(200);
  memo()->setPlainText(longLine + "\nsecond");
  EXPECT_EQ(memo()->lineWrapMode(), QTextEdit::WidgetWidth);

  saveAs("SavePlainButton", "notes.txt");
  EXPECT_EQ(test::readBytes(userFile("notes.txt")), QString(longLine + "\r\nsecond\r\n").toStdString());
  EXPECT_EQ(memo()->lineWrapMode(), QTextEdit::NoWrap);
  QApplication::processEvents();
  EXPECT_GT(memo()->horizontalScrollBar()->maximum(), 0);

  saveAs("MemoSaveButton", "notes.rtf");
  EXPECT_EQ(memo()->lineWrapMode(), QTextEdit::NoWrap);
  // Loaded notes do not wrap either.
  memo()->clear();
  QApplication::processEvents();
  EXPECT_EQ(memo()->horizontalScrollBar()->maximum(), 0);
  load(userFile("notes.rtf"));
  QApplication::processEvents();
  EXPECT_GT(memo()->horizontalScrollBar()->maximum(), 0);
}

TEST_F(NotesPanelTest, LoadReadsRtfRawAfterSavePlainAndFormattedAfterSaveRtf) {
  const std::string rtfFile = userFile("letter.rtf");
  test::writeBytes(rtfFile, "{\\rtf1\\ansi {\\b Dear} reader}");
  const auto firstIsBold = [&] {
    QTextCursor cursor(memo()->document());
    cursor.movePosition(QTextCursor::NextCharacter);
    return cursor.charFormat().fontWeight() == QFont::Bold;
  };

  load(rtfFile);
  EXPECT_EQ(memo()->toPlainText(), "Dear reader");
  EXPECT_TRUE(firstIsBold());
  EXPECT_EQ(dialogs.fileDialogs.back().kind, "open");

  saveAs("SavePlainButton", "plain.txt");
  load(rtfFile);
  EXPECT_EQ(memo()->toPlainText(), "{\\rtf1\\ansi {\\b Dear} reader}");
  EXPECT_FALSE(firstIsBold());

  saveAs("MemoSaveButton", "again.rtf");
  load(rtfFile);
  EXPECT_EQ(memo()->toPlainText(), "Dear reader");
  EXPECT_TRUE(firstIsBold());

  // A file that is not RTF comes in as plain text in rich mode too.
  test::writeBytes(userFile("plain.txt"), "just\r\ntext");
  load(userFile("plain.txt"));
  EXPECT_EQ(memo()->toPlainText(), "just\ntext");
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(NotesPanelTest, AFileThatCannotBeReadOrWrittenIsNamedAndTheNotesStay) {
  memo()->setPlainText("precious");
  const struct {
    const char *button;
    std::string path;
  } cases[] = {
      {"MemoLoadButton", userFile("missing.rtf")},
      {"MemoSaveButton", userFile("no/such/folder/notes.rtf")},
      {"SavePlainButton", userFile("no/such/folder/notes.txt")},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.button);
    dialogs.errors.clear();
    dialogs.chooseNext(c.path);
    click(c.button);
    ASSERT_EQ(dialogs.errors.size(), 1u);
    EXPECT_NE(dialogs.errors[0].find(c.path), std::string::npos) << dialogs.errors[0];
    EXPECT_EQ(memo()->toPlainText(), "precious");
  }
  // Cancel does nothing at all.
  dialogs.chooseNext(std::nullopt);
  click("MemoSaveButton");
  EXPECT_TRUE(QDir(userDir.path()).isEmpty());
}

TEST_F(NotesPanelTest, CopyAllPutsEveryNoteOnTheClipboard) {
  memo()->setPlainText("first\nsecond");
  QTextCursor cursor = memo()->textCursor();
  cursor.setPosition(2);
  memo()->setTextCursor(cursor);
  click("MemoCopyAllButton");
  EXPECT_EQ(QApplication::clipboard()->text(), "first\nsecond");
}

TEST_F(NotesPanelTest, NotesSurviveARestartAndClearEmptiesTheKeptCopy) {
  const std::string kept = dataDir.filePath(NotesPanel::kNotesFileName).toStdString();
  QTest::keyClicks(memo(), "plain ");
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  memo()->setCurrentCharFormat(bold);
  QTest::keyClicks(memo(), "bold");
  // Kept a moment after the typing stops, without waiting for the exit.
  EXPECT_TRUE(QTest::qWaitFor([&] { return test::readBytes(kept).find("bold") != std::string::npos; },
                              NotesPanel::kSaveDelayMs * 4));
  QTest::keyClicks(memo(), " more");

  restart();
  EXPECT_EQ(memo()->toPlainText(), "plain bold more");
  QTextCursor cursor(memo()->document());
  cursor.setPosition(8);
  EXPECT_EQ(cursor.charFormat().fontWeight(), QFont::Bold);
  EXPECT_FALSE(panel->isVisible());

  click("MemoClearButton");
  QTextDocument keptNow;
  ASSERT_TRUE(ReadRtf(QByteArray::fromStdString(test::readBytes(kept)), keptNow));
  EXPECT_TRUE(keptNow.isEmpty());
  restart();
  EXPECT_TRUE(memo()->document()->isEmpty());
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(NotesPanelTest, ADataFolderThatCannotBeWrittenIsReportedOnceWhileTyping) {
  panel = std::make_unique<NotesPanel>(
      NotesPanelContext{dialogs, saveDialog, openDialog, userFile("missing") + "/"}, &window);
  QTest::keyClicks(memo(), "first");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !dialogs.errors.empty(); }, NotesPanel::kSaveDelayMs * 4));
  EXPECT_NE(dialogs.errors[0].find(userFile("missing") + "/notes.rtf"), std::string::npos);
  QTest::keyClicks(memo(), " second");
  QTest::qWait(NotesPanel::kSaveDelayMs * 2);
  EXPECT_EQ(dialogs.errors.size(), 1u);
  EXPECT_EQ(memo()->toPlainText(), "first second");
}

TEST_F(NotesPanelTest, NotesLoadedFromAFileAndEditedAfterwardsAreKept) {
  const std::string kept = dataDir.filePath(NotesPanel::kNotesFileName).toStdString();
  const auto keptHolds = [&](const char *text) {
    return QTest::qWaitFor([&] { return test::readBytes(kept).find(text) != std::string::npos; },
                           NotesPanel::kSaveDelayMs * 4);
  };
  test::writeBytes(userFile("letter.rtf"), "{\\rtf1 {\\i Dear} reader}");
  load(userFile("letter.rtf"));
  EXPECT_TRUE(keptHolds("Dear"));
  memo()->moveCursor(QTextCursor::End);
  QTest::keyClicks(memo(), ", hello");
  EXPECT_TRUE(keptHolds("hello"));

  restart();
  EXPECT_EQ(memo()->toPlainText(), "Dear reader, hello");
  QTextCursor cursor(memo()->document());
  cursor.movePosition(QTextCursor::NextCharacter);
  EXPECT_TRUE(cursor.charFormat().fontItalic());
}

TEST_F(NotesPanelTest, EnterInTheEditorStartsALineAndIsNotRelayed) {
  auto *other = new QLineEdit(&window);
  other->setObjectName("other");
  other->setGeometry(0, 0, 100, 20);
  other->show();
  EnterKeyRelay relay(&window, [this] { return panel->editorHasFocus(); });
  panel->RichmemoButtonClick();
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

  const auto pressEnterIn = [](QWidget *target) {
    KeyRecorder recorder;
    target->setFocus();
    target->installEventFilter(&recorder);
    QTest::keyClick(target, Qt::Key_Return);
    QApplication::processEvents();
    target->removeEventFilter(&recorder);
    return recorder.keys;
  };
  EXPECT_EQ(pressEnterIn(other), (std::vector<int>{Qt::Key_Return, Qt::Key_Control, Qt::Key_M}));

  QTest::keyClicks(memo(), "one");
  EXPECT_EQ(pressEnterIn(memo()), std::vector<int>{Qt::Key_Return});
  QTest::keyClicks(memo(), "two");
  EXPECT_EQ(memo()->toPlainText(), "one\ntwo");
}

}  // namespace
}  // namespace trawlix
