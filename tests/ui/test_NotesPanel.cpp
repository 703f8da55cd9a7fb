#include "ui/notes/NotesPanel.h"

#include "platform/desktop/Dialogs.h"
#include "support/FakeDialogs.h"
#include "support/Files.h"
#include "text/RtfCodec.h"
#include "ui/main/EnterKeyRelay.h"
#include "ui/notes/NotesKeeper.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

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

// The recorded dialogs, with the font and colour dialogs answered from a script too.
class NotesDialogs : public test::FakeDialogs {
public:
  // Queues the answer to the next font dialog: a font means OK with it, nullopt Cancel.
  void fontNext(std::optional<FontChoice> font) { fontAnswers.push_back(std::move(font)); }
  void colourNext(std::optional<std::uint32_t> rgb) { colourAnswers.push_back(rgb); }

  bool chooseFont(FontChoice &font) override {
    fontsShown.push_back(font);
    return answer(fontAnswers, font);
  }
  bool chooseColor(std::uint32_t &rgb) override {
    coloursShown.push_back(rgb);
    return answer(colourAnswers, rgb);
  }

  std::vector<FontChoice> fontsShown;
  std::vector<std::uint32_t> coloursShown;

private:
  template <class T> static bool answer(std::deque<std::optional<T>> &answers, T &value) {
    if (answers.empty()) return false;
    const std::optional<T> next = answers.front();
    answers.pop_front();
    if (next) value = *next;
    return next.has_value();
  }

  std::deque<std::optional<FontChoice>> fontAnswers;
  std::deque<std::optional<std::uint32_t>> colourAnswers;
};

// The format of the last character of the first place text is found in doc.
QTextCharFormat formatOf(const QTextDocument &doc, const QString &text) {
  const QTextCursor found = doc.find(text);
  EXPECT_FALSE(found.isNull()) << text.toStdString();
  return found.charFormat();
}

// A style the keys and the menu set, how to tell it in a document, and its RTF word.
struct Style {
  const char *name;
  Qt::Key key;  // with Ctrl
  const char *item;
  std::function<bool(const QTextCharFormat &)> holds;
};

const Style kStyles[] = {
    {"bold", Qt::Key_B, "MemoBoldItem", [](const auto &f) { return f.fontWeight() > QFont::Normal; }},
    {"italic", Qt::Key_I, "MemoItalicItem", [](const auto &f) { return f.fontItalic(); }},
    {"underline", Qt::Key_U, "MemoUnderlineItem", [](const auto &f) { return f.fontUnderline(); }},
};

// The editor's context menu while it is open.
QMenu *shownEditorMenu() {
  for (QWidget *widget : QApplication::topLevelWidgets())
    if (auto *menu = qobject_cast<QMenu *>(widget);
        menu && menu->isVisible() && menu->objectName() == QLatin1String("RichMemoPopup"))
      return menu;
  return nullptr;
}

