/*
 * Takes pages the user visited, and requests to remove them all, from signed local HTTP requests,
 * and holds them in a queue backed by a VisitJournal until an Indexer commits them.
 * AnswerVisitedPages checks the request and calls VisitQueue::add or clear; each writes and syncs
 * the journal before changing the queue, all under mutex_. A worker waits in waitForWork and then
 * runs applyTo, which applies queued jobs, commits, and only then drops them from the queue and
 * empties the journal. A job with no page stands for the removal of every visited page.
 */
#include "searchd/VisitedPages.h"

#include "searchd/Text.h"

#include "platform/wire/VisitedPagesWire.h"

#include <xapian.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <stdexcept>

namespace trawlix::searchd {

namespace {

// The address of a page the program may send: a web page or a local file, written whole,
// without blanks or control characters.
bool usableAddress(const std::string &url) {
  if (url.empty() || url.size() > kMaxVisitedUrlBytes) return false;
  if (!url.starts_with("http://") && !url.starts_with("https://") && !url.starts_with("file://"))
    return false;
  // Bytes from 0x80 up pass, so addresses may carry raw UTF-8; spaces, control characters and DEL
  // are refused.
  return std::none_of(url.begin(), url.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c <= 0x20 || c == 0x7f;
  });
}

// Whether the request names a time close to ours and carries the signature of its method,
// path, time and body under the owner's secret.
bool signedByOwner(const HttpRequest &request, const std::string &secret) {
  const std::string time = request.header("x-trawlix-time");
  // At most 18 digits keeps the value below 10^18, so std::stoll cannot overflow.
  if (time.empty() || time.size() > 18 ||
      !std::all_of(time.begin(), time.end(), [](unsigned char c) { return std::isdigit(c); }))
    return false;
  const long long sent = std::stoll(time);
  const long long now = static_cast<long long>(std::time(nullptr));
  // The time must lie within kRequestTimeSlackSeconds of ours either way, so a signed request
  // stops being accepted once that window has passed.
  if (sent < now - kRequestTimeSlackSeconds || sent > now + kRequestTimeSlackSeconds) return false;
  // The path signed is the fixed kVisitedPagesPath, not the one requested.
  return SameMac(request.header("x-trawlix-signature"),
                 VisitedPagesMac(secret, request.method, kVisitedPagesPath, time, request.body));
}

// The answer to a change the queue did not take; the program keeps the page and sends it again.
HttpResponse notTaken(VisitQueue::Outcome outcome) {
  // A full disk gets 507 and no Retry-After; a full queue or any other failure gets 503 with a
  // five-second Retry-After.
  if (outcome == VisitQueue::Outcome::NoRoom)
    return HttpResponse::Text(507, "the disk is full: the page cannot be kept; try again when "
                                   "there is room\n");
  HttpResponse response = HttpResponse::Text(
      503, outcome == VisitQueue::Outcome::Full
               ? "too many pages are waiting to be indexed; try again later\n"
               : "the page cannot be kept just now; try again later\n");
  response.headers.emplace_back("Retry-After", "5");
  return response;
}

}  // namespace

// The journal is opened and replayed under the lock, then the worker is woken so that the replayed
// changes get applied. Throws whatever VisitJournal's constructor throws.
std::size_t VisitQueue::keepJournal(const std::string &path) {
  std::size_t waiting = 0;
  {
    std::lock_guard lock(mutex_);
    journalPath_ = path;
    waiting = openJournal();
  }
  ready_.notify_one();
  return waiting;
}

