#include "platform/archive/DocumentSnapshot.h"
#include "ui/widgets/HtmlListBox.h"
#include "ui/widgets/Indicators.h"
#include "support/QtPrinters.h"
#include "ui/ResultsFixture.h"
#include "ui/widgets/TrackBar.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace trawlix {
namespace {

using test::control;
using test::ResultsWindowTest;
using test::settle;
using test::waitUntil;

std::string caption(const TForm1 &w) { return w.windowTitle().toStdString(); }

TEST_F(ResultsWindowTest, EveryArrowCyclesTheSliderOneChangeAtATime) {
  fill(30);
  TrackBar &slider = *find<TrackBar>("IndexSlider");
  ASSERT_EQ(slider.maximum(), 29);
  QSignalSpy changes(&slider, &QSlider::valueChanged);
  struct Arrow {
    const char *name;
    std::function<void()> forward, back;
  } arrows[] = {
      {"main", [&] { find<QToolButton>("RightArrow")->click(); }, [&] { find<QToolButton>("LeftArrow")->click(); }},
      {"results", [&] { control<QToolButton>(results(), "RightArrow")->click(); }, [&] { control<QToolButton>(results(), "LeftArrow")->click(); }},
  };
  for (const Arrow &arrow : arrows) {
    SCOPED_TRACE(arrow.name);
    slider.setValue(28);
    changes.clear();
    arrow.forward();
    EXPECT_EQ(slider.value(), 29);
    arrow.forward();
    EXPECT_EQ(slider.value(), 0);
    slider.setValue(1);
    arrow.back();
    EXPECT_EQ(slider.value(), 0);
    arrow.back();
    EXPECT_EQ(slider.value(), 29);
    EXPECT_EQ(changes.count(), 5);
  }
  // Stepping alone opens nothing.
  EXPECT_TRUE(mainPane->openedNothing());
}

TEST_F(ResultsWindowTest, AChangeShowsTheResultInBothWindows) {
  fill(30);
  find<QProgressBar>("ProgressBar1")->show();
  const int before = recordViews;
  find<TrackBar>("IndexSlider")->setValue(7);
  EXPECT_EQ(caption(*window), "Title 7 -- Snippet 7");
  EXPECT_EQ(find<QLabel>("ArrayIndexValueLabel")->text(), QStringLiteral("7"));
  EXPECT_EQ(find<QLabel>("GoogleIndexValueLabel")->text(), QStringLiteral("107"));
  EXPECT_TRUE(find<QProgressBar>("ProgressBar1")->isHidden());
  EXPECT_EQ(control<HtmlListBox>(results(), "ArrayListBox")->selectedLine(), 7);
  ASSERT_TRUE(recordShown(before));
  ASSERT_TRUE(waitUntil([&] {
    const DocumentSnapshot *record = control<BrowserControl>(results(), "WebBrowser1")->Document();
    return record != nullptr && record->innerText.find("Title 7") != std::string::npos;
  }));
  const DocumentSnapshot *record = control<BrowserControl>(results(), "WebBrowser1")->Document();
  EXPECT_NE(record->innerText.find("7."), std::string::npos);
  EXPECT_NE(record->innerText.find("Snippet: Snippet 7"), std::string::npos);
  EXPECT_NE(record->innerText.find("Url: " + server.url("/page7")), std::string::npos);
}

TEST_F(ResultsWindowTest, BeforeAnySearchAPositionShowsTheEmptyEntry) {
  find<TrackBar>("IndexSlider")->setValue(5);
  EXPECT_EQ(caption(*window), "unassigned -- ");
  EXPECT_EQ(find<QLabel>("ArrayIndexValueLabel")->text(), QStringLiteral("5"));
  EXPECT_EQ(find<QLabel>("GoogleIndexValueLabel")->text(), QStringLiteral("0"));
  ASSERT_TRUE(waitUntil([&] {
    const DocumentSnapshot *record = control<BrowserControl>(results(), "WebBrowser1")->Document();
    return record != nullptr && record->innerText.find("unassigned") != std::string::npos;
  }));
}

TEST_F(ResultsWindowTest, FocusNarrowsTheRangeUnlessItWouldCollapse) {
  struct Case {
    int stored, expectedMaximum;
  } cases[] = {{0, 1000}, {1, 1000}, {2, 1}, {30, 29}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stored);
    find<TrackBar>("IndexSlider")->setRange(0, 1000);
    state->store.ClearResultsArray();
    for (int i = 0; i < c.stored; ++i) state->store.AppendResult("t", "u", "s", "", i);
    emit find<TrackBar>("IndexSlider")->entered();
    EXPECT_EQ(find<TrackBar>("IndexSlider")->maximum(), c.expectedMaximum);
  }
}

