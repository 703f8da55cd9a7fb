/*
 * Tests the document window against a real browser control, recorded dialogs and a temporary
 * program folder. The fixture's open() builds a fresh ProgramState and a TDocumentForm whose two
 * callbacks record what the form sends to the search list (history) and what it asks to search
 * (searches). It also counts the pane browser's NavigateComplete2 signals, so loadPage can wait
 * for a completion that comes after its own navigation. Every child lookup goes through form, so
 * open() must run before any of them. The tests cover captions and layout, the text/markup toggle,
 * common words and culling, buzz words, showing and hiding, saving, and the event loop running
 * during long fills and cullings.
 */
#include "platform/settings/SettingsStore.h"
#include "browser/BrowserControl.h"
#include "support/BrowserWait.h"
#include "support/FakeDialogs.h"
#include "support/Files.h"
#include "text/WordCulling.h"
#include "ui/ProgramState.h"
#include "ui/document/DocumentForm.h"
#include "ui/masterlist/GetPageDataForm.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QGroupBox>
#include <QAbstractButton>
#include <QLabel>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace trawlix {
namespace {

using test::readBytes;
using test::waitUntil;
using test::writeBytes;
using Words = std::vector<std::string>;

// Reads the display text of column 0 of each row, in row order, so culled and common word lists
// compare directly with a vector of expected words.
Words rows(const QAbstractItemModel *model) {
  Words words;
  for (int row = 0; row < model->rowCount(); ++row)
    words.push_back(model->index(row, 0).data().toString().toStdString());
  return words;
}

// Same as the model overload, for the buzz words list widget.
Words rows(const QListWidget *list) {
  Words words;
  for (int row = 0; row < list->count(); ++row) words.push_back(list->item(row)->text().toStdString());
  return words;
}

// The main pane as the document window sees it: a real browser control and nothing else.
class PaneOnly : public MainPane {
public:
  // Only the browser is real; every other main-pane hook does nothing or returns 0, so the form's
  // calls into the main window have no effect beyond the browser.
  BrowserControl &Webbrowser1() override { return browser; }
  void FillLinksList() override {}
  void PreviewURL(const std::string &) override {}
  void closePreview() override {}
  int resultPosition() const override { return 0; }
  void setResultPosition(int) override {}
  int resultMinimum() const override { return 0; }
  int resultMaximum() const override { return 0; }
  void ShowArrayListButtonClick() override {}
  void NewWindow2(NewWindowRequest &) override {}

  BrowserControl browser;
};

// A document window over a fresh program folder, with recorded dialogs and the calls it makes
// of the main window. The page comes from a real browser control when a test loads one.
class DocumentFormTest : public ::testing::Test {
protected:
  // Absolute path of a name inside the program folder; CommonWords.txt and saved files live there,
  // and the ProgramState is given that same folder with a trailing slash.
  std::string file(const char *name) const { return programFolder.filePath(QString::fromLatin1(name)).toStdString(); }

  TDocumentForm &open() {
    // A new ProgramState on each open(), so a test that resets the form and opens again starts
    // from fresh state.
    state = std::make_unique<ProgramState>(settings, dialogs, programFolder.path().toStdString() + "/");
    DocumentFormContext context{{*state, dialogs, pane, mainWindow},
                                [this](const Words &phrases) { history.push_back(phrases); },
                                [this](const std::string &phrase) { searches.push_back(phrase); }};
    form = std::make_unique<TDocumentForm>(std::move(context));
    // The connection is tied to the form as its context, so it ends when the form is destroyed and
    // a later open() does not count completions twice.
    QObject::connect(&pane.browser, &BrowserControl::NavigateComplete2, form.get(),
                     [this] { ++completions; });
    return *form;
  }

  // Loads html into the main pane and waits for its snapshot.
  void loadPage(const std::string &html) {
    BrowserControl &browser = pane.browser;
    const std::string path = file("page.html");
    writeBytes(path, html);
    // Taking the count first means the wait needs a completion after this Navigate and a non-null
    // snapshot, not one left over from an earlier page.
    const int before = completions;
    browser.Navigate(QUrl::fromLocalFile(QString::fromStdString(path)).toString().toStdString());
    ASSERT_TRUE(waitUntil([&] { return completions > before && browser.Document(); }, 90000));
  }


