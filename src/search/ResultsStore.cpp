/*
 * Stores search results in a vector that grows only as entries are written. arrayIndex_ is the
 * next slot to write, and arrayCount_ is the highest count filled since the last clear. entry
 * hands out a shared empty record for any index not stored, so ResultLine and callers never index
 * past the vector.
 */
#include "search/ResultsStore.h"

namespace trawlix {

namespace {
const ResultRecord kEmptyEntry;
}

ResultsStore::ResultsStore() = default;

void ResultsStore::ClearResultsArray() {
  ResultsArray.clear();
  arrayIndex_ = 0;
  arrayCount_ = 0;
}

bool ResultsStore::AppendResult(const std::string &title, const std::string &URL,
                                const std::string &snippet, const std::string &summary,
                                int resultNumber) {
  if (arrayIndex_ >= kCapacity) return false;
  // After a clear both the vector and arrayIndex_ are 0, so each write appends one record.
  if (static_cast<std::size_t>(arrayIndex_) >= ResultsArray.size()) ResultsArray.emplace_back();
  ResultRecord &record = ResultsArray[static_cast<std::size_t>(arrayIndex_)];
  record.title = title;
  record.URL = URL;
  record.snippet = snippet;
  record.summary = summary;
  record.resultNumber = resultNumber;
  ++arrayIndex_;
  if (arrayIndex_ > arrayCount_) arrayCount_ = arrayIndex_;
  return true;
}

const ResultRecord &ResultsStore::entry(int i) const {
  if (i < 0 || static_cast<std::size_t>(i) >= ResultsArray.size()) return kEmptyEntry;
  return ResultsArray[static_cast<std::size_t>(i)];
}

std::string ResultsStore::ResultLine(int i) const {
  const ResultRecord &record = entry(i);
  return record.title + " : " + record.URL;
}

}  // namespace trawlix