TEST_F(ResultsWindowTest, ImageButtonsStepThenOpenTheResult) {
  fill(30);
  TrackBar &slider = *find<TrackBar>("IndexSlider");
  slider.setValue(29);
  control<QToolButton>(results(), "RightButton")->click();
  EXPECT_EQ(slider.value(), 29);  // no wrap-around here
  EXPECT_TRUE(mainPane->opened(server.url("/page29")));
  control<QToolButton>(results(), "LeftButton")->click();
  EXPECT_EQ(slider.value(), 28);
  EXPECT_TRUE(mainPane->opened(server.url("/page28")));
  slider.setValue(0);
  control<QToolButton>(results(), "LeftButton")->click();
  EXPECT_EQ(slider.value(), 29);
  EXPECT_TRUE(mainPane->opened(server.url("/page29")));
  EXPECT_EQ(caption(*window), "Title 29 -- Snippet 29");
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ResultsWindowTest, AnImageButtonOnAnEntryWithoutAddressSaysSoAndKeepsThePosition) {
  fill(1);  // one result: the slider keeps its range 0 to 1000
  find<TrackBar>("IndexSlider")->setValue(0);
  control<QToolButton>(results(), "LeftButton")->click();
  EXPECT_EQ(find<TrackBar>("IndexSlider")->value(), 1000);
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Can't navigate to: "});
  EXPECT_TRUE(mainPane->openedNothing());
}

TEST_F(ResultsWindowTest, GoOpensTheResultOnViewAndNothingForAnEmptyEntry) {
  fill(3);
  find<TrackBar>("IndexSlider")->setValue(2);
  find<QPushButton>("SliderGOButton")->click();
  EXPECT_TRUE(mainPane->opened(server.url("/page2")));
  mainPane->forget();
  find<TrackBar>("IndexSlider")->setMax(10);
  find<TrackBar>("IndexSlider")->setValue(9);
  find<QPushButton>("SliderGOButton")->click();
  EXPECT_TRUE(mainPane->openedNothing());
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ResultsWindowTest, ClickingAResultLineOpensItAndMovesTheSlider) {
  fill(5);
  emit control<HtmlListBox>(results(), "ArrayListBox")->lineClicked();  // no line selected: nothing
  EXPECT_TRUE(mainPane->openedNothing());
  control<HtmlListBox>(results(), "ArrayListBox")->selectLine(3);
  emit control<HtmlListBox>(results(), "ArrayListBox")->lineClicked();
  EXPECT_TRUE(mainPane->opened(server.url("/page3")));
  EXPECT_EQ(find<TrackBar>("IndexSlider")->value(), 3);
  EXPECT_EQ(caption(*window), "Title 3 -- Snippet 3");

  // The dot opens the selected line too, and takes the preview out of use.
  state->PreviewActive = true;
  preview().show();
  control<HtmlListBox>(results(), "ArrayListBox")->selectLine(1);
  QTest::mouseClick(control<ShapeIndicator>(results(), "RedDot"), Qt::LeftButton);
  EXPECT_TRUE(mainPane->opened(server.url("/page1")));
  EXPECT_FALSE(state->PreviewActive);
  EXPECT_FALSE(preview().isVisible());
}

