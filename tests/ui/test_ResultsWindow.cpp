#include "platform/DocumentSnapshot.h"
#include "ui/HtmlListBox.h"
#include "ui/Indicators.h"
#include "support/QtPrinters.h"
#include "ui/ResultsFixture.h"
#include "ui/TrackBar.h"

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

using test::ResultsWindowTest;
using test::settle;
using test::waitUntil;

std::string caption(const TForm1 &w) { return w.windowTitle().toStdString(); }

TEST_F(ResultsWindowTest, CreatedHiddenWithTheirCaptionsAndSizes) {
  EXPECT_EQ(results().windowTitle(), QStringLiteral("Google's results"));
  EXPECT_EQ(results().size(), QSize(361, 610));
  EXPECT_EQ(results().SavedResultsSize, QSize(361, 610));
  EXPECT_TRUE(results().ResultsExpanded);
  EXPECT_FALSE(results().isVisible());
  EXPECT_FALSE(results().linksPanelShown());
  EXPECT_EQ(results().Trackbar2->value(), 1);
  EXPECT_EQ(results().Trackbar2->maximum(), 1000);
  EXPECT_EQ(preview().windowTitle(), QStringLiteral("Preview"));
  EXPECT_EQ(preview().size(), QSize(638, 393));
  EXPECT_FALSE(preview().isVisible());
  EXPECT_EQ(window->PreviewBrowser, preview().PreviewBrowser);
  EXPECT_FALSE(window->ResultsShown);
  EXPECT_TRUE(window->NoLinksOnPage);
  EXPECT_EQ(window->IndexSlider->maximum(), 1000);
}

TEST_F(ResultsWindowTest, EveryArrowCyclesTheSliderOneChangeAtATime) {
  fill(30);
  TrackBar &slider = *window->IndexSlider;
  ASSERT_EQ(slider.maximum(), 29);
  QSignalSpy changes(&slider, &QSlider::valueChanged);
  struct Arrow {
    const char *name;
    std::function<void()> forward, back;
  } arrows[] = {
      {"main", [&] { window->RightArrowClick(); }, [&] { window->LeftArrowClick(); }},
      {"results", [&] { results().RightArrowClick(); }, [&] { results().LeftArrowClick(); }},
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
  EXPECT_TRUE(openedNothing());
}

TEST_F(ResultsWindowTest, AChangeShowsTheResultInBothWindows) {
  fill(30);
  window->ProgressBar1->show();
  const int before = recordViews;
  window->IndexSlider->setValue(7);
  EXPECT_EQ(caption(*window), "Title 7 -- Snippet 7");
  EXPECT_EQ(window->ArrayIndexValueLabel->text(), QStringLiteral("7"));
  EXPECT_EQ(window->GoogleIndexValueLabel->text(), QStringLiteral("107"));
  EXPECT_TRUE(window->ProgressBar1->isHidden());
  EXPECT_EQ(results().ArrayListBox->selectedLine(), 7);
  ASSERT_TRUE(recordShown(before));
  ASSERT_TRUE(waitUntil([&] {
    const DocumentSnapshot *record = results().WebBrowser1->Document();
    return record != nullptr && record->innerText.find("Title 7") != std::string::npos;
  }));
  const DocumentSnapshot *record = results().WebBrowser1->Document();
  EXPECT_NE(record->innerText.find("7."), std::string::npos);
  EXPECT_NE(record->innerText.find("Snippet: Snippet 7"), std::string::npos);
  EXPECT_NE(record->innerText.find("Url: " + server.url("/page7")), std::string::npos);
}

TEST_F(ResultsWindowTest, BeforeAnySearchAPositionShowsTheEmptyEntry) {
  window->IndexSlider->setValue(5);
  EXPECT_EQ(caption(*window), "unassigned -- ");
  EXPECT_EQ(window->ArrayIndexValueLabel->text(), QStringLiteral("5"));
  EXPECT_EQ(window->GoogleIndexValueLabel->text(), QStringLiteral("0"));
  ASSERT_TRUE(waitUntil([&] {
    const DocumentSnapshot *record = results().WebBrowser1->Document();
    return record != nullptr && record->innerText.find("unassigned") != std::string::npos;
  }));
}

TEST_F(ResultsWindowTest, FocusNarrowsTheRangeUnlessItWouldCollapse) {
  struct Case {
    int stored, expectedMaximum;
  } cases[] = {{0, 1000}, {1, 1000}, {2, 1}, {30, 29}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stored);
    window->IndexSlider->setRange(0, 1000);
    window->store().ClearResultsArray();
    for (int i = 0; i < c.stored; ++i) window->store().AppendResult("t", "u", "s", "", i);
    window->IndexSliderEnter();
    EXPECT_EQ(window->IndexSlider->maximum(), c.expectedMaximum);
  }
}

