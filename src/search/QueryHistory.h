#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace trawlix {

// Removes repeated entries from a list whose equal entries stand next to each other: every run of
// exactly equal neighbours shrinks to its first entry. Works on any list of strings with size(),
// operator[] and erase (std::vector<std::string>, QStringList).
template <class List> void RemoveDuplicates(List &list) {
  for (decltype(list.size()) i = 1; i < list.size();) {
    if (list[i] == list[i - 1])
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;
  }
}

// The order of the history list: alphabetical without regard to case; phrases that differ only in
// case are ordered by their bytes, so exactly equal phrases always stand together.
bool HistoryLess(const std::string &a, const std::string &b);

// The query history: phrases searched, kept in alphabetical order, one file line per phrase.
class QueryHistory {
public:
  const std::vector<std::string> &entries() const { return entries_; }

  // Adds the phrase as typed, blanks kept, at its place in the order; repeats are added again.
  // Returns the position it went to.
  std::size_t add(const std::string &phrase);
  void clear() { entries_.clear(); }
  // Drops the repeats: of equal phrases, which stand together, the first stays.
  void removeDuplicates() { RemoveDuplicates(entries_); }
  // Replaces the list with the lines of a file, in order, repeats removed. Throws FileError.
  void load(const std::string &path);
  // Writes the list, one phrase per line, replacing the file. Throws FileError.
  void save(const std::string &path) const;

private:
  std::vector<std::string> entries_;
};

}  // namespace trawlix
