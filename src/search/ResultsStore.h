#pragma once

#include <string>
#include <vector>

namespace trawlix {

// One stored search result. Texts are UTF-8 as the service sent them, markup included.
struct ResultRecord {
  std::string title = "unassigned";
  std::string URL;
  std::string snippet;
  std::string summary;
  int resultNumber = 0;  // zero-based rank at the service
};

// The numbered store of the last search's results: up to kCapacity entries filled in one run from
// entry 0. Every entry not filled reads as the empty one; only filled entries take memory, since a
// search stores at most a few hundred.
class ResultsStore {
public:
  static constexpr int kCapacity = 10001;

  ResultsStore();

  // Makes every entry empty and both positions 0.
  void ClearResultsArray();
  // Writes the next entry. Returns false, storing nothing, once all entries are taken.
  bool AppendResult(const std::string &title, const std::string &URL, const std::string &snippet,
                    const std::string &summary, int resultNumber);

  // Entry i; an index outside the array reads as the empty entry.
  const ResultRecord &entry(int i) const;
  int ArrayIndex() const { return arrayIndex_; }
  int ArrayCount() const { return arrayCount_; }

  // The line the result lists show for entry i: title, " : ", URL.
  std::string ResultLine(int i) const;

private:
  std::vector<ResultRecord> ResultsArray;  // the filled entries, 0 to ArrayCount - 1
  int arrayIndex_ = 0;
  int arrayCount_ = 0;
};

}  // namespace trawlix
