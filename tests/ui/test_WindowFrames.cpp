// What each window looks like when the program has just started: one table per window of its
// controls' captions and ranges, and the states it starts in.
#include "support/QtPrinters.h"
#include "ui/ResultsFixture.h"

#include "ui/document/DocumentForm.h"
#include "ui/suggestions/SuggestionsWindow.h"

#include <QMenuBar>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace trawlix {
namespace {

using test::control;
using test::ResultsWindowTest;

// A button by name: its caption and whether it is kept hidden.
struct Button {
  const char *name;
  const char *caption;
  // Defaults to shown, so only the buttons kept hidden list a third value.
  bool hidden = false;
};

// A spin box or slider by name: its range, step and starting value.
struct Range {
  const char *name;
  // Compared in this order as one tuple, so a mismatch prints all four values together.
  int minimum, maximum, step, value;
};

// Looks up each named button in the window and checks its caption and whether it is hidden, each
// check under a trace naming the button.
void expectButtons(const QWidget &window, std::initializer_list<Button> buttons) {
  for (const Button &b : buttons) {
    SCOPED_TRACE(b.name);
    const auto *button = control<QAbstractButton>(window, b.name);
    // A missing control ends this call, so the remaining entries of the list go unchecked.
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QString::fromUtf8(b.caption));
    EXPECT_EQ(button->isHidden(), b.hidden);
  }
}

// Control must offer minimum, maximum, singleStep and value, as both QSpinBox and TrackBar do.
template <class Control> void expectRanges(const QWidget &window, std::initializer_list<Range> ranges) {
  for (const Range &r : ranges) {
    SCOPED_TRACE(r.name);
    const auto *c = control<Control>(window, r.name);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::make_tuple(c->minimum(), c->maximum(), c->singleStep(), c->value()),
              std::make_tuple(r.minimum, r.maximum, r.step, r.value));
  }
}

TEST_F(ResultsWindowTest, TheMainWindowAtStart) {
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Corvel's Trawlix 3"));
  EXPECT_EQ(window->size(), QSize(1013, 727));
  // Entries marked true are buttons that exist but are kept hidden at start.
  expectButtons(*window, {{"DoSearchButton2", "Do Search"},
                          {"DoSearchButton", "Do Search", true},
                          {"ClearAllButton", "Clear Results", true},
                          {"DoSearchFromButton", "Do Search Starting At:"},
                          {"SliderGOButton", "Go"},
                          {"KeyButton", "License Key"},
                          {"GoButton", "Go"},
                          {"GoToPageButton", "Go to Any Page"},
                          {"PopupsButton", "Allow New Window"},
                          {"HomeButton", "Home"},
                          {"StopButton", "Stop"},
                          {"RefreshButton", "Refresh"},
                          {"NewWindowButton", "Open in IE"},
                          {"DocumentButton", "Document"},
                          {"ResultsButton", "Result SHOW/HIDE"},
                          {"CloseProgButton", "EXIT PROGRAM"},
                          {"SaveHTMLButton", "Save raw HTML", true},
                          {"SaveMHTButton", "Save MHT format", true},
                          {"BrowserOpenButton", "Open File", true}});
  // Both spin boxes step by 10 and start at 30; they differ only in range, 10 to 500 results
  // against a start index of 0 to 10000.
  expectRanges<QSpinBox>(*window, {{"NumResultsEdit2", 10, 500, 10, 30},
                                   {"StartIndexSpinEdit", 0, 10000, 10, 30}});
  expectRanges<TrackBar>(*window, {{"IndexSlider", 0, 1000, 1, 0}});
  EXPECT_EQ(find<QPushButton>("PopupsButton")->toolTip(),
            QStringLiteral("Click to allow opening a link in a new window"));
  // BlinkTimer is set to 125 ms at start but is not running, as checked further on.
  EXPECT_EQ(find<QTimer>("BlinkTimer")->interval(), 125);

  QStringList menus;
  QStringList entries;
  // Menu titles and all their entries are gathered into one flat list in menu order, so the
  // expected entries run File, HTML, Window, Help with no breaks between menus.
  for (QAction *menu : window->menuBar()->actions()) {
    menus << menu->text();
    for (QAction *item : menu->menu()->actions()) entries << item->text();
  }
  EXPECT_EQ(menus, (QStringList{"File", "HTML", "Window", "Help"}));
  // The empty entry is a separator action, which has no text.
  EXPECT_EQ(entries,
            (QStringList{"Open Page from Disk", "Open Memo", "Save Memo Plain Text",
                         "Save Memo Rich Text", "", "Search Sources...", "Add Page to Master List",
                         "Make Web Page of Master List", "Copy Master List HTML to Clipboard",
                         "Save Current Page as MHT File", "Save Raw HTML",
                         "Email Current Page as MHT Attachment", "Export Master List",
                         "Import Bookmarks or RIS into Master List...", "Results", "Memo",
                         "Links on Current Page", "Document", "Master List of URLs",
                         "Google Search Suggestions", "Images", "URL History", "Basics",
                         "Advanced", "Get Google Licence Key"}));
  EXPECT_TRUE(find<QAction>("DocumentMenuItem")->isEnabled());
  // The column headings are the first row of the grid's model, read as data rather than as header
  // labels.
  const QAbstractItemModel *grid = find<QAbstractItemView>("MasterListGrid")->model();
  EXPECT_EQ((QStringList{grid->index(0, 0).data().toString(), grid->index(0, 1).data().toString(),
                         grid->index(0, 2).data().toString()}),
            (QStringList{"LINK TITLE", "LINK URL", "DESCRIPTION"}));

  // Nothing loaded, nothing busy, pop-ups blocked.
  EXPECT_EQ(find<QComboBox>("urlbox")->currentText(), QString());
  EXPECT_EQ(find<QComboBox>("urlbox")->count(), 0);
  EXPECT_EQ(pane().LocationURL(), "");
  EXPECT_FALSE(find<QTimer>("BlinkTimer")->isActive());
  EXPECT_TRUE(find<QProgressBar>("ProgressBar1")->isHidden());
  EXPECT_TRUE(find<BrowserControl>("WebBrowser2")->isHidden());
  EXPECT_TRUE(state->PopupsBlocked);
  EXPECT_FALSE(state->ResultsShown);
  EXPECT_TRUE(state->NoLinksOnPage);
}

