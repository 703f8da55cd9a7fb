/*
 * Tests the offline side of the suggestion services. ScrapeSuggest reads a sendRPCDone answer
 * holding a terms array and a counts array into "term => count" lines. ScrapeSets takes item texts
 * from <center> blocks closed by "</center></a></font>" and decodes character references, and both
 * scrapers turn ill-formed UTF-8 into U+FFFD. SuggestUrl and SetsUrl build request addresses with
 * each value encoded, and the last test shows both scrapers handle large and crafted answers in
 * linear time.
 */
#include "web/SuggestionPages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trawlix {
namespace {

using Lines = std::vector<std::string>;

// Builds an answer in the shape the scraper accepts: terms and counts are the inner texts of the
// first two arrays, and the third array is empty.
std::string Answer(const std::string &terms, const std::string &counts) {
  return "sendRPCDone(frameElement, \"al\", new Array(" + terms + "), new Array(" + counts +
         "), new Array(\"\"));";
}

// The call must start at the page's first character, with exactly this case, and end in ");". Each
// element's text runs from its first to its last quote, so commas inside counts stay. One line
// comes per term, paired with the count at the same index or with nothing.
TEST(ScrapeSuggest, CutsTheArraysIntoPairs) {
  const struct {
    const char *name;
    std::string page;
    Lines lines;
  } cases[] = {
      {"one pair", Answer(R"("alice")", R"("12 results")"), {"alice => 12 results"}},
      {"n pairs, the last included",
       Answer(R"("a", "b", "c")", R"("1 result", "2 results", "3 results")"),
       {"a => 1 result", "b => 2 results", "c => 3 results"}},
      {"counts keep their commas",
       Answer(R"("alpha", "beta")", R"("1,234,567 results", "1,000 results")"),
       {"alpha => 1,234,567 results", "beta => 1,000 results"}},
      {"greedy between the first and last quote",
       Answer(R"("say "hi" now")", R"("x"y")"), {R"(say "hi" now => x"y)"}},
      {"an element without two quotes is empty", Answer(R"("a", b)", R"("1", 2)"),
       {"a => 1", " => "}},
      {"fewer counts than terms", Answer(R"("a", "b")", R"("1")"), {"a => 1", "b => "}},
      {"line breaks inside the call",
       "sendRPCDone(frameElement, \"a\nb\", new Array(\"x\ny\"), new Array(\"1\"), "
       "new Array(\"\"));",
       {"x\ny => 1"}},
      {"what follows the call is ignored", Answer(R"("a")", R"("1")") + "\nmore();", {"a => 1"}},
      {"empty arrays", Answer("", ""), {}},
      {"not from the first character", " " + Answer(R"("a")", R"("1")"), {}},
      {"a second line does not count", "x\n" + Answer(R"("a")", R"("1")"), {}},
      {"case matters", "sendrpcdone" + Answer(R"("a")", R"("1")").substr(11), {}},
      {"a missing semicolon", Answer(R"("a")", R"("1")").substr(0, 60), {}},
      {"empty page", "", {}},
      {"an HTML page", "<html><body>Service unavailable</body></html>", {}},
  };
  for (const auto &c : cases) EXPECT_EQ(ScrapeSuggest(c.page), c.lines) << c.name;
}

// Here the terms end after "a" and the counts array runs on to the closing form, so its one
// element reads from the quote before b to the quote after c.
TEST(ScrapeSuggest, TheArraysEndAtTheFirstPlaceTheWholeFormFits) {
  // Lazy groups: the terms array ends at the first "), new Array(", the counts array at the first
  // "), new Array(\"\"));" after it.
  const std::string page =
      R"(sendRPCDone(frameElement, "p", new Array("a"), new Array("b"), new Array("c"), )"
      R"(new Array(""));)";
  EXPECT_EQ(ScrapeSuggest(page), (Lines{"a => b\"), new Array(\"c"}));
}

// An item is the text from <center> to a "</center>" directly followed by "</a></font>", and a
// "</center>" followed by anything else yields nothing. A second <center> before the end stays in
// the text, and references are decoded while tags such as <b> are kept.
TEST(ScrapeSets, TakesTheCenteredLinkTexts) {
  const struct {
    const char *name;
    std::string page;
    Lines items;
  } cases[] = {
      {"items in order",
       "<a><center>one</center></a></font> x <a><center>two &amp; <b>2</b></center></a></font>",
       {"one", "two & <b>2</b>"}},
      {"a block not followed by the link end is skipped",
       "<center>title</center><p><a><center>kept</center></a></font>", {"kept"}},
      {"a second opening inside is part of the item", "<center>open <center>x</center></a></font>",
       {"open <center>x"}},
      {"a block without the link end stops the scan",
       "<center>a</center></a></font><center>b</center></a><center>c</center>", {"a"}},
      {"no end at all", "<center>a</center><center>b</center>", {}},
      {"no block", "<html>Service unavailable</html>", {}},
      {"an empty item", "<center></center></a></font>", {""}},
      {"the scan goes on right after the item's end",
       "<center>a</center></a></font><center>b</center></a></font>", {"a", "b"}},
      {"empty page", "", {}},
  };
  for (const auto &c : cases) EXPECT_EQ(ScrapeSets(c.page), c.items) << c.name;
}

// Numeric references take decimal or hex with x or X. NUL, surrogates, values past U+10FFFF,
// overflowing digits and control characters become U+FFFD, and named references need their exact
// case and a semicolon.
TEST(ScrapeSets, ReadsCharacterReferencesAsTheCharactersTheyStandFor) {
  const struct {
    const char *html;
    const char *text;
  } cases[] = {
      {"debian &quot;policy&quot; &amp; python", "debian \"policy\" & python"},
      {"&lt;b&gt;x&lt;/b&gt; &#39;&apos;", "<b>x</b> ''"},
      {"Gr&uuml;&szlig;e &eacute;t&eacute; &nbsp;", "Gr\u00fc\u00dfe \u00e9t\u00e9 \u00a0"},
      {"&#233;&#xE9;&#XE9;&#x1F600;", "\u00e9\u00e9\u00e9\U0001F600"},
      // Decoded once: what a reference gives is not read again.
      {"&amp;lt; &amp;amp;", "&lt; &amp;"},
      // Browsers read old pages' 128 to 159 as Windows-1252, and take digits without ";".
      {"&#150; &#8211 x", "\u2013 \u2013 x"},
      {"&#0; &#xD800; &#1114112; &#99999999999999999999; &#27;",
       "\ufffd \ufffd \ufffd \ufffd \ufffd"},
      // Not references: kept as written.
      {"AT&T & &; &#; &#x; &unknown; &amp &ampx; &AMP;",
       "AT&T & &; &#; &#x; &unknown; &amp &ampx; &AMP;"},
      {"a &thetasym; b &", "a \u03d1 b &"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.html);
    EXPECT_EQ(ScrapeSets(std::string("<center>") + c.html + "</center></a></font>"),
              Lines{c.text});
  }
}

// Broken UTF-8 in either page reads as U+FFFD, one for each maximal ill-formed part, never as a
// character a lenient reader would make of it (the overlong "C0 AF" is no "/").
TEST(SuggestionPages, InvalidUtf8ReadsAsReplacementCharacters) {
  // r is U+FFFD in UTF-8. The overlong and surrogate sequences give one per byte, while the
  // well-begun but truncated E2 82 before "b" gives a single one.
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    const char *name;
    std::string bytes;
    std::string text;
  } cases[] = {
      {"overlong slash", "a\xC0\xAF" "b", "a" + r + r + "b"},
      {"surrogate", "a\xED\xA0\x80", "a" + r + r + r},
      {"past U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"cut short", "a\xE2\x82" "b", "a" + r + "b"},
      {"stray continuation", "\x80" "a", r + "a"},
      {"valid text", "caf\xC3\xA9", "caf\xC3\xA9"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The same bytes go through both scrapers, as a Suggest term and as a Sets item, and must read
    // alike.
    EXPECT_EQ(ScrapeSuggest(Answer("\"" + c.bytes + "\"", R"("1 result")")),
              Lines{c.text + " => 1 result"});
    EXPECT_EQ(ScrapeSets("<center>" + c.bytes + "</center></a></font>"), Lines{c.text});
  }
}

TEST(SuggestionUrls, EncodeThePhraseAndEachItemAsQueryValues) {
  EXPECT_EQ(SuggestUrl("127.0.0.1:5", "Alice in Wonderland"),
            "http://127.0.0.1:5/complete/search?hl=en&js=true&qu=Alice%20in%20Wonderland");
  EXPECT_EQ(SuggestUrl("https://s.test/", "AT&T c#"),
            "https://s.test/complete/search?hl=en&js=true&qu=AT%26T%20c%23");
  const struct {
    const char *items;
    const char *query;
  } cases[] = {
      {"zebra", "q1=zebra;"},
      {"a, b", "q1=a;q2=%20b;"},
      {"a,", "q1=a;q2=;"},
      {"", "q1=;"},
      {"x=1;y,AT&T", "q1=x%3D1%3By;q2=AT%26T;"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(SetsUrl("h.test", c.items),
              std::string("http://h.test/sets?hl=en&") + c.query + "&btn=Large%20Set")
        << c.items;
}

// Each count ends in i % 10, so the last pair, i = 99,999, reads "1,009 results". Every Sets item
// is followed by a block that gives nothing.
TEST(SuggestionPages, LargeAndHostileAnswersAreReadInLinearTime) {
  // Cutting from the front of the texts would take minutes here.
  constexpr int kPairs = 100'000;
  std::string terms;
  std::string counts;
  std::string sets;
  for (int i = 0; i < kPairs; ++i) {
    terms += (i ? ", \"t" : "\"t") + std::to_string(i) + "\"";
    counts += (i ? ", \"1,00" : "\"1,00") + std::to_string(i % 10) + " results\"";
    sets += "<a><center>s" + std::to_string(i) + "</center></a></font>\n<center>skip</center>";
  }
  const Lines lines = ScrapeSuggest(Answer(terms, counts));
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kPairs));
  EXPECT_EQ(lines.back(), "t99999 => 1,009 results");
  const Lines items = ScrapeSets(sets);
  ASSERT_EQ(items.size(), static_cast<std::size_t>(kPairs));
  EXPECT_EQ(items.back(), "s99999");

  // Blocks that are all skipped, and one item at the very end.
  std::string skipped;
  for (int i = 0; i < kPairs; ++i) skipped += "<center>x</center>";
  // None of the 100,000 blocks has the link end; only the final one yields an item.
  EXPECT_EQ(ScrapeSets(skipped + "<center>last</center></a></font>"), Lines{"last"});

  // Five megabytes that almost fit the Suggest form: the pattern's backtracking is bounded.
  std::string almost = "sendRPCDone(frameElement, \"";
  while (almost.size() < 5 * 1024 * 1024) almost += "\", new Array(\"a\"), new Array(\"b\"), ";
  // The text never reaches the closing new Array("")); so no pair is read.
  EXPECT_EQ(ScrapeSuggest(almost), Lines{});
}

}  // namespace
}  // namespace trawlix