// The caller holds mutex_. Each replayed record gets a fresh sequence number, in the order the
// journal holds them.
std::size_t VisitQueue::openJournal() {
  auto journal = std::make_unique<VisitJournal>(journalPath_);
  const std::vector<VisitJournal::Entry> entries = journal->replay();
  if (journal->droppedBytes() > 0)
    std::fprintf(stderr, "trawlix-searchd: the journal %s ended in a torn record (%zu bytes), "
                         "which was dropped\n", journalPath_.c_str(), journal->droppedBytes());
  // Taken back whatever the bounds say now: each was answered as taken.
  for (const VisitJournal::Entry &entry : entries) {
    // A removal drops what came before it and is queued itself, as clear() does.
    if (!entry.page) {
      queue_.clear();
      bytes_ = 0;
      queue_.push_back({nextSequence_++, nullptr, 0});
      continue;
    }
    const VisitedPage &page = *entry.page;
    // The same measure add() uses, so that bytes_ stays the sum over queued jobs; the line breaks
    // of the record are not counted.
    const std::size_t bytes = page.url.size() + page.title.size() + page.text.size();
    queue_.push_back({nextSequence_++, std::make_shared<const VisitedPage>(page), bytes});
    bytes_ += bytes;
  }
  journal_ = std::move(journal);
  jobs_ = queue_.size();
  // With nothing replayed the file is emptied at once, discarding any bytes it held beyond its
  // whole records.
  if (queue_.empty()) journal_->truncate();
  return queue_.size();
}

bool VisitQueue::haveJournal() {
  if (journal_) return true;
  if (journalPath_.empty()) return false;
  // When opening fails, haveJournal returns false and later add and clear calls try to open it
  // again.
  try {
    if (const std::size_t waiting = openJournal())
      std::fprintf(stderr, "trawlix-searchd: %zu visited pages from the journal wait to be "
                           "indexed\n", waiting);
    return true;
  } catch (const std::runtime_error &) {
    return false;  // said once, when the service started
  }
}

namespace {

VisitQueue::Outcome outcomeOf(JournalWrite written) {
  switch (written) {
  case JournalWrite::Written: return VisitQueue::Outcome::Queued;
  case JournalWrite::NoRoom: return VisitQueue::Outcome::NoRoom;
  case JournalWrite::Failed: break;
  }
  return VisitQueue::Outcome::Failed;
}

}  // namespace

VisitQueue::Outcome VisitQueue::add(VisitedPage page) {
  const std::size_t bytes = page.url.size() + page.title.size() + page.text.size();
  {
    std::lock_guard lock(mutex_);
    if (!haveJournal()) return Outcome::Failed;
    // For example, a page whose record would take the journal past kMaxJournalBytes is refused as
    // Full even when the queue has room.
    if (queue_.size() >= kMaxJobs || bytes_ + bytes > kMaxBytes ||
        journal_->bytes() + VisitJournal::RecordBytes(page) > kMaxJournalBytes)
      return Outcome::Full;
    // On the disk before it is taken: the answer that it was taken must hold after a crash.
    const Outcome written = outcomeOf(journal_->appendPage(page));
    if (written != Outcome::Queued) return written;
    // Queued only after the journal write succeeded; a failed write leaves the queue as it was.
    queue_.push_back({nextSequence_++, std::make_shared<const VisitedPage>(std::move(page)), bytes});
    bytes_ += bytes;
    jobs_ = queue_.size();
  }
  ready_.notify_one();
  return Outcome::Queued;
}

// No bound is checked: a removal always takes one job, however full the queue is.
VisitQueue::Outcome VisitQueue::clear() {
  {
    std::lock_guard lock(mutex_);
    if (!haveJournal()) return Outcome::Failed;
    const Outcome written = outcomeOf(journal_->appendClear());
    if (written != Outcome::Queued) return written;
    queue_.clear();
    queue_.push_back({nextSequence_++, nullptr, 0});
    bytes_ = 0;
    jobs_ = queue_.size();
  }
  ready_.notify_one();
  return Outcome::Queued;
}

