#pragma once

#include "searchd/Http.h"
#include "searchd/Indexer.h"
#include "searchd/VisitJournal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace trawlix::searchd {

// The pages the program's user visited, on their way into the index. Answering threads queue
// them; the one thread that writes the index applies them in order, between the files of the
// background indexing run while that lasts and on its own afterwards. A change is taken only once
// it is synced to the journal beside the index, and it leaves the queue (and the journal) only
// once the index has committed it: a crash, a kill or a commit that finds the disk full costs no
// page that was taken. The queue and the journal are bounded in pages and bytes: a page that
// finds them full is refused (and the program hears so), never taken and then dropped.
class VisitQueue {
public:
  static constexpr std::size_t kMaxJobs = 64;
  static constexpr std::size_t kMaxBytes = 8u << 20;
  // The journal also keeps the pages a removal dropped until that removal is committed.
  static constexpr std::size_t kMaxJournalBytes = 2 * kMaxBytes + (2u << 20);

  enum class Outcome {
    Queued,  // in the journal and the queue
    Full,    // the queue or the journal has no room left: try again later
    NoRoom,  // the disk is full
    Failed,  // the journal could not be written (or there is none)
  };

  // Keeps every change in the journal at path from now on, and queues the changes it holds (those
  // a previous run took but did not commit); how many. Throws std::runtime_error when the journal
  // cannot be opened (another service holds it, say): no change is taken then, and each new one
  // tries to open it again.
  std::size_t keepJournal(const std::string &path);

  Outcome add(VisitedPage page);
  // Queues the removal of every visited page. Pages queued before it are dropped (they would be
  // removed at once), so it finds room in the queue whenever the disk has some.
  Outcome clear();

  bool empty() const { return jobs_.load(std::memory_order_relaxed) == 0; }
  std::size_t size() const { return jobs_.load(std::memory_order_relaxed); }

  // Applies queued changes to indexer in order, until none is left or the deadline has passed,
  // then commits; how many were applied. The changes committed leave the queue (the journal is
  // emptied once nothing waits). A commit the index refuses (a full disk, say) throws
  // Xapian::Error, and leaves every change queued, to be applied again through a new indexer.
  std::size_t applyTo(Indexer &indexer,
                      std::chrono::steady_clock::time_point deadline =
                          std::chrono::steady_clock::time_point::max());

  // Waits until something is queued, stop is set (see wake) or the time has passed.
  void waitForWork(const std::atomic<bool> &stop, std::chrono::milliseconds most);
  // Wakes a waiter, after stop was set.
  void wake();

private:
  struct Job {
    std::uint64_t sequence = 0;
    std::shared_ptr<const VisitedPage> page;  // none: remove every visited page
    std::size_t bytes = 0;
  };

  std::mutex mutex_;
  std::condition_variable ready_;
  // Opens the journal and queues what it holds; under the lock. Throws std::runtime_error.
  std::size_t openJournal();
  // Whether the journal is open, opening it when it could not be before; under the lock.
  bool haveJournal();

  std::deque<Job> queue_;
  std::size_t bytes_ = 0;
  std::uint64_t nextSequence_ = 1;
  std::string journalPath_;
  std::unique_ptr<VisitJournal> journal_;
  std::atomic<std::size_t> jobs_{0};
};

// The answer to a request on the visited-pages path: the peer must be on the loopback interface,
// the service must have its owner's secret, and the request must be signed under it; then a
// POST queues its page, a DELETE the removal of every visited page (202), once the change is on
// the disk: a full disk is answered 507, a full queue or any other failure 503 with Retry-After.
HttpResponse AnswerVisitedPages(const HttpRequest &request, const std::string &secret,
                                VisitQueue &queue);

}  // namespace trawlix::searchd
