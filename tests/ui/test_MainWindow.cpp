#include "peers/LoopbackSoapServer.h"
#include "support/Files.h"
#include "ui/widgets/BlockingCall.h"
#include "platform/net/ServiceHosts.h"
#include "platform/settings/SettingsStore.h"
#include "support/BrowserWait.h"
#include "support/FakeDialogs.h"
#include "support/QtPrinters.h"
#include "ui/history/HistoryWindow.h"
#include "ui/preview/PreviewWindow.h"
#include "ui/suggestions/SuggestionsWindow.h"
#include "ui/widgets/FocusTrail.h"
#include "ui/widgets/WindowPlacement.h"
#include "ui/main/EnterKeyRelay.h"
#include "ui/main/MainWindow.h"
#include "ui/MainWindowFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace trawlix {
namespace {

using namespace test;

using test::control;
using test::FakeDialogs;
using test::LoopbackSoapServer;
using test::MainWindowTest;
using test::items;

// The warning for a missing key, as the user reads it.
constexpr const char *kNoKeyWarning =
    "Google Key not aquired.\rGet Key from Google via Help menu item\r\r"
    "Then use License Key button to enter key";

TEST_F(MainWindowTest, FirstStartAsksForTheKeyAndFileDialogsStartInTheProgramFolder) {
  const QString startFolder = QDir::currentPath();
  dialogs.answerNext(std::string("abc"));
  open();
  ASSERT_EQ(dialogs.inputs.size(), 1u);
  EXPECT_EQ(dialogs.inputs[0].caption, "Google Key");
  EXPECT_TRUE(dialogs.inputs[0].masked);
  EXPECT_EQ(state->accessKey.GoogleKey(), "abc");
  EXPECT_EQ(find<QComboBox>("SearchEdit1")->count(), 0);
  EXPECT_TRUE(state->CommonWords.isEmpty());
  EXPECT_EQ(state->store.ArrayCount(), 0);
  // The program folder is where a file is looked for first; the process's folder stays as it was.
  find<QAction>("OpenMemoMenuItem")->trigger();
  ASSERT_EQ(dialogs.fileDialogs.size(), 1u);
  EXPECT_EQ(dialogs.fileDialogs[0].shown.initialDir, programDir());
  EXPECT_EQ(QDir::currentPath(), startFolder);
}

TEST_F(MainWindowTest, HistoryIsLoadedOnceEachAndSavedWhenTheWindowCloses) {
  storeKey("k");
  writeBytes(file("searches.txt"), "qt\r\napple\r\nqt\nqt\r");
  TForm1 &w = open();
  EXPECT_EQ(items(find<QComboBox>("SearchEdit1")), (QStringList{"apple", "qt"}));
  EXPECT_EQ(find<QComboBox>("SearchEdit1")->currentText(), QString());

  windowPart<SearchPanel>("SearchPanel").addToHistory("  banana ");
  EXPECT_EQ(items(find<QComboBox>("SearchEdit1")), (QStringList{"  banana ", "apple", "qt"}));
  w.close();
  EXPECT_EQ(readBytes(file("searches.txt")), "  banana \r\napple\r\nqt\r\n");
}

TEST_F(MainWindowTest, ExitProgramSavesNothing) {
  storeKey("k");
  writeBytes(file("searches.txt"), "old\r\n");
  open();
  windowPart<SearchPanel>("SearchPanel").addToHistory("new");
  find<QPushButton>("CloseProgButton")->click();
  window.reset();
  // Ending the program marks the event loops of this thread as told to quit; a run of the
  // application's own loop takes that back for the tests that follow.
  QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
  EXPECT_EQ(readBytes(file("searches.txt")), "old\r\n");
}

TEST_F(MainWindowTest, ClearSearchListEmptiesTextAndHistory) {
  storeKey("k");
  writeBytes(file("searches.txt"), "a\r\nb\r\n");
  TForm1 &w = open();
  find<QComboBox>("SearchEdit1")->setEditText(QStringLiteral("typed"));
  find<QAction>("ClearSearchListMenuItem")->trigger();
  EXPECT_EQ(find<QComboBox>("SearchEdit1")->count(), 0);
  EXPECT_EQ(find<QComboBox>("SearchEdit1")->currentText(), QString());
  w.close();
  EXPECT_EQ(readBytes(file("searches.txt")), "");
}

TEST_F(MainWindowTest, HistoryFileErrorsAreShownAndTheProgramGoesOn) {
  storeKey("k");
  // A folder where the history file should be can be neither read nor replaced.
  ASSERT_TRUE(QDir(programFolder.path()).mkdir(QStringLiteral("searches.txt")));
  TForm1 &w = open();
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_NE(dialogs.errors[0].find("searches.txt"), std::string::npos);
  w.close();
  ASSERT_EQ(dialogs.errors.size(), 2u);
  EXPECT_NE(dialogs.errors[1].find("searches.txt"), std::string::npos);
}

TEST_F(MainWindowTest, ActivationLoadsCommonWordsMovesLeftAndTogglesTheHotKey) {
  storeKey("k");
  writeBytes(file("CommonWords.txt"), "the\r\n  And \r\nüber\r\n");
  TForm1 &w = open();
  w.move(200, 50);
  activate();
  ASSERT_TRUE(w.isActiveWindow());
  EXPECT_EQ(state->CommonWords, (QStringList{"AND", "THE", "üBER"}));
  EXPECT_EQ(w.pos().x(), 0);
  EXPECT_TRUE(find<QShortcut>("HotKey")->isEnabled());
  EXPECT_TRUE(dialogs.messages.empty());

  // Changes to the file show at the next activation.
  writeBytes(file("CommonWords.txt"), "zebra\r\n");
  w.FormDeactivate();
  EXPECT_FALSE(find<QShortcut>("HotKey")->isEnabled());
  w.FormActivate();
  EXPECT_EQ(state->CommonWords, QStringList{"ZEBRA"});
}

TEST_F(MainWindowTest, MissingKeyWarnsOnActivationButNotForItsOwnClosing) {
  dialogs.answerNext(std::nullopt);  // Cancel at the start-up prompt
  TForm1 &w = open();
  w.FormActivate();
  ASSERT_EQ(dialogs.messages.size(), 1u);
  EXPECT_EQ(dialogs.messages[0], kNoKeyWarning);
  w.FormActivate();  // the window coming back as the warning closes
  EXPECT_EQ(dialogs.messages.size(), 1u);
  w.FormDeactivate();
  w.FormActivate();  // the user returns later
  EXPECT_EQ(dialogs.messages.size(), 2u);
}

// The key warning greets the user who comes to the program; coming back to the main window from
// the program's own windows and boxes (a box over the URL history, the warning's own box) is no
// arrival, or the warning would follow every box the user closes.
TEST_F(MainWindowTest, TheKeyWarningGreetsArrivalsNotReturnsFromTheProgramsOwnWindows) {
  dialogs.answerNext(std::nullopt);  // no key at the first start
  open();
  const auto warnings = [&] {
    return std::count(dialogs.messages.begin(), dialogs.messages.end(),
                      std::string(kNoKeyWarning));
  };
  activate();  // the first showing
  ASSERT_EQ(warnings(), 1);

  auto *history = window->findChild<TForm4 *>(QStringLiteral("Form4"));
  ASSERT_NE(history, nullptr);
  QTimer::singleShot(0, window.get(), [&] {
    waitUntil([&] { return QApplication::activeModalWidget() == history; }, 5000);
    control<QPushButton>(*history, "AddToMasterButton")->click();  // a box over the history
    control<QPushButton>(*history, "HistoryExitButton")->click();
  });
  find<QPushButton>("HistoryButton")->click();
  // The window manager hands the focus back to the main window.
  window->activateWindow();
  ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }));
  EXPECT_EQ(dialogs.messages.back(), "Added to Master List: ");
  EXPECT_EQ(warnings(), 1);
  // Returning is not arriving, but the activation's other steps still run.
  EXPECT_TRUE(find<QShortcut>("HotKey")->isEnabled());
}

