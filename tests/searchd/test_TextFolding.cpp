// The service's word handling on its own: accents folded so that either spelling finds both,
// and result texts marked and cut around what the query matched.

#include "searchd/Snippet.h"
#include "searchd/Text.h"

#include <xapian.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trawlix::searchd {
namespace {

TEST(FoldAccents, LatinLettersLoseTheirAccentsAndEverythingElseStays) {
  const struct {
    const char *text;
    const char *folded;
  } cases[] = {
      {"Crème Köln", "Creme Koln"},
      {"Straße", "Strasse"},
      {"Ærø Łódź", "AEro Lodz"},
      {"e\xcc\x81t\xc3\xa9", "ete"},             // a combining acute, and a precomposed é
      {"Ωmega Жук 日本", "Ωmega Жук 日本"},       // no Latin letters: kept
      {"plain ASCII, 42!", "plain ASCII, 42!"},
      {"cut \xc3", "cut \xc3"},                  // a broken sequence is left alone
      {"", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(FoldAccents(c.text), c.folded) << c.text;
}

// A highlighter for the plain words of a query, as the service parses one.
Highlighter ForWords(const std::vector<std::string> &words) {
  const Xapian::Query query(Xapian::Query::OP_OR, words.begin(), words.end());
  return Highlighter(query, Xapian::Stem());
}

TEST(Highlighter, MatchedWordsAreMarkedInAnyCaseOrSpellingAndTheRestIsEscaped) {
  const Highlighter marker = ForWords({"creme", "zebra"});
  EXPECT_EQ(marker.markAll("Crème <brûlée> & ZEBRA's zebras"),
            "<b>Crème</b> &lt;brûlée&gt; &amp; <b>ZEBRA</b>&apos;s zebras");
  EXPECT_EQ(ForWords({}).markAll("a < b"), "a &lt; b");
}

TEST(Highlighter, TheSnippetIsTheStretchWithTheMostDifferentMatchedWords) {
  const Highlighter marker = ForWords({"zebra", "giraffe"});
  const std::string filler(200, 'x');
  // "zebra" alone early, both words together late: the late stretch wins.
  const std::string text =
      "zebra " + filler + " " + filler + " the giraffe met a zebra there " + filler;
  const std::string snippet = marker.snippet(text, 60);
  EXPECT_NE(snippet.find("<b>giraffe</b>"), std::string::npos) << snippet;
  EXPECT_NE(snippet.find("<b>zebra</b>"), std::string::npos) << snippet;
  EXPECT_EQ(snippet.rfind("...", 0), 0u) << snippet;
  EXPECT_EQ(snippet.substr(snippet.size() - 3), "...") << snippet;

  // Nothing matched: the start of the text, cut at the end only.
  const std::string start = ForWords({"okapi"}).snippet("first words " + filler, 40);
  EXPECT_EQ(start.rfind("first words", 0), 0u) << start;
  EXPECT_EQ(start.substr(start.size() - 3), "...");
  // A short text is whole, without marks of cutting.
  EXPECT_EQ(marker.snippet("a zebra", 60), "a <b>zebra</b>");
}

TEST(Highlighter, ASnippetNeverCutsACharacterInTwo) {
  const Highlighter marker = ForWords({"okapi"});
  std::string wide;
  for (int i = 0; i < 60; ++i) wide += "é";  // two bytes each
  for (const std::size_t bytes : {5u, 6u, 7u, 31u}) {
    const std::string snippet = marker.snippet(wide, bytes);
    EXPECT_EQ(CleanUtf8(snippet), snippet) << bytes;
  }
}

}  // namespace
}  // namespace trawlix::searchd
