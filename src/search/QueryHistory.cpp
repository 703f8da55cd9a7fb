/*
 * Keeps the query history as a vector sorted by HistoryLess. add inserts one phrase at its sorted
 * place. load reads a file's lines, sorts them and drops exact repeats, and save writes the vector
 * back line by line. Every path sorts by the same order, which keeps equal phrases adjacent, as
 * RemoveDuplicates needs.
 */
#include "search/QueryHistory.h"

#include "platform/files/TextFile.h"

#include <algorithm>
#include <cctype>

namespace trawlix {

bool HistoryLess(const std::string &a, const std::string &b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb;
  }
  // Here the two phrases share a case-folded prefix, so the shorter one comes first: "ab" precedes
  // "Abc".
  if (a.size() != b.size()) return a.size() < b.size();
  // Same length and equal without case, so byte order decides: "Abc" precedes "abc".
  return a < b;
}

std::size_t QueryHistory::add(const std::string &phrase) {
  // upper_bound puts a repeat after its equals, so existing copies keep their positions.
  const auto at = std::upper_bound(entries_.begin(), entries_.end(), phrase, HistoryLess);
  const auto position = static_cast<std::size_t>(at - entries_.begin());
  entries_.insert(at, phrase);
  return position;
}

void QueryHistory::load(const std::string &path) {
  std::vector<std::string> lines = ReadTextLines(path);
  std::stable_sort(lines.begin(), lines.end(), HistoryLess);
  RemoveDuplicates(lines);
  entries_ = std::move(lines);
}

void QueryHistory::save(const std::string &path) const { WriteTextLines(path, entries_); }

}  // namespace trawlix