// Where the focus was before a window became active, whichever the window system reports first:
// the activation or the new focus window.
TEST(FocusTrail, AWindowIsEnteredFromOutsideOnlyWhenNoWindowOfOursHadTheFocus) {
  QWindow main;
  QWindow child(&main);  // a native part of the main window
  QWindow box;
  auto gone = std::make_unique<QWindow>();
  const struct {
    const char *name;
    std::vector<QWindow *> before;  // the focus moves reported before the activation
    QWindow *entered;               // the window that becomes active
    bool outside;
  } cases[] = {
      {"the program starting", {}, &main, true},
      {"back from a box of ours", {&main, &box}, &main, false},
      {"back from a box of ours, the move reported first", {&main, &box, &main}, &main, false},
      {"back from another program", {&main, nullptr}, &main, true},
      {"back from another program, the move reported first", {&main, nullptr, &main}, &main,
       true},
      {"back from another program into a part of the window", {&main, nullptr, &child}, &main,
       true},
      {"back from a box already destroyed", {&main, gone.get()}, &main, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    FocusTrail trail;
    trail.focusMovedTo(nullptr);
    trail.focusMovedTo(nullptr);
    for (QWindow *window : c.before) trail.focusMovedTo(window);
    if (!c.before.empty() && c.before.back() == gone.get()) gone.reset();
    EXPECT_EQ(trail.enteredFromOutside(c.entered), c.outside);
  }
}

// Every window comes back where it was at the end of the last run.
TEST_F(MainWindowTest, WindowsComeBackWhereTheyWere) {
  storeKey("k");
  open();
  window->show();
  const QRect screen = window->screen()->availableGeometry();
  auto *suggestions = window->findChild<TForm3 *>(QStringLiteral("Form3"));
  auto *history = window->findChild<TForm4 *>(QStringLiteral("Form4"));
  ASSERT_NE(suggestions, nullptr);
  ASSERT_NE(history, nullptr);
  const QRect suggestionsArea(screen.left() + 30, screen.top() + 40, 500, 300);
  const QRect historyArea(screen.left() + 60, screen.top() + 50, 600, 350);
  const QRect previewArea(screen.left() + 90, screen.top() + 70, 500, 300);
  suggestions->show();
  suggestions->setGeometry(suggestionsArea);
  suggestions->hide();
  history->show();
  history->setGeometry(historyArea);
  history->hide();
  window->PreviewURL("about:blank");
  windowPart<TPreviewForm>("PreviewForm").setGeometry(previewArea);
  window->resize(window->width(), 500);
  const QRect mainArea = window->geometry();
  window->close();

  window.reset();
  open();
  suggestions = window->findChild<TForm3 *>(QStringLiteral("Form3"));
  history = window->findChild<TForm4 *>(QStringLiteral("Form4"));
  // The main window keeps its top and height; its left is the screen's edge at every activation
  // anyway, and a screen narrower than the window makes it fit.
  EXPECT_EQ(window->geometry().top(), mainArea.top());
  EXPECT_EQ(window->height(), mainArea.height());
  EXPECT_EQ(suggestions->geometry(), suggestionsArea);
  EXPECT_EQ(history->geometry(), historyArea);
  EXPECT_EQ(windowPart<TPreviewForm>("PreviewForm").geometry(), previewArea);
  // Shown, each stays where it was put back.
  window->show();
  suggestions->show();
  windowPart<TPreviewForm>("PreviewForm").show();
  EXPECT_EQ(suggestions->geometry(), suggestionsArea);
  EXPECT_EQ(windowPart<TPreviewForm>("PreviewForm").geometry(), previewArea);
}

TEST_F(MainWindowTest, HelpItemsOpenTheirPages) {
  storeKey("k");
  hosts.help = "help.test:8080";
  hosts.accounts = "accounts.test";
  hosts.searchApi = "api.test";
  open();
  find<QAction>("BasicHelpMenuItem")->trigger();
  find<QAction>("AdvancedHelpMenuItem")->trigger();
  find<QAction>("GetKeyMenuItem")->trigger();
  EXPECT_EQ(browsed, (std::vector<std::string>{
                         "http://help.test:8080/pub/trawlix/Trawlix.htm",
                         "https://accounts.test/accounts/NewAccount?continue=http://api.test/"
                         "createkey&followup=http://api.test/createkey"}));
  EXPECT_EQ(dialogs.messages,
            (std::vector<std::string>{
                "Advanced Help will go here",
                "After clicking OK here you will be taken to a page\rat Google where you can get "
                "your Google License key.\rThe key will be emailed to you after which you can "
                "\renter it at program startup or by clicking the\rbutton which says License "
                "Key."}));
}

TEST_F(MainWindowTest, LicenseKeyReplacesTheKeyTheNextSearchSends) {
  storeKey("old-key");
  LoopbackSoapServer server;
  searchAt(server);
  open();
  dialogs.answerNext(std::string("new-key"));
  QTest::mouseClick(find<QPushButton>("KeyButton"), Qt::LeftButton);
  ASSERT_EQ(dialogs.inputs.size(), 1u);
  EXPECT_EQ(dialogs.inputs[0].caption, "Enter Google Key");
  EXPECT_TRUE(dialogs.inputs[0].masked);
  EXPECT_EQ(settings.secret("Google", "TheKey"), std::optional<std::string>("new-key"));

  find<QSpinBox>("NumResultsEdit2")->setValue(10);
  find<QComboBox>("SearchEdit1")->setEditText(QStringLiteral("qt"));
  find<QPushButton>("DoSearchButton2")->click();
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].key, "new-key");
}