TEST_F(ResultsWindowTest, ImageButtonsStepThenOpenTheResult) {
  fill(30);
  TrackBar &slider = *window->IndexSlider;
  slider.setValue(29);
  results().RightButtonClick();
  EXPECT_EQ(slider.value(), 29);  // no wrap-around here
  EXPECT_TRUE(opened(server.url("/page29")));
  results().LeftButtonClick();
  EXPECT_EQ(slider.value(), 28);
  EXPECT_TRUE(opened(server.url("/page28")));
  slider.setValue(0);
  results().LeftButtonClick();
  EXPECT_EQ(slider.value(), 29);
  EXPECT_TRUE(opened(server.url("/page29")));
  EXPECT_EQ(caption(*window), "Title 29 -- Snippet 29");
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ResultsWindowTest, AnImageButtonOnAnEntryWithoutAddressSaysSoAndKeepsThePosition) {
  fill(1);  // one result: the slider keeps its range 0 to 1000
  window->IndexSlider->setValue(0);
  results().LeftButtonClick();
  EXPECT_EQ(window->IndexSlider->value(), 1000);
  EXPECT_EQ(dialogs.messages, std::vector<std::string>{"Can't navigate to: "});
  EXPECT_TRUE(openedNothing());
}

TEST_F(ResultsWindowTest, GoOpensTheResultOnViewAndNothingForAnEmptyEntry) {
  fill(3);
  window->IndexSlider->setValue(2);
  window->SliderGOButtonClick();
  EXPECT_TRUE(opened(server.url("/page2")));
  navigations.clear();
  window->IndexSlider->setMax(10);
  window->IndexSlider->setValue(9);
  window->SliderGOButtonClick();
  EXPECT_TRUE(openedNothing());
  EXPECT_TRUE(dialogs.messages.empty());
}

TEST_F(ResultsWindowTest, ClickingAResultLineOpensItAndMovesTheSlider) {
  fill(5);
  results().ArrayListBoxClick();  // no line selected: nothing
  EXPECT_TRUE(openedNothing());
  results().ArrayListBox->selectLine(3);
  results().ArrayListBoxClick();
  EXPECT_TRUE(opened(server.url("/page3")));
  EXPECT_EQ(window->IndexSlider->value(), 3);
  EXPECT_EQ(caption(*window), "Title 3 -- Snippet 3");

  // The dot opens the selected line too, and takes the preview out of use.
  window->PreviewActive = true;
  preview().show();
  results().ArrayListBox->selectLine(1);
  results().RedDotClick();
  EXPECT_TRUE(opened(server.url("/page1")));
  EXPECT_FALSE(window->PreviewActive);
  EXPECT_FALSE(preview().isVisible());
}

TEST_F(ResultsWindowTest, TheMouseAndTheKeyboardPickLinesButCodeDoesNot) {
  fill(5);
  results().show();
  HtmlListBox &list = *results().ArrayListBox;
  QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(2)).center());
  EXPECT_TRUE(opened(server.url("/page2")));
  EXPECT_EQ(window->IndexSlider->value(), 2);
  QTest::keyClick(&list, Qt::Key_Down);
  EXPECT_TRUE(opened(server.url("/page3")));
  EXPECT_EQ(window->IndexSlider->value(), 3);
  navigations.clear();
  window->IndexSlider->setValue(4);  // selects line 4 without opening it
  EXPECT_EQ(list.selectedLine(), 4);
  EXPECT_TRUE(openedNothing());
}

