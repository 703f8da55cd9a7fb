/*
 * Gives master-list rows their descriptions by matching each row's URL, ignoring A-Z case, against
 * the stored results' URLs and taking the first matching result's snippet. FindSnippet scans every
 * result per lookup; SnippetIndex scans once and maps each case-folded URL to its first result
 * index.
 */
#include "search/Descriptions.h"

#include "text/AsciiCase.h"

#include "text/StripHtml.h"
#include "text/Trim.h"

namespace trawlix {

std::string LowerAscii(std::string_view text) { return AsciiLowered(text); }

std::string FindSnippet(const ResultsStore &store, std::string_view url) {
  const std::string wanted = LowerAscii(url);
  for (int i = 0; i < store.ArrayCount(); ++i)
    if (LowerAscii(store.entry(i).URL) == wanted) return store.entry(i).snippet;
  return std::string();
}

SnippetIndex::SnippetIndex(const ResultsStore &store) : store_(store) {
  firstByUrl_.reserve(static_cast<size_t>(store.ArrayCount()));
  // try_emplace keeps the entry seen first: the lowest-numbered result wins.
  for (int i = 0; i < store.ArrayCount(); ++i)
    firstByUrl_.try_emplace(LowerAscii(store.entry(i).URL), i);
}

std::string SnippetIndex::find(std::string_view url) const {
  const auto found = firstByUrl_.find(LowerAscii(url));
  // Only the index is stored; the snippet is read from the store at lookup, so the store must
  // outlive the index.
  return found == firstByUrl_.end() ? std::string() : store_.entry(found->second).snippet;
}

std::vector<std::string> DescriptionsFromResults(const std::vector<MasterListRow> &rows,
                                                 const ResultsStore &store) {
  const SnippetIndex index(store);
  std::vector<std::string> descriptions;
  descriptions.reserve(rows.size());
  for (const MasterListRow &row : rows)
    descriptions.push_back(StripHTMLTags(TrimBlanks(index.find(row.url))));
  return descriptions;
}

}  // namespace trawlix
