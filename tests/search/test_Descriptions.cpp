/*
 * Tests snippet lookup by URL in a ResultsStore and the filling of master-list descriptions from
 * stored results. FindSnippet and SnippetIndex must agree on every case, and
 * DescriptionsFromResults gives one string per row.
 */
#include "search/Descriptions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trawlix {
namespace {

class DescriptionsTest : public ::testing::Test {
protected:
  void add(const std::string &url, const std::string &snippet) {
    // Appending at index ArrayCount keeps insertion order, which decides the first match.
    ASSERT_TRUE(store.AppendResult("t", url, snippet, "", store.ArrayCount()));
  }
  ResultsStore store;
};

TEST_F(DescriptionsTest, FirstMatchWinsWithCaseFoldedOnAToZOnly) {
  add("http://Example.test/A", "first");
  add("http://example.test/a", "second");
  add("http://example.test/\xc3\x89", "accented capital");
  struct Case {
    const char *url;
    const char *snippet;
  } cases[] = {
      {"HTTP://EXAMPLE.TEST/A", "first"},
      {"http://example.test/a", "first"},
      {"http://example.test/a/", ""},   // no other normalisation: a trailing slash differs
      {" http://example.test/a", ""},   // nor are blanks trimmed
      {"http://example.test/\xc3\xa9", ""},  // letters beyond A-Z keep their case
      {"http://example.test/\xc3\x89", "accented capital"},
      {"", ""},
  };
  // The index is built once after all rows are added and checked against FindSnippet on every
  // case.
  const SnippetIndex index(store);
  for (const Case &c : cases) {
    EXPECT_EQ(FindSnippet(store, c.url), c.snippet) << c.url;
    EXPECT_EQ(index.find(c.url), c.snippet) << c.url;
  }
}

// Each row's description is replaced by its URL's snippet, trimmed, with tags removed and entities
// decoded. A row without a match, or with an empty snippet, gets an empty string, and typed text
// is discarded. After the results are cleared, every row is empty.
TEST_F(DescriptionsTest, EveryRowReplacedTrimmedAndStripped) {
  add("http://a.test/", "  <b>Bold</b> text &amp; more \r\n");
  add("http://b.test/", "");
  const std::vector<MasterListRow> rows{{"a", "HTTP://A.TEST/", "typed by hand"},
                                        {"b", "http://b.test/", "typed too"},
                                        {"c", "http://elsewhere.test/", "typed as well"},
                                        {"d", "http://a.test/", ""}};
  const std::vector<std::string> expected{"Bold text & more", "", "", "Bold text & more"};
  EXPECT_EQ(DescriptionsFromResults(rows, store), expected);

  store.ClearResultsArray();
  EXPECT_EQ(DescriptionsFromResults(rows, store), std::vector<std::string>(4));
}

}  // namespace
}  // namespace trawlix
