/*
 * Tests three helpers for chosen terms. ClipSuggestion cuts a suggestion line down to its term.
 * HoldsChosenTerm looks a term up in a list, folding only A to Z and ignoring blanks at the ends.
 * ChosenTermPosition gives the index at which a term keeps a list in order.
 */
#include "text/ChosenTerms.h"

#include <gtest/gtest.h>

namespace trawlix {
namespace {

TEST(ClipSuggestion, TakesTheTextBeforeTheFirstArrow) {
  // "a=>b" shows that an arrow without blanks around it is not cut, and " => 5" that nothing
  // before the arrow gives an empty term.
  const struct {
    const char *line;
    const char *term;
  } cases[] = {
      {"alice => 1,234 results", "alice"},
      {"a => b => c", "a"},
      {"no arrow here", "no arrow here"},
      {"a=>b", "a=>b"},
      {" => 5", ""},
      {"", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(ClipSuggestion(c.line), c.term) << c.line;
}

TEST(HoldsChosenTerm, IgnoresTheCaseOfAToZAndBlanksAtTheEnds) {
  // The entry " Queen\t" carries its own blanks, so these are trimmed on the list's side as well
  // as the term's.
  const std::vector<std::string> terms{"Alice", "mad hatter", " Queen\t"};
  const struct {
    const char *term;
    bool held;
  } cases[] = {
      {"alice", true},
      {"  ALICE \n", true},
      {"Mad Hatter", true},
      {"queen", true},  // the last entry too
      {"QUEEN  ", true},
      {"madhatter", false},
      {"alice in", false},
      {"", false},
      {"\xc3\x89t\xc3\xa9", false},
  };
  for (const auto &c : cases) EXPECT_EQ(HoldsChosenTerm(terms, c.term), c.held) << c.term;
  // An empty list holds nothing.
  EXPECT_FALSE(HoldsChosenTerm({}, "alice"));
  // Only A to Z are folded: other letters must match exactly.
  EXPECT_TRUE(HoldsChosenTerm({"\xc3\x89t\xc3\xa9"}, "\xc3\x89T\xc3\xa9"));
  EXPECT_FALSE(HoldsChosenTerm({"\xc3\x89t\xc3\xa9"}, "\xc3\xa9t\xc3\xa9"));
}

TEST(ChosenTermPosition, KeepsTheTermsInAlphabeticalOrder) {
  std::vector<std::string> terms;
  // Each term goes in at the position returned for it. "Zebra" landing after "mango" shows that
  // case is ignored in the order, and the term starting with a digit goes first.
  for (const char *term : {"mango", "Apple", "banana", "apple", "Zebra", "10 things"})
    terms.insert(terms.begin() + static_cast<std::ptrdiff_t>(ChosenTermPosition(terms, term)), term);
  EXPECT_EQ(terms, (std::vector<std::string>{"10 things", "Apple", "apple", "banana", "mango",
                                             "Zebra"}));
}

}  // namespace
}  // namespace trawlix