  template <typename T> T *child(const char *name) {
    // A missing control is reported by its name as a test failure, and the null is still returned
    // to the caller.
    T *found = form->findChild<T *>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  QPushButton *button(const char *name) { return child<QPushButton>(name); }
  QAction *action(const char *name) { return child<QAction>(name); }
  QPlainTextEdit *memo() { return child<QPlainTextEdit>("SourceMemo"); }
  // The CulledWords view's model; tests read its rows and set check states on it directly through
  // setData.
  QAbstractItemModel *culled() { return child<QListView>("CulledWords")->model(); }
  std::string memoText() { return memo()->toPlainText().toStdString(); }

  // The window becomes active, as when the user comes to it from another window.
  void activateForm() {
    // Processing events after making the form active lets its activation handling run before the
    // test reads the memo.
    form->show();
    QApplication::setActiveWindow(form.get());
    QCoreApplication::processEvents();
  }
  void activateElsewhere() {
    // A separate top-level widget takes the activation, so the next activateForm counts as a new
    // activation of the form.
    elsewhere.show();
    QApplication::setActiveWindow(&elsewhere);
    QCoreApplication::processEvents();
  }

  // Clicks "Delete common words" with the given answer to the question, and waits for the end.
  void cull(bool clearFirst) {
    // The answer is queued before the click because the form asks whether to clear first through
    // the recorded dialogs. The spy exists before the click, so a culling that finishes at once is
    // still counted.
    dialogs.confirmAnswers.push_back(clearFirst);
    QSignalSpy finished(form.get(), &TDocumentForm::CullingFinished);
    button("SubtractMostCommonButton")->click();
    ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
  }

  void check(const std::string &word) {
    const Words words = rows(culled());
    // The first row with that text is taken, so check("") checks the first empty entry when there
    // are several.
    const auto at = std::find(words.begin(), words.end(), word);
    ASSERT_NE(at, words.end()) << word;
    culled()->setData(culled()->index(static_cast<int>(at - words.begin()), 0), Qt::Checked,
                      Qt::CheckStateRole);
  }

  QTemporaryDir programFolder;
  QTemporaryDir settingsFolder;
  // Built from settingsFolder's path, which works only because settingsFolder is declared, and so
  // constructed, before it.
  SettingsStore settings{settingsFolder.path().toStdString()};
  test::FakeDialogs dialogs;
  std::unique_ptr<ProgramState> state;
  PaneOnly pane;
  QWidget mainWindow;
  std::vector<Words> history;
  Words searches;
  // Declared after everything its context refers to (state, dialogs, pane, mainWindow), so it is
  // destroyed before any of them.
  std::unique_ptr<TDocumentForm> form;
  QWidget elsewhere;
  int completions = 0;
};

TEST_F(DocumentFormTest, HasItsControlsCaptionsAndMenus) {
  open();
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Current Document"));
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(child<QLabel>("SourceLabel")->text(), QStringLiteral("Source:"));
  EXPECT_EQ(child<QLabel>("CulledWordsLabel")->text(), QStringLiteral("Culled Words"));
  EXPECT_EQ(child<QLabel>("CommonWordsLabel")->text(), QStringLiteral("Common Words List"));
  EXPECT_EQ(child<QLabel>("BuzzWordsLabel")->text(), QStringLiteral("Buzz Words"));
  EXPECT_FALSE(memo()->isReadOnly());
  EXPECT_EQ(memo()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(memo()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  const std::vector<std::pair<const char *, const char *>> buttons = {
      {"InnerTextButton", "Strip HTML"}, {"SaveMemoButton", "Save"},
      {"SubtractMostCommonButton", "Delete common words"}, {"HotScoreButton", "Hot Score"},
      {"DocFormCloseButton", "Close"}};
  for (const auto &[name, caption] : buttons) EXPECT_EQ(button(name)->text(), QString::fromLatin1(caption));
  const std::vector<std::pair<const char *, Words>> menus = {
      {"CulledWordsPopup", {"Search Selected", "Copy Checked To Buzz Words", "Clear Checks"}},
      {"BuzzWordsPopup", {"Copy Buzz Words to Search List", "Clear Buzz Words"}}};
  for (const auto &[name, items] : menus) {
    Words captions;
    for (const QAction *item : child<QMenu>(name)->actions()) captions.push_back(item->text().toStdString());
    EXPECT_EQ(captions, items) << name;
  }
  // Hot Score leaves the memo as it was and asks nothing.
  memo()->setPlainText(QStringLiteral("kept"));
  button("HotScoreButton")->click();
  EXPECT_EQ(memoText(), "kept");
  EXPECT_TRUE(dialogs.questions.empty());
}

TEST_F(DocumentFormTest, ButtonsKeepTheirDistanceToTheBottomLeftCorner) {
  open();
  form->show();
  const QRect memoBefore = memo()->geometry();
  std::vector<QRect> before;
  const char *names[] = {"InnerTextButton", "SaveMemoButton", "SubtractMostCommonButton",
                         "HotScoreButton", "DocFormCloseButton"};
  for (const char *name : names) {
    before.push_back(button(name)->geometry());
    // All five buttons share one bottom edge, inside the window and below the memo.
    EXPECT_EQ(before.back().bottom(), before.front().bottom()) << name;
    EXPECT_LT(before.back().bottom(), form->height());
    EXPECT_GT(before.back().top(), memoBefore.bottom());
  }
  // Growing the window by 120 by 70 must move every button straight down by 70 and not sideways,
  // while the memo keeps its exact geometry.
  form->resize(form->width() + 120, form->height() + 70);
  QCoreApplication::processEvents();
  for (std::size_t i = 0; i < std::size(names); ++i)
    EXPECT_EQ(button(names[i])->geometry(), before[i].translated(0, 70)) << names[i];
  EXPECT_EQ(memo()->geometry(), memoBefore);
}

// The captions (labels, buttons, radio buttons, group titles) of a shown window that are cut
// short: narrower or lower than their text needs.
std::vector<std::string> ClippedCaptions(const QWidget &window) {
  std::vector<std::string> clipped;
  for (const QWidget *control : window.findChildren<QWidget *>()) {
    // Hidden controls are skipped, so captions of panels not shown do not count.
    if (!control->isVisible()) continue;
    if (!qobject_cast<const QLabel *>(control) && !qobject_cast<const QAbstractButton *>(control) &&
        !qobject_cast<const QGroupBox *>(control))
      continue;
    // Every caption must be at least its minimum size hint; for labels the size hint counts as
    // well, so a label narrower or lower than that counts as cut.
    const QSize needed = control->minimumSizeHint().expandedTo(
        qobject_cast<const QLabel *>(control) ? control->sizeHint() : QSize());
    if (control->width() < needed.width() || control->height() < needed.height())
      clipped.push_back(control->objectName().toStdString());
  }
  return clipped;
}

// A font half as large again, for the life of the test.
class LargerFont {
public:
  LargerFont() : saved_(QApplication::font()) {
    // Example: a 10 point font becomes 15 points; the destructor puts back the saved font, and
    // copying is deleted so that restore happens once.
    QFont larger = saved_;
    larger.setPointSizeF(saved_.pointSizeF() * 1.5);
    QApplication::setFont(larger);
  }
  ~LargerFont() { QApplication::setFont(saved_); }
  LargerFont(const LargerFont &) = delete;
  LargerFont &operator=(const LargerFont &) = delete;

private:
  QFont saved_;
};

TEST_F(DocumentFormTest, NoCaptionIsCutAtALargerFontAndTheUsualOneOpensAtTheUsualSize) {
  open();
  form->show();
  // At the usual font the window opens at exactly 760 by 540.
  EXPECT_EQ(form->size(), QSize(760, 540));
  EXPECT_EQ(ClippedCaptions(*form), std::vector<std::string>{});
  // The first form is destroyed before the font changes, so the second one builds its controls
  // under the larger font.
  form.reset();
  const LargerFont larger;
  open();
  form->show();
  QCoreApplication::processEvents();
  EXPECT_EQ(ClippedCaptions(*form), std::vector<std::string>{});
}

TEST(GetPageDataForm, NoCaptionIsCutAtALargerFontAndTheUsualOneOpensAtTheUsualSize) {
  test::FakeDialogs dialogs;
  {
    TGetPageDataForm form(dialogs, nullptr);
    form.show();
    EXPECT_EQ(form.size(), QSize(542, 118));
    EXPECT_EQ(ClippedCaptions(form), std::vector<std::string>{});
  }
  const LargerFont larger;
  TGetPageDataForm form(dialogs, nullptr);
  form.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(ClippedCaptions(form), std::vector<std::string>{});
}

TEST_F(DocumentFormTest, EachActivationFlipsBetweenThePagesTextAndMarkup) {
  open();
  loadPage("<html><head><title>T</title></head><body><p>Hello <b>brave</b> world</p></body></html>");
  QPushButton *toggle = button("InnerTextButton");

  activateForm();
  ASSERT_TRUE(form->isActiveWindow());
  // The first activation shows the page's text, and the button offers the other view.
  EXPECT_EQ(memoText(), "Hello brave world");
  EXPECT_EQ(toggle->text(), QStringLiteral("Full HTML"));

  activateElsewhere();
  activateForm();
  // The second activation shows the markup inside the root element: the head and inline tags are
  // there, the html tag itself is not.
  EXPECT_NE(memoText().find("<head><title>T</title></head>"), std::string::npos) << memoText();
  EXPECT_NE(memoText().find("<b>brave</b>"), std::string::npos);
  EXPECT_EQ(memoText().find("<html"), std::string::npos);  // inside the root element only
  EXPECT_EQ(toggle->text(), QStringLiteral("Strip HTML"));

  // A new page shows its text; the next toggle shows the text again, the one after the markup.
  loadPage("<html><body><p>Second page</p></body></html>");
  // After a new page, ShowDocumentSource(true) followed by ResetStripMode shows the text, and the
  // next activation still shows the text; only the toggle after that brings the markup.
  form->ShowDocumentSource(true);
  form->ResetStripMode();
  EXPECT_EQ(memoText(), "Second page");
  activateElsewhere();
  activateForm();
  EXPECT_EQ(memoText(), "Second page");
  EXPECT_EQ(toggle->text(), QStringLiteral("Full HTML"));
  toggle->click();
  EXPECT_NE(memoText().find("<p>Second page</p>"), std::string::npos);
  EXPECT_EQ(toggle->text(), QStringLiteral("Strip HTML"));
}

TEST_F(DocumentFormTest, WithoutADocumentTheTextStaysAsItWas) {
  open();
  memo()->setPlainText(QStringLiteral("typed by the user"));
  // With no document loaded the click only changes the caption, and ShowDocumentSource leaves the
  // typed text too.
  button("InnerTextButton")->click();
  EXPECT_EQ(memoText(), "typed by the user");
  EXPECT_EQ(button("InnerTextButton")->text(), QStringLiteral("Full HTML"));
  form->ShowDocumentSource(true);
  EXPECT_EQ(memoText(), "typed by the user");
}

TEST_F(DocumentFormTest, CommonWordsLoadRawAtCreationAndSortedAtEveryReload) {
  // CRLF, CR and LF each end a line; at creation the three words are kept as written, spaces and
  // case included.
  writeBytes(file("CommonWords.txt"), "the\r\n  And \rof\n");
  open();
  QAbstractItemModel *common = child<QListView>("CommonWords")->model();
  EXPECT_EQ(rows(common), (Words{"the", "  And ", "of"}));
  // Culling compares with the words' common form even before the first reload.
  memo()->setPlainText(QStringLiteral("The cat and THE dog"));
  cull(true);
  // Each culling adds one empty entry first; "The", "THE" and "and" are culled even though the
  // list still holds "the" and "  And " as written.
  EXPECT_EQ(rows(culled()), (Words{"", "cat", "dog"}));

  form->ReloadCommonWords();
  // A reload trims, upper-cases and sorts: "the", "  And ", "of" become AND, OF, THE.
  EXPECT_EQ(rows(common), (Words{"AND", "OF", "THE"}));
  // Missing or unreadable: not reported, the list keeps what it had.
  QFile::remove(QString::fromStdString(file("CommonWords.txt")));
  form->ReloadCommonWords();
  // A folder at the file's path makes it unreadable; like the missing file it leaves the list
  // unchanged and reports nothing.
  ASSERT_TRUE(QDir(programFolder.path()).mkdir(QStringLiteral("CommonWords.txt")));
  form->ReloadCommonWords();
  EXPECT_EQ(rows(common), (Words{"AND", "OF", "THE"}));
  EXPECT_TRUE(dialogs.errors.empty());
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(DocumentFormTest, CullingAsksToClearAndAddsEachWordOnce) {
  writeBytes(file("CommonWords.txt"), "the\nand\nzebra\n");
  open();
  form->ReloadCommonWords();
  memo()->setPlainText(QStringLiteral("The cat and THE dog\nZebra mp3 {abc} it's"));
  cull(true);
  EXPECT_EQ(dialogs.questions, Words{"Do you want to CLEAR the culled words list first?"});
  // Example: "mp3" gives "mp" and "it's" gives "it" and "s", while braces stay in "{abc}"; "Zebra"
  // is culled by "zebra" whatever its case, and the rest sort by byte value, so "{abc}" comes
  // last.
  EXPECT_EQ(rows(culled()), (Words{"", "cat", "dog", "it", "mp", "s", "{abc}"}));

  // Again without clearing: one more empty entry, no word twice, check marks kept.
  check("dog");
  memo()->setPlainText(QStringLiteral("Dog s new"));
  cull(false);
  // A second culling without clearing adds another empty entry and only "new"; "Dog" and "s" are
  // already there, and the check on "dog" at row 3 survives.
  EXPECT_EQ(rows(culled()), (Words{"", "", "cat", "dog", "it", "mp", "new", "s", "{abc}"}));
  EXPECT_EQ(culled()->index(3, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);

  cull(true);
  // After clearing, "Dog" is kept in the case the text gives it.
  EXPECT_EQ(rows(culled()), (Words{"", "Dog", "new", "s"}));
}

TEST_F(DocumentFormTest, TheMarkupViewCullsTagAndAttributeNames) {
  open();
  loadPage("<html><head><title>Words</title></head>"
           "<body><p class=\"x\">Alpha</p><a href=\"https://example.test/\">beta</a></body></html>");
  // The first click shows the text, the second goes back to the markup, which is what the caption
  // check confirms.
  button("InnerTextButton")->click();
  button("InnerTextButton")->click();
  ASSERT_EQ(button("InnerTextButton")->text(), QStringLiteral("Strip HTML"));
  cull(true);
  const Words words = rows(culled());
  // In the markup view tag names, attribute names and the link's scheme are culled as words, along
  // with the page's text.
  for (const char *word : {"head", "title", "body", "p", "class", "a", "href", "https", "Alpha"})
    EXPECT_NE(std::find(words.begin(), words.end(), word), words.end()) << word;
}

TEST_F(DocumentFormTest, BuzzWordsComeFromTheCheckedWordsAndGoToTheSearchList) {
  open();
  memo()->setPlainText(QStringLiteral("apple banana cherry"));
  cull(true);
  // The rows are "", apple, banana, cherry; the empty entry is checked too, yet it is never copied
  // to the buzz words.
  check("");
  check("banana");
  // A check box is toggled from the keyboard as by the mouse.
  QListView *view = child<QListView>("CulledWords");
  // Row 3 is "cherry"; Space on the current row checks it.
  view->setCurrentIndex(culled()->index(3, 0));
  QTest::keyClick(view, Qt::Key_Space);
  ASSERT_EQ(culled()->index(3, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Checked);

  QListWidget *buzz = child<QListWidget>("BuzzWordsList");
  action("CopyCheckedToBuzzWords1")->trigger();
  action("CopyCheckedToBuzzWords1")->trigger();
  // Each copy appends the checked words again, so two copies give each word twice.
  EXPECT_EQ(rows(buzz), (Words{"banana", "cherry", "banana", "cherry"}));

  action("ClearChecks1")->trigger();
  for (int row = 0; row < culled()->rowCount(); ++row)
    EXPECT_EQ(culled()->index(row, 0).data(Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
  action("CopyCheckedToBuzzWords1")->trigger();
  // With no checks left, copying adds nothing and the four buzz words stay.
  EXPECT_EQ(buzz->count(), 4);

  action("CopyBuzzWordstoSearchList1")->trigger();
  // All four buzz words go to the search list as one call, duplicates included, and the buzz list
  // is not emptied by it.
  EXPECT_EQ(history, (std::vector<Words>{{"banana", "cherry", "banana", "cherry"}}));
  EXPECT_EQ(buzz->count(), 4);
  action("ClearBuzzWords1")->trigger();
  EXPECT_EQ(buzz->count(), 0);
}

TEST_F(DocumentFormTest, SearchSelectedHidesTheWindowAndSearchesTheWord) {
  open();
  QSignalSpy shown(form.get(), &TDocumentForm::DocShownChanged);
  // Showing the window emits the first DocShownChanged.
  form->DocumentButtonClick();
  memo()->setPlainText(QStringLiteral("apple banana"));
  cull(true);
  action("SearchSelected1")->trigger();  // nothing selected
  EXPECT_TRUE(searches.empty());
  EXPECT_TRUE(form->isVisible());

  // Row 2 is "banana" (the rows are "", apple, banana); searching it hides the window and emits
  // the second DocShownChanged, with false.
  child<QListView>("CulledWords")->setCurrentIndex(culled()->index(2, 0));
  action("SearchSelected1")->trigger();
  EXPECT_EQ(searches, Words{"banana"});
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(form->docShown());
  ASSERT_EQ(shown.count(), 2);
  EXPECT_EQ(shown.at(1).at(0).toBool(), false);

  // The empty entry searches for nothing, which the search refuses on its own.
  child<QListView>("CulledWords")->setCurrentIndex(culled()->index(0, 0));
  action("SearchSelected1")->trigger();
  EXPECT_EQ(searches, (Words{"banana", ""}));
}

TEST_F(DocumentFormTest, CloseButtonAndCloseBoxHideTheWindowDifferently) {
  open();
  QSignalSpy shown(form.get(), &TDocumentForm::DocShownChanged);
  const auto lastShown = [&] { return shown.last().at(0).toBool(); };

  form->DocumentButtonClick();
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(lastShown());
  // The Close button hides the window and emits false; the next click shows it again, for three
  // signals in all.
  button("DocFormCloseButton")->click();
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(lastShown());
  form->DocumentButtonClick();
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(shown.count(), 3);

  // The close box leaves DocShown: the next click only says "Show Doc", the one after shows.
  form->close();
  EXPECT_FALSE(form->isVisible());
  EXPECT_TRUE(form->docShown());
  EXPECT_EQ(shown.count(), 3);
  form->DocumentButtonClick();
  EXPECT_FALSE(form->isVisible());
  EXPECT_FALSE(lastShown());
  form->DocumentButtonClick();
  EXPECT_TRUE(form->isVisible());
  EXPECT_TRUE(lastShown());

  // The "Source" button shows the window and leaves DocShown alone.
  button("DocFormCloseButton")->click();
  const auto changes = shown.count();
  // ShowWindow shows the window without touching docShown and without a signal.
  form->ShowWindow();
  EXPECT_TRUE(form->isVisible());
  EXPECT_FALSE(form->docShown());
  EXPECT_EQ(shown.count(), changes);
}

TEST_F(DocumentFormTest, SaveWritesTheTextUnderTheChosenName) {
  open();
  memo()->setPlainText(QStringLiteral("first line\nsecond caf\u00e9"));
  const std::string target = file("notes.dat");
  dialogs.chooseNext(target);
  button("SaveMemoButton")->click();
  // Each newline is written as CRLF and the text as UTF-8 (é as C3 A9), under exactly the chosen
  // name with no ".txt" added.
  EXPECT_EQ(readBytes(target), "first line\r\nsecond caf\xc3\xa9");
  EXPECT_FALSE(test::exists(target + ".txt"));

  // Cancel writes nothing; the dialog shows the name chosen last.
  memo()->setPlainText(QStringLiteral("changed"));
  // A null choice is a cancel: nothing is written, and that second dialog was offered the previous
  // target as its file name.
  dialogs.chooseNext(std::nullopt);
  button("SaveMemoButton")->click();
  EXPECT_EQ(readBytes(target), "first line\r\nsecond caf\xc3\xa9");
  ASSERT_EQ(dialogs.fileDialogs.size(), 2u);
  EXPECT_EQ(dialogs.fileDialogs[1].shown.fileName, target);

  const std::string nowhere = file("missing-folder/out.txt");
  // A folder that does not exist gives one error, naming the path.
  dialogs.chooseNext(nowhere);
  button("SaveMemoButton")->click();
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_NE(dialogs.errors[0].find(nowhere), std::string::npos) << dialogs.errors[0];
}

// A culling lets the window's events run; what they change must leave everything consistent.
TEST_F(DocumentFormTest, EventsDuringACullingLeaveEverythingConsistent) {
  writeBytes(file("CommonWords.txt"), "w\n");
  open();
  form->ReloadCommonWords();
  std::string text;
  for (int i = 0; i < 300000; ++i) {
    std::string word = "w";
    // The letters are the base-26 digits of i, lowest first: i = 0 gives "w", which is the common
    // word; i = 26 gives "wab" and i = 27 "wbb", so every other word is distinct. Every twelfth
    // word ends a line.
    for (int n = i; n > 0; n /= 26) word.push_back(static_cast<char>('a' + n % 26));
    text += word + (i % 12 == 0 ? "\n" : " ");
  }
  memo()->setPlainText(QString::fromStdString("keep " + text));
  cull(true);
  const Words once = rows(culled());
  check("keep");

  QSignalSpy finished(form.get(), &TDocumentForm::CullingFinished);
  dialogs.confirmAnswers.push_back(false);
  QPushButton *cullButton = button("SubtractMostCommonButton");
  cullButton->click();
  // While a culling runs its button is disabled, so the second click starts nothing; only two
  // clear-first questions in all confirm it.
  EXPECT_FALSE(cullButton->isEnabled());
  // A second culling cannot start meanwhile, the page changes, the checks are cleared and set.
  cullButton->click();
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(1);
  QCoreApplication::processEvents();
  // The page changes in the middle of the culling, and the checks are cleared and set again, all
  // while the culling runs.
  memo()->setPlainText(QStringLiteral("another page entirely"));
  action("ClearChecks1")->trigger();
  check("keep");
  ASSERT_TRUE(waitUntil([&] { return finished.count() == 1; }));
  // The ticker's ticks show that the event loop ran during the culling.
  EXPECT_GT(ticks, 0);
  EXPECT_TRUE(cullButton->isEnabled());
  EXPECT_EQ(dialogs.questions.size(), 2u);

  Words expected = once;
  expected.insert(expected.begin(), "");
  // The result is the first culling's words plus one more empty entry in front: the culling used
  // the text as it was when it began, not the new page.
  EXPECT_EQ(rows(culled()), expected);
  const Words now = rows(culled());
  // Only the "keep" row is checked at the end, as the checks were set while the culling ran.
  for (int row = 0; row < culled()->rowCount(); ++row)
    EXPECT_EQ(culled()->index(row, 0).data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked,
              now[static_cast<std::size_t>(row)] == "keep");
  EXPECT_EQ(memoText(), "another page entirely");
}

// A page of one long line goes into the memo piece by piece, shown in short lines, and culls
// to the words of the page as it came, while the window's events keep running.
TEST_F(DocumentFormTest, AOneLinePageFillsAndCullsWhileEventsRun) {
  open();
  form->show();
  std::string line;
  // Each piece is six bytes ("worda "), so about 333,334 pieces make a single line of two million
  // bytes.
  for (int i = 0; line.size() < 2'000'000; ++i) line += std::string("word") + char('a' + i % 26) + ' ';
  loadPage("<html><body>" + line + "end</body></html>");
  int ticks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
  ticker.start(1);

  form->ShowDocumentSource(true);
  // The memo stays read-only while the text goes in piece by piece, and becomes editable once the
  // whole text is in.
  EXPECT_TRUE(memo()->isReadOnly());  // until the whole text is in
  ASSERT_TRUE(waitUntil([&] { return !memo()->isReadOnly(); }, 120000));
  EXPECT_GT(ticks, 0);
  // The single line is shown as many short blocks; the last block begins with a word, not "end"
  // alone.
  EXPECT_GT(memo()->blockCount(), 200);
  EXPECT_EQ(memo()->document()->lastBlock().text().toStdString().substr(0, 2), "wo");

  ticks = 0;
  cull(true);
  EXPECT_GT(ticks, 0);
  Words expected = {"", "end"};
  for (char c = 'a'; c <= 'z'; ++c) expected.push_back(std::string("word") + c);
  // Culling the memo gives the page's 26 distinct words plus "end", not pieces of them cut where
  // the memo broke its lines.
  EXPECT_EQ(rows(culled()), expected);

  // Saving writes the page's text as it came, not the lines the memo shows.
  const std::string target = file("big.txt");
  dialogs.chooseNext(target);
  button("SaveMemoButton")->click();
  std::string expectedBytes;
  // The expected file is the snapshot's inner text with each LF written as CRLF, which shows the
  // save uses the page's text and not the memo's lines.
  for (const char c : pane.browser.Document()->innerText) {
    if (c == '\n') expectedBytes.push_back('\r');
    expectedBytes.push_back(c);
  }
  EXPECT_EQ(readBytes(target), expectedBytes);
  EXPECT_EQ(expectedBytes.substr(0, 12), "worda wordb ");
}

}  // namespace
}  // namespace trawlix