TEST_F(MainWindowTest, ASearchServiceThatCannotBeStartedAgainIsSaidAndNothingIsSent) {
  storeKey("k");
  LoopbackSoapServer server;
  searchAt(server);
  int checks = 0;
  std::string problem = "The local search service could not be started again; see searchd.log";
  beforeSearch = [&] {
    ++checks;
    return problem;
  };
  open();
  find<QSpinBox>("NumResultsEdit2")->setValue(10);
  find<QComboBox>("SearchEdit1")->setEditText(QStringLiteral("qt"));
  find<QPushButton>("DoSearchButton2")->click();
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{problem});
  EXPECT_TRUE(server.requests().empty());
  // Once it answers again, searches go out; one check a search.
  problem.clear();
  find<QPushButton>("DoSearchButton2")->click();
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(server.requests().size(), 1u);
}

// The program's own service, started again by the check before a search, may answer on another
// port: the check moves the program's hosts there, and the search goes to the new place. What
// else reads the hosts reads them as they are then.
TEST_F(MainWindowTest, ASearchGoesWhereTheCheckBeforeItMovedTheHosts) {
  storeKey("k");
  LoopbackSoapServer before;
  LoopbackSoapServer after;
  searchAt(before);
  beforeSearch = [&] {
    state->hosts.searchApi = "127.0.0.1:" + std::to_string(after.port());
    state->hosts.help = "moved.test";
    return std::string();
  };
  open();
  find<QSpinBox>("NumResultsEdit2")->setValue(10);
  find<QComboBox>("SearchEdit1")->setEditText(QStringLiteral("qt"));
  find<QPushButton>("DoSearchButton2")->click();
  EXPECT_TRUE(before.requests().empty());
  EXPECT_EQ(after.requests().size(), 1u);
  find<QAction>("BasicHelpMenuItem")->trigger();
  EXPECT_EQ(browsed, std::vector<std::string>{"http://moved.test/pub/trawlix/Trawlix.htm"});
}