QAction *itemOf(const QMenu &menu, const char *name) {
  for (QAction *item : menu.actions())
    if (item->objectName() == QLatin1String(name)) return item;
  ADD_FAILURE() << "no menu item " << name;
  return nullptr;
}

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
  // The program stops and starts again over the same data folder, and the notes of the last run
  // are read.
  void restart() {
    panel.reset();
    open();
    waitForKeptNotes();
  }
  void waitForKeptNotes() {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !memo()->isReadOnly(); }, 60000));
  }
  std::string keptPath() const {
    return dataDir.filePath(NotesPanel::kNotesFileName).toStdString();
  }
  // The text of the kept copy; nullopt while it is not RTF.
  std::optional<QString> keptText() const {
    QTextDocument doc;
    if (!ReadRtf(QByteArray::fromStdString(test::readBytes(keptPath())), doc)) return std::nullopt;
    return doc.toPlainText();
  }

  // The window is active and the editor has the keyboard, so keys go where a user's would.
  void typeIntoNotes() {
    activate();
    focusNotes();
  }
  void activate() {
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }
  // Without letting events run.
  void focusNotes() {
    panel->RichmemoButtonClick();
    memo()->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), memo());
  }
  void ctrl(Qt::Key key) { QTest::keyClick(memo(), key, Qt::ControlModifier); }
  void select(int from, int to) {
    QTextCursor cursor(memo()->document());
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    memo()->setTextCursor(cursor);
  }
  // Opens the editor's context menu as a right click would.
  QMenu *openEditorMenu() {
    QWidget *surface = memo()->viewport();
    const QPoint at(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, surface->mapToGlobal(at));
    QApplication::sendEvent(surface, &event);
    QMenu *menu = shownEditorMenu();
    EXPECT_NE(menu, nullptr);
    return menu;
  }
  // Saves through "Save RTF" and reads the file back.
  void saveAndReadBack(const char *name, QTextDocument &back) {
    saveAs("MemoSaveButton", name);
    ASSERT_TRUE(ReadRtf(QByteArray::fromStdString(test::readBytes(userFile(name))), back));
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
  NotesDialogs dialogs;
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
  // At once, without waiting for the exit; written off the window's thread.
  EXPECT_TRUE(QTest::qWaitFor([&] { return keptText() == QString(); }));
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

TEST_F(NotesPanelTest, StyleKeysSetTheTypingPositionAndToggleTheSelectionAndAreSaved) {
  typeIntoNotes();
  for (const Style &style : kStyles) {
    SCOPED_TRACE(style.name);
    memo()->clear();
    QTest::keyClicks(memo(), "plain ");
    ctrl(style.key);
    QTest::keyClicks(memo(), "styled");
    ctrl(style.key);
    QTest::keyClicks(memo(), " after");
    ASSERT_EQ(memo()->toPlainText(), "plain styled after");
    EXPECT_FALSE(style.holds(formatOf(*memo()->document(), "plain")));
    EXPECT_TRUE(style.holds(formatOf(*memo()->document(), "styled")));
    EXPECT_FALSE(style.holds(formatOf(*memo()->document(), "after")));

    // On a selection the key turns the style on, and again off.
    select(13, 18);
    ctrl(style.key);
    EXPECT_TRUE(style.holds(formatOf(*memo()->document(), "after")));
    select(0, 5);
    ctrl(style.key);
    EXPECT_TRUE(style.holds(formatOf(*memo()->document(), "plain")));
    ctrl(style.key);
    EXPECT_FALSE(style.holds(formatOf(*memo()->document(), "plain")));
    EXPECT_EQ(memo()->toPlainText(), "plain styled after");

    QTextDocument back;
    saveAndReadBack("styled.rtf", back);
    EXPECT_EQ(back.toPlainText(), "plain styled after");
    EXPECT_FALSE(style.holds(formatOf(back, "plain")));
    EXPECT_TRUE(style.holds(formatOf(back, "styled")));
    EXPECT_TRUE(style.holds(formatOf(back, "after")));
  }
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(NotesPanelTest, TheEditorsMenuKeepsItsOwnEntriesAndAddsStylesFontAndColour) {
  typeIntoNotes();
  memo()->setPlainText("some chosen words");
  select(5, 11);

  QMenu *menu = openEditorMenu();
  ASSERT_NE(menu, nullptr);
  // The editor's own entries come first.
  EXPECT_EQ(menu->actions().first()->objectName(), "edit-undo");
  for (const char *own : {"edit-copy", "edit-paste", "select-all"}) EXPECT_NE(itemOf(*menu, own), nullptr);
  for (const char *ours : {"MemoBoldItem", "MemoItalicItem", "MemoUnderlineItem"})
    EXPECT_TRUE(itemOf(*menu, ours)->isCheckable()) << ours;
  EXPECT_TRUE(itemOf(*menu, "MemoBoldItem")->text().endsWith("\tCtrl+B"));
  EXPECT_EQ(itemOf(*menu, "MemoFontItem")->text(), "Font...");
  EXPECT_EQ(itemOf(*menu, "MemoColourItem")->text(), "Colour...");
  FontChoice serif{"DejaVu Serif", 17, true, false, false, true};
  dialogs.fontNext(serif);
  itemOf(*menu, "MemoFontItem")->trigger();
  menu->close();
  // The dialog starts at the font where the cursor is.
  ASSERT_EQ(dialogs.fontsShown.size(), 1u);
  EXPECT_EQ(dialogs.fontsShown[0].family, memo()->document()->defaultFont().family().toStdString());
  EXPECT_FALSE(dialogs.fontsShown[0].bold);

  menu = openEditorMenu();
  ASSERT_NE(menu, nullptr);
  EXPECT_TRUE(itemOf(*menu, "MemoBoldItem")->isChecked());
  dialogs.colourNext(0xC80A1E);
  itemOf(*menu, "MemoColourItem")->trigger();
  menu->close();
  // Cancel changes nothing.
  select(0, 4);
  dialogs.fontNext(std::nullopt);
  dialogs.colourNext(std::nullopt);
  QMenu *cancelled = openEditorMenu();
  ASSERT_NE(cancelled, nullptr);
  itemOf(*cancelled, "MemoFontItem")->trigger();
  itemOf(*cancelled, "MemoColourItem")->trigger();
  cancelled->close();

  QTextDocument back;
  saveAndReadBack("fonts.rtf", back);
  ASSERT_EQ(back.toPlainText(), "some chosen words");
  for (const QTextDocument *doc : std::initializer_list<const QTextDocument *>{memo()->document(), &back}) {
    const QTextCharFormat chosen = formatOf(*doc, "chosen");
    EXPECT_EQ(chosen.fontFamilies().toStringList(), QStringList{"DejaVu Serif"});
    EXPECT_EQ(chosen.fontPointSize(), 17.0);
    EXPECT_EQ(chosen.fontWeight(), QFont::Bold);
    EXPECT_TRUE(chosen.fontStrikeOut());
    EXPECT_FALSE(chosen.fontItalic());
    EXPECT_EQ(chosen.foreground().color(), QColor(0xC8, 0x0A, 0x1E));
    for (const char *plain : {"some", "words"}) {
      const QTextCharFormat other = formatOf(*doc, plain);
      EXPECT_EQ(other.fontWeight(), QFont::Normal) << plain;
      EXPECT_FALSE(other.hasProperty(QTextFormat::ForegroundBrush)) << plain;
      EXPECT_FALSE(other.hasProperty(QTextFormat::FontPointSize)) << plain;
    }
  }
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(NotesPanelTest, TheKeptCopyIsTheOwnersAloneAndExitWaitsForTheLastState) {
  const test::ScopedUmask everyoneReads(022);
  const QString filler = QStringLiteral("a line of notes taken while browsing\n").repeated(20000);
  memo()->setPlainText(filler + "first");
  ASSERT_TRUE(QTest::qWaitFor([&] { return keptText() == filler + "first"; }, 60000));
  EXPECT_EQ(test::modeOf(keptPath()), 0600u);

  // The last change, right before the exit: the panel goes only once it is written.
  memo()->setPlainText(filler + "second");
  panel.reset();
  EXPECT_EQ(keptText(), filler + "second");
  EXPECT_EQ(test::modeOf(keptPath()), 0600u);

  // A copy an older run left readable by others is the owner's alone from the next write on.
  ASSERT_EQ(::chmod(keptPath().c_str(), 0644), 0);
  open();
  waitForKeptNotes();
  QTest::keyClicks(memo(), "x");
  panel.reset();
  EXPECT_EQ(test::modeOf(keptPath()), 0600u);
  EXPECT_EQ(keptText(), "x" + filler + "second");
  EXPECT_TRUE(dialogs.errors.empty());
}

TEST_F(NotesPanelTest, AtStartTheKeptCopyIsReadBesideTheWindowAndNothingTypedMeanwhileIsLost) {
  // Large enough to take the reader a while.
  QByteArray rtf = "{\\rtf1\\ansi {\\b first} line\\par\n";
  for (int i = 0; i < 50000; ++i) rtf += "line " + QByteArray::number(i) + "\\par\n";
  rtf += "the end}";
  test::writeBytes(keptPath(), rtf.toStdString());
  const auto keptNotesShown = [&] {
    return memo()->toPlainText().startsWith("first line\nline 0\n") &&
           memo()->toPlainText().endsWith("line 49999\nthe end");
  };

  // The panel is there at once; the editor says it is loading and takes no typing. Nothing here
  // lets events run until the wait, so the notes cannot have come in before.
  activate();
  panel.reset();
  open();
  EXPECT_TRUE(memo()->isReadOnly());
  EXPECT_EQ(memo()->placeholderText(), "Loading notes...");
  EXPECT_TRUE(memo()->document()->isEmpty());
  focusNotes();
  QTest::keyClicks(memo(), "typed");
  ctrl(Qt::Key_B);
  EXPECT_TRUE(memo()->document()->isEmpty());
  waitForKeptNotes();
  EXPECT_TRUE(keptNotesShown());
  EXPECT_TRUE(memo()->placeholderText().isEmpty());
  EXPECT_TRUE(formatOf(*memo()->document(), "first").fontWeight() > QFont::Normal);
  QTest::keyClicks(memo(), "typed");
  EXPECT_TRUE(memo()->toPlainText().startsWith("typedfirst line"));

  // A file loaded while the kept copy is on its way is what the editor ends with.
  panel.reset();
  test::writeBytes(userFile("letter.txt"), "a letter");
  open();
  ASSERT_TRUE(memo()->isReadOnly());
  load(userFile("letter.txt"));
  EXPECT_EQ(memo()->toPlainText(), "a letter");
  EXPECT_FALSE(memo()->isReadOnly());
  EXPECT_TRUE(QTest::qWaitFor([&] { return keptText() == "a letter"; }, 60000));
  EXPECT_EQ(memo()->toPlainText(), "a letter");

  // Cleared while loading, the notes stay empty.
  panel.reset();
  test::writeBytes(keptPath(), rtf.toStdString());
  open();
  ASSERT_TRUE(memo()->isReadOnly());
  click("MemoClearButton");
  EXPECT_TRUE(memo()->document()->isEmpty());
  restart();
  EXPECT_TRUE(memo()->document()->isEmpty());
  EXPECT_TRUE(dialogs.errors.empty());
}

// One state of the notes, large enough that writing it takes a while.
std::unique_ptr<QTextDocument> NotesState(int number) {
  auto doc = std::make_unique<QTextDocument>();
  doc->setPlainText(QStringLiteral("state %1\n").arg(number) +
                    QStringLiteral("a line of notes\n").repeated(40000));
  return doc;
}

// The state number of the kept copy's bytes; -1 while there is none.
int StateIn(const std::string &bytes) {
  const std::size_t at = bytes.find("state ");
  return at == std::string::npos ? -1 : std::atoi(bytes.c_str() + at + 6);
}

TEST(NotesKeeper, WritesOffTheWindowsThreadInOrderAndEndsWithTheLatestState) {
  QTemporaryDir dir;
  const std::string path = dir.filePath("notes.rtf").toStdString();
  std::vector<std::unique_ptr<QTextDocument>> states;
  for (int i = 1; i <= 6; ++i) states.push_back(NotesState(i));
  std::vector<QString> failures;
  {
    NotesKeeper keeper(path);
    QObject::connect(&keeper, &NotesKeeper::written, &keeper,
                     [&](const QString &failure, bool) { failures.push_back(failure); });
    // Handed over one after the other while the first is still being written.
    for (int i = 0; i < 5; ++i) keeper.keep(SnapshotForRtf(*states[i]), false);
    // The file fills while this thread does nothing for the keeper, and it never goes back to an
    // older state.
    int seen = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (seen < 5 && std::chrono::steady_clock::now() < deadline) {
      const int now = StateIn(test::readBytes(path));
      EXPECT_GE(now, seen);
      seen = std::max(seen, now);
      std::this_thread::yield();
    }
    EXPECT_EQ(seen, 5);
    keeper.finish(NotesKeeper::Wait::Blocking);
    ASSERT_FALSE(failures.empty());
    for (const QString &failure : failures) EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    // The last state goes with the keeper: its end waits for the writing.
    keeper.keep(SnapshotForRtf(*states[5]), false);
  }
  QTextDocument back;
  ASSERT_TRUE(ReadRtf(QByteArray::fromStdString(test::readBytes(path)), back));
  EXPECT_EQ(back.toPlainText(), states[5]->toPlainText());
}

}  // namespace
}  // namespace trawlix