TEST_F(ResultsWindowTest, TheMouseAndTheKeyboardPickLinesButCodeDoesNot) {
  fill(5);
  results().show();
  HtmlListBox &list = *control<HtmlListBox>(results(), "ArrayListBox");
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(2)).center());
  EXPECT_TRUE(mainPane->opened(server.url("/page2")));
  EXPECT_EQ(find<TrackBar>("IndexSlider")->value(), 2);
  QTest::keyClick(&list, Qt::Key_Down);
  EXPECT_TRUE(mainPane->opened(server.url("/page3")));
  EXPECT_EQ(find<TrackBar>("IndexSlider")->value(), 3);
  mainPane->forget();
  find<TrackBar>("IndexSlider")->setValue(4);  // selects line 4 without opening it
  EXPECT_EQ(list.selectedLine(), 4);
  EXPECT_TRUE(mainPane->openedNothing());
}

TEST_F(ResultsWindowTest, AddPageToMasterListTakesThePlainTitleAndTheAddress) {
  state->store.AppendResult("<b>Bold</b> title", "http://x.test/a", "s", "", 0);
  state->store.AppendResult("Secure", "https://x.test/b", "s", "", 1);
  state->store.AppendResult("No address", "", "s", "", 2);
  listStore();
  control<QAction>(results(), "AddpagetoMasterList1")->trigger();  // nothing selected: nothing added
  EXPECT_TRUE(state->MasterListRows().empty());
  control<HtmlListBox>(results(), "ArrayListBox")->selectLine(0);
  control<QAction>(results(), "AddpagetoMasterList1")->trigger();
  // A secure address is a web address like any other.
  control<HtmlListBox>(results(), "ArrayListBox")->selectLine(1);
  control<QAction>(results(), "AddpagetoMasterList1")->trigger();
  // A line whose address the split cannot find adds a row of empty texts.
  control<HtmlListBox>(results(), "ArrayListBox")->selectLine(2);
  control<QAction>(results(), "AddpagetoMasterList1")->trigger();
  ASSERT_EQ(state->MasterListRows().size(), 3u);
  EXPECT_EQ(state->MasterListRows()[0].title, "Bold title ");
  EXPECT_EQ(state->MasterListRows()[0].url, "http://x.test/a");
  EXPECT_EQ(state->MasterListRows()[0].description, "");
  EXPECT_EQ(state->MasterListRows()[1].title, "Secure ");
  EXPECT_EQ(state->MasterListRows()[1].url, "https://x.test/b");
  EXPECT_EQ(state->MasterListRows()[2].title, "");
  EXPECT_EQ(state->MasterListRows()[2].url, "");
}

TEST_F(ResultsWindowTest, TheRecordViewShowsMarkupButRunsAndFetchesNothing) {
  const std::string hostile =
      "<b>Bold</b><script>document.title='ran'</script>"
      "<img src=\"" + server.url("/img.png") + "\" onerror=\"document.title='img'\">"
      "<iframe src=\"" + server.url("/frame") + "\"></iframe>"
      "<link rel=stylesheet href=\"" + server.url("/style.css") + "\">";
  state->store.AppendResult(hostile, "http://x.test/", "<i onmouseover=\"x()\">snip</i>",
                               " \t ", 0);
  const int before = recordViews;
  results().ShowRecord(0);
  ASSERT_TRUE(recordShown(before));
  settle(300);
  const DocumentSnapshot *record = control<BrowserControl>(results(), "WebBrowser1")->Document();
  ASSERT_NE(record, nullptr);
  EXPECT_NE(record->innerHTML.find("<b>Bold</b>"), std::string::npos);
  EXPECT_NE(record->innerText.find("Title: Bold"), std::string::npos);
  EXPECT_EQ(record->innerText.find("Summary:"), std::string::npos);
  // Tags other than plain emphasis show as text: a result cannot restyle or script the view.
  EXPECT_NE(record->innerText.find("Snippet: <i onmouseover=\"x()\">snip"), std::string::npos);
  EXPECT_NE(record->innerText.find("<script>"), std::string::npos);
  EXPECT_NE(record->title, "ran");
  EXPECT_NE(record->title, "img");
  EXPECT_TRUE(server.requestedPaths().empty());
  // Shown again, it is rendered again.
  results().ShowRecord(0);
  EXPECT_TRUE(recordShown(before + 1));
}