std::size_t VisitQueue::applyTo(Indexer &indexer, std::chrono::steady_clock::time_point deadline) {
  std::size_t applied = 0;
  std::uint64_t last = 0;  // the last change applied: jobs stay queued until they are committed
  for (;;) {
    Job job;
    {
      std::lock_guard lock(mutex_);
      if (std::chrono::steady_clock::now() >= deadline) break;
      // Jobs are found by sequence rather than popped, so that if clear() replaces the queue
      // meanwhile, the search goes on from the new jobs, whose numbers are all higher.
      const auto next = std::find_if(queue_.begin(), queue_.end(),
                                     [&](const Job &queued) { return queued.sequence > last; });
      if (next == queue_.end()) break;
      job = *next;
    }
    // Applied outside the lock, so add and clear are not held up by the index.
    if (!job.page) {
      indexer.removeVisited();
    } else {
      try {
        indexer.addVisited(*job.page);
      } catch (const Xapian::InvalidArgumentError &failure) {
        // This page can never go in; it must not hold up the ones behind it.
        std::fprintf(stderr, "trawlix-searchd: the visited page %s cannot be indexed: %s\n",
                     job.page->url.c_str(), failure.get_description().c_str());
      }
    }
    last = job.sequence;
    ++applied;
  }
  if (applied == 0) return 0;
  // For example, with jobs 4, 5 and 6 queued and the deadline reached after 5, last is 5: jobs 4
  // and 5 are dropped after the commit, and 6 stays, so the journal is not emptied.
  indexer.commit();
  std::lock_guard lock(mutex_);
  while (!queue_.empty() && queue_.front().sequence <= last) {
    bytes_ -= queue_.front().bytes;
    queue_.pop_front();
  }
  jobs_ = queue_.size();
  // Everything the journal holds is in the index now, or was dropped by a removal that is.
  if (queue_.empty() && journal_) journal_->truncate();
  return applied;
}

void VisitQueue::waitForWork(const std::atomic<bool> &stop, std::chrono::milliseconds most) {
  std::unique_lock lock(mutex_);
  // Returns once there is work, stop is set, or `most` has passed.
  ready_.wait_for(lock, most, [&] { return !queue_.empty() || stop.load(); });
}

void VisitQueue::wake() {
  { std::lock_guard lock(mutex_); }
  ready_.notify_all();
}

// The checks run in this order: the request must come from this machine, a secret must be set, the
// method must be POST or DELETE, and the signature must hold. Only then is the body read.
HttpResponse AnswerVisitedPages(const HttpRequest &request, const std::string &secret,
                                VisitQueue &queue) {
  // Pages the user read are for this machine's service only.
  if (!request.loopback) return HttpResponse::Text(403, "only from this machine\n");
  if (secret.empty())
    return HttpResponse::Text(403, "this service takes no pages: it was started without "
                                   "--secret\n");
  if (request.method != "POST" && request.method != "DELETE") {
    HttpResponse response = HttpResponse::Text(405, "method not allowed\n");
    response.headers.emplace_back("Allow", "POST, DELETE");
    return response;
  }
  if (!signedByOwner(request, secret)) {
    HttpResponse response = HttpResponse::Text(401, "not signed by this service's owner\n");
    response.headers.emplace_back("WWW-Authenticate", "Trawlix-Signature");
    return response;
  }
  if (request.method == "DELETE") {
    const VisitQueue::Outcome outcome = queue.clear();
    if (outcome != VisitQueue::Outcome::Queued) return notTaken(outcome);
    return HttpResponse::Text(202, "the visited pages will be removed\n");
  }
  VisitedPage page;
  if (!ParseVisitedPageBody(request.body, page.url, page.title, page.text))
    return HttpResponse::Text(400, "the body is the address, the title and the text, on lines "
                                   "of their own\n");
  if (!usableAddress(page.url))
    return HttpResponse::Text(400, "the address must be an http, https or file address of at "
                                   "most " + std::to_string(kMaxVisitedUrlBytes) + " bytes\n");
  if (page.text.size() > kMaxVisitedTextBytes)
    return HttpResponse::Text(413, "the text is larger than 1 MiB\n");
  // An overlong title is cut to kMaxVisitedTitleBytes at a character boundary rather than refused.
  page.title = std::string(Utf8Prefix(page.title, kMaxVisitedTitleBytes));
  const VisitQueue::Outcome outcome = queue.add(std::move(page));
  if (outcome != VisitQueue::Outcome::Queued) return notTaken(outcome);
  return HttpResponse::Text(202, "the page will be indexed\n");
}

}  // namespace trawlix::searchd