TEST_F(ResultsWindowTest, AddPageToMasterListTakesThePlainTitleAndTheAddress) {
  window->store().AppendResult("<b>Bold</b> title", "http://x.test/a", "s", "", 0);
  window->store().AppendResult("Secure", "https://x.test/b", "s", "", 1);
  window->updateArrayListForm();
  results().AddpagetoMasterList1Click();  // nothing selected: nothing added
  EXPECT_TRUE(window->MasterListRows().empty());
  results().ArrayListBox->selectLine(0);
  results().AddpagetoMasterList1Click();
  // A line whose address the split cannot find adds a row of empty texts.
  results().ArrayListBox->selectLine(1);
  results().AddpagetoMasterList1Click();
  ASSERT_EQ(window->MasterListRows().size(), 2u);
  EXPECT_EQ(window->MasterListRows()[0].title, "Bold title ");
  EXPECT_EQ(window->MasterListRows()[0].url, "http://x.test/a");
  EXPECT_EQ(window->MasterListRows()[0].description, "");
  EXPECT_EQ(window->MasterListRows()[1].title, "");
  EXPECT_EQ(window->MasterListRows()[1].url, "");
}

TEST_F(ResultsWindowTest, TheRecordViewShowsMarkupButRunsAndFetchesNothing) {
  const std::string hostile =
      "<b>Bold</b><script>document.title='ran'</script>"
      "<img src=\"" + server.url("/img.png") + "\" onerror=\"document.title='img'\">"
      "<iframe src=\"" + server.url("/frame") + "\"></iframe>"
      "<link rel=stylesheet href=\"" + server.url("/style.css") + "\">";
  window->store().AppendResult(hostile, "http://x.test/", "<i onmouseover=\"x()\">snip</i>",
                               " \t ", 0);
  const int before = recordViews;
  results().ShowRecord(0);
  ASSERT_TRUE(recordShown(before));
  settle(300);
  const DocumentSnapshot *record = results().WebBrowser1->Document();
  ASSERT_NE(record, nullptr);
  EXPECT_NE(record->innerHTML.find("<b>Bold</b>"), std::string::npos);
  EXPECT_NE(record->innerText.find("Title: Bold"), std::string::npos);
  EXPECT_EQ(record->innerText.find("Summary:"), std::string::npos);
  EXPECT_NE(record->innerText.find("Snippet: snip"), std::string::npos);
  EXPECT_NE(record->title, "ran");
  EXPECT_NE(record->title, "img");
  EXPECT_TRUE(server.requestedPaths().empty());
  // Shown again, it is rendered again.
  results().ShowRecord(0);
  EXPECT_TRUE(recordShown(before + 1));
}

TEST_F(ResultsWindowTest, CollapseToAStripAndExpandToTheCreationSize) {
  results().show();
  results().MinMaxButtonClick();
  EXPECT_FALSE(results().ResultsExpanded);
  EXPECT_EQ(results().size(), QSize(386, 59));
  EXPECT_TRUE(results().MinimalPanel->isVisible());
  results().MinMaxButtonClick();
  EXPECT_EQ(results().size(), QSize(361, 610));
  EXPECT_FALSE(results().MinimalPanel->isVisible());
  // The user's own size is forgotten on the way back.
  results().resize(500, 700);
  for (QPushButton *button : {results().CollapseButton, results().ExpandButton}) button->click();
  EXPECT_TRUE(results().ResultsExpanded);
  EXPECT_EQ(results().size(), QSize(361, 610));
}

