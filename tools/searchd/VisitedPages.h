#pragma once

#include "searchd/Http.h"
#include "searchd/Indexer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace trawlix::searchd {

// The pages the program's user visited, on their way into the index. Answering threads queue
// them; the one thread that writes the index applies them in order, between the files of the
// background indexing run while that lasts and on its own afterwards. The queue is bounded in
// pages and bytes: a page that finds it full is refused (and the program hears so), never taken
// and then dropped.
class VisitQueue {
public:
  static constexpr std::size_t kMaxJobs = 64;
  static constexpr std::size_t kMaxBytes = 8u << 20;

  // False when the queue is full.
  bool add(VisitedPage page);
  // Queues the removal of every visited page. Pages queued before it are dropped (they would be
  // removed at once), so it always finds room.
  void clear();

  bool empty() const { return jobs_.load(std::memory_order_relaxed) == 0; }
  std::size_t size() const { return jobs_.load(std::memory_order_relaxed); }

  // Applies queued changes to indexer in order, until the queue is empty or the deadline has
  // passed, then commits; how many were applied. A change the index refuses (a full disk, say)
  // throws Xapian::Error, and is not applied.
  std::size_t applyTo(Indexer &indexer,
                      std::chrono::steady_clock::time_point deadline =
                          std::chrono::steady_clock::time_point::max());

  // Waits until something is queued, stop is set (see wake) or the time has passed.
  void waitForWork(const std::atomic<bool> &stop, std::chrono::milliseconds most);
  // Wakes a waiter, after stop was set.
  void wake();

private:
  struct Job {
    std::optional<VisitedPage> page;  // none: remove every visited page
    std::size_t bytes = 0;
  };

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Job> queue_;
  std::size_t bytes_ = 0;
  std::atomic<std::size_t> jobs_{0};
};

// The answer to a request on the visited-pages path: the peer must be on the loopback interface,
// the service must have its owner's secret, and the request must be signed under it; then a
// POST queues its page, a DELETE the removal of every visited page.
HttpResponse AnswerVisitedPages(const HttpRequest &request, const std::string &secret,
                                VisitQueue &queue);

}  // namespace trawlix::searchd
