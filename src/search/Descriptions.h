#pragma once

#include "search/MasterList.h"
#include "search/ResultsStore.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace trawlix {

// text with only the ASCII letters A to Z in lower case; every other byte as it is.
std::string LowerAscii(std::string_view text);

// The snippet of the first filled result whose URL equals url, letter case A-Z aside and nothing
// else normalised; empty when no result has it.
std::string FindSnippet(const ResultsStore &store, std::string_view url);

// FindSnippet for many addresses: every result's URL looked up once, the first result kept for
// each, so a long master list against a full store takes one pass over each.
class SnippetIndex {
public:
  explicit SnippetIndex(const ResultsStore &store);
  // As FindSnippet(store, url).
  std::string find(std::string_view url) const;

private:
  const ResultsStore &store_;
  std::unordered_map<std::string, int> firstByUrl_;  // lower-cased URL -> first entry holding it
};

// The description each row gets from the results: its URL's snippet, trimmed of blanks and
// stripped of markup; empty when no result has the URL. One entry per row, in order.
std::vector<std::string> DescriptionsFromResults(const std::vector<MasterListRow> &rows,
                                                 const ResultsStore &store);

}  // namespace trawlix
