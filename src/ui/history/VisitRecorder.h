#pragma once

#include "browser/BrowserControl.h"

#include <cstdint>
#include <functional>
#include <string>

namespace trawlix {

class UrlHistory;

// A page the program's browsers finished loading, as the history and the search index get it.
struct PageVisit {
  std::string url;
  std::string title;
  std::int64_t visitedAt = 0;   // seconds since 1970, UTC
  std::int64_t updatedAt = 0;   // when the page last changed as far as known; 0: not known
};

// Keeps every visit of the browser controls it is given to in the URL history, and hands it on to
// whoever else follows the pages the user reads (the local search index). The program's state
// owns one, and every window gives it to the browser controls it creates.
class VisitRecorder : public PageVisitRecorder {
public:
  explicit VisitRecorder(UrlHistory &history);

  // Called after each visit is recorded.
  void setFollower(std::function<void(const PageVisit &)> follower) { follower_ = std::move(follower); }
  // The clock, for tests; seconds since 1970, UTC.
  void setClock(std::function<std::int64_t()> clock) { clock_ = std::move(clock); }

  void pageVisited(const std::string &url, const std::string &title,
                   const std::string &lastModified) override;

private:
  UrlHistory &history_;
  std::function<void(const PageVisit &)> follower_;
  std::function<std::int64_t()> clock_;
};

// The time a document's lastModified names ("MM/DD/YYYY hh:mm:ss", local time) in seconds since
// 1970, UTC; 0 when it names none.
std::int64_t DocumentTimeToUtc(const std::string &lastModified);

}  // namespace trawlix