TEST_F(ResultsWindowTest, TheResultsToggleAndTheShowHideButton) {
  fill(2);
  // A completed load shows the window when its list has lines; the toggle stays off.
  ASSERT_TRUE(load(page("a.htm", "<a href='http://x.test/'>x</a>")));
  EXPECT_TRUE(results().isVisible());
  EXPECT_FALSE(window->ResultsShown);
  window->ResultsMenuItemClick();
  EXPECT_TRUE(window->ResultsShown);
  EXPECT_TRUE(results().isVisible());
  EXPECT_EQ(results().ArrayListBox->count(), 2);
  window->ResultsMenuItemClick();
  EXPECT_FALSE(window->ResultsShown);
  EXPECT_FALSE(results().isVisible());

  // "Result SHOW/HIDE" leaves the toggle as it was.
  window->ResultsButton->click();
  EXPECT_TRUE(results().isVisible());
  window->ResultsButton->click();
  EXPECT_FALSE(results().isVisible());
  EXPECT_FALSE(window->ResultsShown);

  // Closing the window, by its button or the list's "Hide", clears the toggle.
  window->ShowArrayListButtonClick();
  results().UrlListCloseButton->click();
  EXPECT_FALSE(window->ResultsShown);
  EXPECT_FALSE(results().isVisible());
  window->ShowArrayListButtonClick();
  results().Hide1Click();
  EXPECT_FALSE(window->ResultsShown);
  EXPECT_FALSE(results().isVisible());
}

TEST_F(ResultsWindowTest, AnEmptyResultListKeepsTheWindowDownAfterALoad) {
  ASSERT_TRUE(load(page("a.htm", "<p>no results yet</p>")));
  EXPECT_FALSE(results().isVisible());
}

TEST_F(ResultsWindowTest, BusyIndicationFollowsThePane) {
  server.setDelay("/slow", std::chrono::milliseconds(400));
  server.setPage("/slow", "<p>slow</p>");
  window->Webbrowser1->Navigate(server.url("/slow"));
  ASSERT_TRUE(waitUntil([&] { return !navigations.empty(); }));
  EXPECT_EQ(results().RedDot->color(), QColor(Qt::red));
  EXPECT_TRUE(results().UpperBusyIndicator->isActive());
  // The two dots blink in opposite phase.
  for (int step = 0; step < 2; ++step) {
    window->BlinkTimerTimer();
    EXPECT_NE(results().RedDot->color(), window->JvShape1->color());
    EXPECT_EQ(results().UpperBusyIndicator->status(), window->BlinkPhase);
  }
  ASSERT_TRUE(waitUntil([&] { return completions == 1; }));
  EXPECT_EQ(results().RedDot->color(), QColor(Qt::white));
  EXPECT_FALSE(results().UpperBusyIndicator->isActive());
}

// The circle opens the hidden list's first line: filled by "Do Search Starting At:" only.
TEST_F(ResultsWindowTest, TheCircleOpensTheFirstResultOfTheHiddenList) {
  test::LoopbackSoapServer service;
  doSearch(service, 10);
  ASSERT_TRUE(waitUntil([&] { return completions >= 1; }));
  EXPECT_TRUE(window->ArrayListBox().isEmpty());
  navigations.clear();
  window->JvShape1Click();
  EXPECT_TRUE(openedNothing());

  window->StartIndexSpinEdit->setValue(0);
  window->DoSearchFromButtonClick();
  ASSERT_EQ(window->ArrayListBox().size(), 10);
  window->PreviewActive = true;
  navigations.clear();
  window->JvShape1Click();
  EXPECT_EQ(window->ArrayListBoxSelected(), 0);
  EXPECT_FALSE(window->PreviewActive);
  EXPECT_TRUE(opened(server.url("/page0")));
}

TEST_F(ResultsWindowTest, AOneResultSearchKeepsThePreviousRange) {
  test::LoopbackSoapServer service;
  doSearch(service, 30);
  EXPECT_EQ(window->IndexSlider->maximum(), 29);
  EXPECT_EQ(results().ArrayListBox->count(), 30);

  service.setElementsPerAnswer(1);
  doSearch(service, 10);
  EXPECT_EQ(window->store().ArrayCount(), 1);
  EXPECT_EQ(window->IndexSlider->maximum(), 29);
  EXPECT_EQ(results().ArrayListBox->count(), 1);
  window->IndexSlider->setValue(0);
  results().ArrayListBox->selectLine(0);
  window->RightArrowClick();
  EXPECT_EQ(window->IndexSlider->value(), 1);
  EXPECT_EQ(results().ArrayListBox->selectedLine(), -1);
  EXPECT_EQ(caption(*window), "unassigned -- ");
  EXPECT_EQ(window->GoogleIndexValueLabel->text(), QStringLiteral("0"));
}

}  // namespace
}  // namespace trawlix
