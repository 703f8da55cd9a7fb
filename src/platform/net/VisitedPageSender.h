#pragma once

#include "platform/net/LocalServiceHttp.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace trawlix {

// Hands the pages the user reads to the program's own search service, so that a later search
// finds them by what they said, and asks it to forget them all when the user clears the history.
// The work runs on a thread of its own, from a bounded queue (the oldest page goes when it is
// full), so pages load and windows paint meanwhile. Page text goes only to a service that has
// just proved it knows the owner's secret (the same challenge the program's launcher uses),
// signed under that secret; nothing is sent while no service is set. A service that says it
// cannot keep the page just now (503: its queue is full; 507: its disk is full) keeps its place:
// the page goes back to the head of the queue and is offered again after a pause that doubles
// up to a minute while the refusals last. The queue is bounded in pages and bytes; beyond that
// the oldest page gives way. A service that cannot be reached, or refuses the page for good,
// costs the page its place in the index, not the user a message: failures and dropped pages are
// logged to the trawlix.failures category.
class VisitedPageSender {
public:
  static constexpr std::size_t kMaxQueued = 32;
  static constexpr std::size_t kMaxQueuedBytes = 8u << 20;
  // The pause after the first refusal, doubled after each further one up to the longest.
  static constexpr std::chrono::milliseconds kFirstPause{1000};
  static constexpr std::chrono::milliseconds kLongestPause{60000};

  VisitedPageSender();
  // Stops the work; pages still queued are not sent.
  ~VisitedPageSender();
  VisitedPageSender(const VisitedPageSender &) = delete;
  VisitedPageSender &operator=(const VisitedPageSender &) = delete;

  // The service to send to; nullopt: none, nothing is sent.
  void setService(std::optional<OwnSearchService> service);
  // Whether visited pages are sent at all (the setting [History] IndexVisitedPages); the
  // removal is sent either way, since pages sent earlier may still be in the index.
  void setEnabled(bool enabled);
  bool enabled() const;

  // Queues a page that finished loading: its address, title and text (cut to 1 MiB at a
  // character boundary). False, with nothing queued, when sending is off, no service is set,
  // the address is no web page or local file, or it is a page of the service itself.
  bool pageLoaded(const std::string &url, const std::string &title, const std::string &text);
  // Queues the removal of every visited page from the index, dropping the pages still queued.
  // False when no service is set.
  bool clear();

  // What happened so far, for tests and logs.
  struct Counts {
    std::size_t sent = 0;     // pages and removals the service accepted
    std::size_t failed = 0;   // not accepted: unreachable, unproven, refused for good
    std::size_t dropped = 0;  // queued pages pushed out by newer ones or by a removal
    std::size_t kept = 0;     // answers 503 or 507, whose page was kept to be offered again
  };
  Counts counts() const;
  // Waits until nothing is queued or being sent, at most `most`; whether it got there.
  bool waitUntilIdle(std::chrono::milliseconds most) const;

private:
  struct Job {
    bool removal = false;
    std::string url;
    std::string title;
    std::string text;
    std::size_t bytes() const { return url.size() + title.size() + text.size(); }
  };
  enum class Sent { Taken, NotNow, Failed };

  void work();
  // Sends one job.
  Sent send(const Job &job, const OwnSearchService &service);
  // Drops the oldest pages until the queue is within its bounds; under the lock.
  void keepWithinBounds();

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::deque<Job> queue_;
  std::size_t queuedBytes_ = 0;
  std::size_t removals_ = 0;  // removals queued so far: a page refused before one is not kept
  // While the service refuses pages: when the next may go, and the pause after that.
  std::chrono::steady_clock::time_point resumeAt_{};
  std::chrono::milliseconds pause_{0};
  std::optional<OwnSearchService> service_;
  bool enabled_ = true;
  bool busy_ = false;
  bool stopping_ = false;
  Counts counts_;
  std::thread worker_;
};

// Whether url is a page of the service at address:port (its help page, a document it serves):
// those are in the index already, or not pages at all.
bool IsOwnServicePage(const std::string &url, const std::string &address, int port);

}  // namespace trawlix
