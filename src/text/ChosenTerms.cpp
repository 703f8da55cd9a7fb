/*
 * Keeps a list of chosen search terms: clips a suggestion line to its term, tests membership by a
 * lowered and trimmed key, and finds where a term goes among terms sorted by lowered text, then by
 * bytes.
 */
#include "text/ChosenTerms.h"

#include "text/AsciiCase.h"

#include "text/Trim.h"

#include <algorithm>

namespace trawlix {

namespace {


// The form two terms are compared in: A to Z lowered, then the blanks at either end left out.
std::string TermKey(std::string_view term) { return TrimBlanks(AsciiLowered(term)); }


}  // namespace

std::string ClipSuggestion(std::string_view line) {
  // Only the first arrow counts: "a => b => c" gives "a".
  const std::size_t arrow = line.find(" => ");
  return std::string(arrow == std::string_view::npos ? line : line.substr(0, arrow));
}

bool HoldsChosenTerm(const std::vector<std::string> &terms, std::string_view term) {
  const std::string key = TermKey(term);
  return std::any_of(terms.begin(), terms.end(),
                     [&key](const std::string &entry) { return TermKey(entry) == key; });
}

std::size_t ChosenTermPosition(const std::vector<std::string> &terms, std::string_view term) {
  const auto before = [](std::string_view a, std::string_view b) {
    const std::string lowerA = AsciiLowered(a);
    const std::string lowerB = AsciiLowered(b);
    // When the lowered texts tie, the bytes decide, so "Abc" comes before "abc" because "A" is the
    // smaller byte.
    return lowerA != lowerB ? lowerA < lowerB : a < b;
  };
  // upper_bound puts a term after any entry equal to it, so a duplicate follows the one already
  // there.
  return static_cast<std::size_t>(
      std::upper_bound(terms.begin(), terms.end(), term,
                       [&](std::string_view t, const std::string &entry) { return before(t, entry); }) -
      terms.begin());
}

}  // namespace trawlix
