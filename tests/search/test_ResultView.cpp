/*
 * Tests the text built for one search result. RecordViewLines gives numbered HTML lines with red
 * labels and the fields inserted unescaped, and ResultCaption gives a plain one-line form.
 * MasterListTitleFromLine turns a title line into a plain title, and the stepping helpers move an
 * index through a range.
 */
#include "search/ResultView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trawlix {
namespace {

using Lines = std::vector<std::string>;

// Fills only the four text fields; the rest keep ResultRecord's defaults.
ResultRecord record(std::string title, std::string summary, std::string snippet, std::string url) {
  ResultRecord r;
  r.title = std::move(title);
  r.summary = std::move(summary);
  r.snippet = std::move(snippet);
  r.URL = std::move(url);
  return r;
}

TEST(RecordViewLines, FiveLinesWithTheMarkupInsertedAsItIs) {
  const ResultRecord r =
      record("<b>Bold</b> &amp; x", "A summary", "snip <i>pet</i>", "http://x/?a=1&b=2");
  EXPECT_EQ(RecordViewLines(7, r),
            (Lines{"7.", "<font color=\"#FF0000\">Title: </font><b>Bold</b> &amp; x<BR><BR>",
                   "<font color=\"#FF0000\">Summary: </font>A summary<BR><BR>",
                   "<font color=\"#FF0000\">Snippet: </font>snip <i>pet</i><BR><BR>",
                   "<font color=\"#FF0000\">Url: </font>http://x/?a=1&b=2<BR>"}));
}

// A summary that is empty or only whitespace drops its line; any other summary is inserted with
// its padding intact.
TEST(RecordViewLines, ABlankSummaryIsLeftOutAndAnUntrimmedOneKept) {
  EXPECT_EQ(RecordViewLines(0, record("T", " \t\r\n ", "S", "U")).size(), 4u);
  EXPECT_EQ(RecordViewLines(0, record("T", "", "S", "U")).size(), 4u);
  const Lines lines = RecordViewLines(0, record("T", "  padded ", "S", "U"));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[2], "<font color=\"#FF0000\">Summary: </font>  padded <BR><BR>");
}

// An empty title shows as unassigned, while an empty URL stays empty.
TEST(RecordViewLines, TheEmptyEntryShowsUnassigned) {
  const Lines lines = RecordViewLines(1000, ResultRecord{});
  EXPECT_EQ(lines.front(), "1000.");
  EXPECT_EQ(lines[1], "<font color=\"#FF0000\">Title: </font>unassigned<BR><BR>");
  EXPECT_EQ(lines.back(), "<font color=\"#FF0000\">Url: </font><BR>");
}

TEST(ResultCaption, PlainTitleAndPlainSnippet) {
  // Both parts lose their tags and have entities decoded, then are joined by " -- "; the title
  // placeholder applies here too.
  EXPECT_EQ(ResultCaption(record("<b>Big</b> news", "", "the &lt;b&gt; <i>tag</i>", "")),
            "Big news -- the <b> tag");  // words on either side of a tag stay apart
  EXPECT_EQ(ResultCaption(ResultRecord{}), "unassigned -- ");
}

TEST(MasterListTitleFromLine, DropsMarkupBlanksAndTheSeparatorsColon) {
  // The plain title keeps the one blank that stood before the colon.
  EXPECT_EQ(MasterListTitleFromLine("<b>Bold</b> title : "), "Bold title ");
  EXPECT_EQ(MasterListTitleFromLine("  Title :\r\n"), "Title ");
  // With no blank before the colon, only the colon is removed.
  EXPECT_EQ(MasterListTitleFromLine("Ratio 2:"), "Ratio 2");
  EXPECT_EQ(MasterListTitleFromLine(""), "");
  // A colon with only blanks around it leaves nothing.
  EXPECT_EQ(MasterListTitleFromLine(" : "), "");
}

struct StepCase {
  int value, expectForward, expectBack, expectStopping;
};

TEST(Stepping, ArrowsCycleAndTheOpeningButtonStopsAtTheEnd) {
  // The range 0 to 29 of a search that stored 30 results.
  const StepCase cases[] = {{28, 29, 27, 29}, {29, 0, 28, 29}, {1, 2, 0, 2}, {0, 1, 29, 1}};
  for (const StepCase &c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(StepForwardCycling(c.value, 0, 29), c.expectForward);
    EXPECT_EQ(StepBackCycling(c.value, 0, 29), c.expectBack);
    EXPECT_EQ(StepForwardStopping(c.value, 29), c.expectStopping);
  }
}

}  // namespace
}  // namespace trawlix
