/*
 * Tests BreakLongLines. Lines within the limit are left alone. Longer lines are broken after a
 * blank or, when there is none, at the limit. GetWord from WordCulling is used to check that a
 * five-megabyte line keeps every word.
 */
#include "text/LongLines.h"
#include "text/WordCulling.h"

#include <gtest/gtest.h>

#include <string>

namespace trawlix {
namespace {

// Both "\r" and "\n" end a line, so the empty stretch between "\r" and "\n" counts as a line of
// length zero and never raises the maximum.
std::size_t longestLine(const std::string &text) {
  std::size_t longest = 0, start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i)
    if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
      longest = std::max(longest, i - start);
      start = i + 1;
    }
  return longest;
}

TEST(BreakLongLines, LeavesShortLinesAndBreaksLongOnesAtBlanksOrTheLimit) {
  struct Case {
    std::string text;
    std::size_t limit;
    std::string shown;
  };
  // With limit 8, "aaa bbb " keeps its trailing blank before the break. In the last case, "ab"
  // plus the next two-byte sequence would make 4 bytes, more than 3, so each break falls between
  // sequences.
  const std::vector<Case> cases = {
      {"short\r\nlines\rstay\n", 8, "short\r\nlines\rstay\n"},
      {"xxxxxxxxxx", 4, "xxxx\nxxxx\nxx"},
      {"aaa bbb ccc ddd", 8, "aaa bbb \nccc ddd"},
      {"ab\xc3\xa9\xc3\xa9", 3, "ab\n\xc3\xa9\n\xc3\xa9"},
      {"", 4, ""},
  };
  for (const Case &c : cases) EXPECT_EQ(BreakLongLines(c.text, c.limit), c.shown) << c.text;
}

TEST(BreakLongLines, AFiveMegabyteLineBecomesShortLinesWithTheSameWordsAtBlanks) {
  std::string text;
  while (text.size() < 5'000'000) text += "alpha beta\tgamma ";
  const std::string shown = BreakLongLines(text, 16384);
  EXPECT_LE(longestLine(shown), 16384u);
  std::string_view a = text, b = shown;
  // The words are compared pair by pair until the input runs out. The check after the loop makes
  // sure the output holds no extra word.
  for (std::string_view word; !(word = GetWord(a)).empty();) ASSERT_EQ(word, GetWord(b));
  EXPECT_TRUE(GetWord(b).empty());
}

}  // namespace
}  // namespace trawlix