TEST_F(ResultsWindowTest, TheResultsWindowAtStart) {
  EXPECT_EQ(results().windowTitle(), QStringLiteral("Google's results"));
  EXPECT_EQ(results().size(), QSize(361, 610));
  expectButtons(results(), {{"MinMaxButton", "^"},
                            {"CollapseButton", "Collapse"},
                            {"GoLinkButton", "GO Lnk"},
                            {"PreviewLinkButton", "See Links"},
                            {"UrlListCloseButton", "Close"},
                            {"ExpandButton", "Expand"}});
  // Unlike the main window's IndexSlider, which starts at 0, this one starts at 1.
  expectRanges<TrackBar>(results(), {{"Trackbar2", 0, 1000, 1, 1}});
  // Built with the main window but not shown until asked for.
  EXPECT_FALSE(results().isVisible());
  // At start the results window is set expanded, with its links panel off.
  EXPECT_TRUE(results().ResultsExpanded());
  EXPECT_FALSE(results().linksPanelShown());
}

TEST_F(ResultsWindowTest, ThePreviewWindowAtStart) {
  EXPECT_EQ(preview().windowTitle(), QStringLiteral("Preview"));
  EXPECT_EQ(preview().size(), QSize(638, 393));
  expectButtons(preview(), {{"PreviewAddToMasterButton", "Add to master list"},
                            {"StopButton", "Stop"},
                            {"RefreshButton", "Refresh"},
                            {"CloseButton", "Close"}});
  EXPECT_FALSE(preview().isVisible());
}

// The tool windows stand above the main window as its transients, the way the window manager
// keeps a tool window over its owner; none stays on top of everything, where it would hide the
// program's own boxes and modal windows.
TEST_F(ResultsWindowTest, ToolWindowsStandAboveTheMainWindowOnly) {
  // The main window is shown and exposed first, so it has the window handle that each tool's
  // transient parent is compared with.
  window->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  // Form3 is looked up by object name and may come back null, which the assertion in the loop
  // reports; the others come from fixture accessors.
  QWidget *tools[] = {&results(), &preview(), window->findChild<TForm3 *>(QStringLiteral("Form3")),
                      &windowPart<TDocumentForm>("TDocumentForm")};
  for (QWidget *tool : tools) {
    ASSERT_NE(tool, nullptr);
    SCOPED_TRACE(tool->objectName().toStdString());
    // Each tool is shown and exposed in turn so it has its own native window to inspect, then
    // hidden before the next one.
    tool->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tool));
    EXPECT_EQ(tool->windowType(), Qt::Tool);
    EXPECT_FALSE(tool->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(tool->windowHandle()->transientParent(), window->windowHandle());
    tool->hide();
  }
}

// Escape closes a tool window as the close box does, as it closes the program's dialogs.
TEST_F(ResultsWindowTest, EscapeClosesTheToolWindows) {
  window->show();
  auto *suggestions = window->findChild<TForm3 *>(QStringLiteral("Form3"));
  ASSERT_NE(suggestions, nullptr);
  const struct {
    QWidget *tool;
    std::function<void()> open;  // as the program opens it
  } tools[] = {
      {suggestions, [&] { suggestions->show(); }},
      {&results(), [&] { find<QAction>("ResultsMenuItem")->trigger(); }},
      {&preview(), [&] { window->PreviewURL(server.url("/page0")); }},
      {&windowPart<TDocumentForm>("TDocumentForm"),
       [&] { find<QAction>("DocumentMenuItem")->trigger(); }},
  };
  // The tools are visited in order with the window state carried over; each is closed by Escape
  // before the next one opens.
  for (const auto &[tool, open] : tools) {
    SCOPED_TRACE(tool->objectName().toStdString());
    // Each tool is opened the way the program opens it: from a menu action, by a preview call, or
    // by a plain show for the suggestions window.
    open();
    ASSERT_TRUE(tool->isVisible());
    // The tool is activated and the test waits until it is the active window, so the Escape key
    // goes to it rather than to the main window.
    tool->activateWindow();
    QApplication::setActiveWindow(tool);
    ASSERT_TRUE(QTest::qWaitForWindowActive(tool));
    // Keys go to the focused child when there is one, and otherwise to the tool itself.
    QTest::keyClick(tool->focusWidget() ? tool->focusWidget() : tool, Qt::Key_Escape);
    EXPECT_FALSE(tool->isVisible());
  }
  // Closed, not merely hidden: the results are no longer shown, the preview no longer in use.
  EXPECT_FALSE(state->ResultsShown);
  EXPECT_FALSE(state->PreviewActive);
}

}  // namespace
}  // namespace trawlix