TEST_F(MainWindowTest, EnterInAControlIsFollowedByOneCtrlM) {
  storeKey("k");
  open();
  activate();
  find<QComboBox>("SearchEdit1")->setFocus();
  QCoreApplication::processEvents();
  QWidget *focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);

  struct Counter : QObject {
    int ctrlM = 0;
    int relayed = 0;
    bool eventFilter(QObject *, QEvent *e) override {
      if (e->type() == QEvent::KeyPress) {
        const auto *k = static_cast<QKeyEvent *>(e);
        if (EnterKeyRelay::isRelayed(*k)) ++relayed;
        if (k->key() == Qt::Key_M && k->modifiers() == Qt::ControlModifier) ++ctrlM;
      }
      return false;
    }
  } counter;
  focus->installEventFilter(&counter);

  QTest::keyClick(focus, Qt::Key_Return);
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.ctrlM, 1);
  EXPECT_EQ(counter.relayed, 2);  // Control and M pressed once each

  QTest::keyClick(focus, Qt::Key_A);
  QCoreApplication::processEvents();
  EXPECT_EQ(counter.ctrlM, 1);
  focus->removeEventFilter(&counter);
}

TEST_F(MainWindowTest, ASearchFillsTheStoreWhileTheWindowKeepsRunning) {
  storeKey("the-key");
  LoopbackSoapServer server;
  server.setSlowDelay(std::chrono::milliseconds(150));
  server.setFailureAt(0, LoopbackSoapServer::Failure::Slow);
  searchAt(server);
  open();
  find<QComboBox>("SearchEdit1")->setEditText(QStringLiteral("qt"));

  // Timers keep firing while the search waits; a second search cannot start inside it: a "Do
  // Search" clicked while the progress bar shows the first sends nothing.
  int ticks = 0;
  bool clickedSecond = false;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
    ++ticks;
    if (!find<QProgressBar>("ProgressBar1")->isHidden() && !clickedSecond) {
      clickedSecond = true;
      QTest::mouseClick(find<QPushButton>("DoSearchButton2"), Qt::LeftButton);
    }
  });
  timer.start(10);
  QTest::mouseClick(find<QPushButton>("DoSearchButton2"), Qt::LeftButton);
  timer.stop();

  EXPECT_GT(ticks, 3);
  EXPECT_TRUE(clickedSecond);
  EXPECT_EQ(server.requests().size(), 3u);
  EXPECT_EQ(server.requests()[0].key, "the-key");
  EXPECT_EQ(state->store.ArrayCount(), 30);
  EXPECT_EQ(items(find<QComboBox>("SearchEdit1")), QStringList{"qt"});
  EXPECT_EQ(find<QComboBox>("SearchEdit1")->currentText(), QStringLiteral("qt"));
  // The search ends showing its first result, as a move of the slider to 0 would.
  EXPECT_EQ(find<QLabel>("ArrayIndexValueLabel")->text(), QStringLiteral("0"));
  EXPECT_TRUE(find<QProgressBar>("ProgressBar1")->isHidden());
  EXPECT_EQ(find<TrackBar>("IndexSlider")->maximum(), 29);
}

TEST_F(MainWindowTest, SearchFromStartIndexFillsTheHiddenList) {
  storeKey("k");
  LoopbackSoapServer server;
  searchAt(server);
  open();
  find<QSpinBox>("NumResultsEdit2")->setValue(10);
  find<QSpinBox>("StartIndexSpinEdit")->setValue(40);
  find<QPushButton>("DoSearchFromButton")->click();
  ASSERT_EQ(windowPart<SearchPanel>("SearchPanel").ArrayListBox().size(), 10);
  EXPECT_EQ(windowPart<SearchPanel>("SearchPanel").ArrayListBox()[0],
            QStringLiteral("Title 40 : http://example.test/page40"));
  EXPECT_EQ(find<QLabel>("GoogleIndexValueLabel")->text(), QStringLiteral("0"));
  EXPECT_EQ(find<QComboBox>("SearchEdit1")->count(), 0);

  // One stored result: the slider refuses a range of a single position and keeps its own.
  server.setElementsPerAnswer(1);
  find<QPushButton>("DoSearchFromButton")->click();
  EXPECT_EQ(find<TrackBar>("IndexSlider")->maximum(), 9);
}

}  // namespace
}  // namespace trawlix