TEST_F(ResultsWindowTest, CollapseToAStripAndExpandToTheCreationSize) {
  results().show();
  control<QPushButton>(results(), "MinMaxButton")->click();
  EXPECT_FALSE(results().ResultsExpanded());
  EXPECT_EQ(results().size(), QSize(386, 59));
  EXPECT_TRUE(control<QWidget>(results(), "MinimalPanel")->isVisible());
  control<QPushButton>(results(), "MinMaxButton")->click();
  EXPECT_EQ(results().size(), QSize(361, 610));
  EXPECT_FALSE(control<QWidget>(results(), "MinimalPanel")->isVisible());
  // The user's own size is forgotten on the way back.
  results().resize(500, 700);
  for (QPushButton *button : {control<QPushButton>(results(), "CollapseButton"), control<QPushButton>(results(), "ExpandButton")}) button->click();
  EXPECT_TRUE(results().ResultsExpanded());
  EXPECT_EQ(results().size(), QSize(361, 610));
}

TEST_F(ResultsWindowTest, TheResultsToggleAndTheShowHideButton) {
  fill(2);
  // A completed load shows the window when its list has lines; the toggle stays off.
  ASSERT_TRUE(mainPane->load(mainPane->page("a.htm", "<a href='http://x.test/'>x</a>")));
  EXPECT_TRUE(results().isVisible());
  EXPECT_FALSE(state->ResultsShown);
  find<QAction>("ResultsMenuItem")->trigger();
  EXPECT_TRUE(state->ResultsShown);
  EXPECT_TRUE(results().isVisible());
  EXPECT_EQ(control<HtmlListBox>(results(), "ArrayListBox")->count(), 2);
  find<QAction>("ResultsMenuItem")->trigger();
  EXPECT_FALSE(state->ResultsShown);
  EXPECT_FALSE(results().isVisible());

  // "Result SHOW/HIDE" leaves the toggle as it was.
  find<QPushButton>("ResultsButton")->click();
  EXPECT_TRUE(results().isVisible());
  find<QPushButton>("ResultsButton")->click();
  EXPECT_FALSE(results().isVisible());
  EXPECT_FALSE(state->ResultsShown);

  // Closing the window, by its button or the list's "Hide", clears the toggle.
  find<QAction>("ResultsMenuItem")->trigger();
  control<QPushButton>(results(), "UrlListCloseButton")->click();
  EXPECT_FALSE(state->ResultsShown);
  EXPECT_FALSE(results().isVisible());
  find<QAction>("ResultsMenuItem")->trigger();
  control<QAction>(results(), "Hide1")->trigger();
  EXPECT_FALSE(state->ResultsShown);
  EXPECT_FALSE(results().isVisible());
}

TEST_F(ResultsWindowTest, AnEmptyResultListKeepsTheWindowDownAfterALoad) {
  ASSERT_TRUE(mainPane->load(mainPane->page("a.htm", "<p>no results yet</p>")));
  EXPECT_FALSE(results().isVisible());
}

TEST_F(ResultsWindowTest, BusyIndicationFollowsThePane) {
  server.setDelay("/slow", std::chrono::milliseconds(400));
  server.setPage("/slow", "<p>slow</p>");
  pane().Navigate(server.url("/slow"));
  ASSERT_TRUE(waitUntil([&] { return !mainPane->navigations.empty(); }));
  EXPECT_EQ(control<ShapeIndicator>(results(), "RedDot")->color(), QColor(Qt::red));
  EXPECT_TRUE(control<BlinkingLamp>(results(), "UpperBusyIndicator")->isActive());
  // The two dots blink in opposite phase.
  for (int step = 0; step < 2; ++step) {
    windowPart<BrowserPane>("BrowserPanel").BlinkTimerTimer();
    EXPECT_NE(control<ShapeIndicator>(results(), "RedDot")->color(), find<ShapeIndicator>("JvShape1")->color());
    EXPECT_EQ(control<BlinkingLamp>(results(), "UpperBusyIndicator")->status(),
              windowPart<BrowserPane>("BrowserPanel").BlinkPhase());
  }
  ASSERT_TRUE(waitUntil([&] { return mainPane->completions == 1; }));
  EXPECT_EQ(control<ShapeIndicator>(results(), "RedDot")->color(), QColor(Qt::white));
  EXPECT_FALSE(control<BlinkingLamp>(results(), "UpperBusyIndicator")->isActive());
}

// The circle opens the hidden list's first line: filled by "Do Search Starting At:" only.
TEST_F(ResultsWindowTest, TheCircleOpensTheFirstResultOfTheHiddenList) {
  test::LoopbackSoapServer service;
  doSearch(service, 10);
  ASSERT_TRUE(waitUntil([&] { return mainPane->completions >= 1; }));
  EXPECT_TRUE(windowPart<SearchPanel>("SearchPanel").ArrayListBox().isEmpty());
  mainPane->forget();
  QTest::mouseClick(find<ShapeIndicator>("JvShape1"), Qt::LeftButton);
  EXPECT_TRUE(mainPane->openedNothing());

  find<QSpinBox>("StartIndexSpinEdit")->setValue(0);
  find<QPushButton>("DoSearchFromButton")->click();
  ASSERT_EQ(windowPart<SearchPanel>("SearchPanel").ArrayListBox().size(), 10);
  state->PreviewActive = true;
  mainPane->forget();
  QTest::mouseClick(find<ShapeIndicator>("JvShape1"), Qt::LeftButton);
  EXPECT_EQ(windowPart<SearchPanel>("SearchPanel").ArrayListBoxSelected(), 0);
  EXPECT_FALSE(state->PreviewActive);
  EXPECT_TRUE(mainPane->opened(server.url("/page0")));
}

TEST_F(ResultsWindowTest, AOneResultSearchKeepsThePreviousRange) {
  test::LoopbackSoapServer service;
  doSearch(service, 30);
  EXPECT_EQ(find<TrackBar>("IndexSlider")->maximum(), 29);
  EXPECT_EQ(control<HtmlListBox>(results(), "ArrayListBox")->count(), 30);

  service.setElementsPerAnswer(1);
  doSearch(service, 10);
  EXPECT_EQ(state->store.ArrayCount(), 1);
  EXPECT_EQ(find<TrackBar>("IndexSlider")->maximum(), 29);
  EXPECT_EQ(control<HtmlListBox>(results(), "ArrayListBox")->count(), 1);
  find<TrackBar>("IndexSlider")->setValue(0);
  control<HtmlListBox>(results(), "ArrayListBox")->selectLine(0);
  find<QToolButton>("RightArrow")->click();
  EXPECT_EQ(find<TrackBar>("IndexSlider")->value(), 1);
  EXPECT_EQ(control<HtmlListBox>(results(), "ArrayListBox")->selectedLine(), -1);
  EXPECT_EQ(caption(*window), "unassigned -- ");
  EXPECT_EQ(find<QLabel>("GoogleIndexValueLabel")->text(), QStringLiteral("0"));
}

// The collapsed window's strip: its image buttons step and open like the full window's, and the
// green arrow brings the full window back.
TEST_F(ResultsWindowTest, TheCollapsedStripStepsOpensAndExpands) {
  fill(30);
  results().show();
  control<QPushButton>(results(), "CollapseButton")->click();
  ASSERT_TRUE(control<QWidget>(results(), "MinimalPanel")->isVisible());
  TrackBar &slider = *find<TrackBar>("IndexSlider");
  slider.setValue(5);
  control<QToolButton>(results(), "UpperRightButton")->click();
  EXPECT_EQ(slider.value(), 6);
  EXPECT_TRUE(mainPane->opened(server.url("/page6")));
  control<QToolButton>(results(), "UpperBackButton")->click();
  EXPECT_EQ(slider.value(), 5);
  EXPECT_TRUE(mainPane->opened(server.url("/page5")));
  control<QToolButton>(results(), "BrowserNormalArrow")->click();
  EXPECT_TRUE(results().ResultsExpanded());
  EXPECT_EQ(results().size(), QSize(361, 610));
  EXPECT_FALSE(control<QWidget>(results(), "MinimalPanel")->isVisible());
}

}  // namespace
}  // namespace trawlix
