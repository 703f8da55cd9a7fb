/*
 * Feeds the pages the user visits to the program's own local search service on one background
 * thread. pageLoaded and clear queue jobs under mutex_; work takes them one at a time, sends each
 * without holding the lock, and tallies the result in counts_. Before every job the service must
 * answer a fresh challenge with an HMAC under the secret from its secret file, and each request
 * carries a time and a MAC over method, path, time and body. Once the destructor sets stopping_,
 * jobs still queued are not sent.
 */
#include "platform/VisitedPageSender.h"

#include "platform/DocumentAddress.h"
#include "platform/FailureLog.h"
#include "platform/LocalServiceHttp.h"
#include "platform/ServiceProof.h"
#include "platform/UrlHistory.h"
#include "platform/VisitedPagesWire.h"

#include <QUrl>

#include <sodium.h>

#include <fcntl.h>
#include <unistd.h>

#include <ctime>
#include <memory>
#include <vector>

namespace trawlix {

namespace {

// A service whose own queue is full says so; the page is offered again this often at most.
constexpr int kAttempts = 3;
// With kAttempts of 3, a service that keeps answering 503 is tried three times with two pauses
// between, about two seconds in all.
constexpr auto kBusyPause = std::chrono::seconds(1);

// The secret, wiped from memory when it goes.
struct Secret {
  std::string bytes;
  // Zeroes the bytes before the string frees them, so the secret read for one job does not linger
  // in freed memory.
  ~Secret() { sodium_memzero(bytes.data(), bytes.size()); }
};

// Whether the service answers a fresh challenge with its HMAC under the secret.
bool provesItIsOurs(const OwnSearchService &service, const std::string &secret) {
  // Sixteen random bytes become 32 hex characters plus the terminating NUL, hence the buffer of
  // 33; a new nonce each time means an answer recorded earlier does not match.
  unsigned char random[16];
  randombytes_buf(random, sizeof random);
  char nonce[2 * sizeof random + 1];
  sodium_bin2hex(nonce, sizeof nonce, random, sizeof random);
  std::string answer;
  const long status =
      LocalServiceExchange("GET", LocalServiceBase(service) + "/identify?nonce=" + nonce, {}, {},
                           answer);
  // Any status but 200, or a MAC that does not match, counts as not ours.
  return status == 200 && SameMac(answer, ServiceProof(secret, nonce));
}

bool loopbackName(const QString &host) {
  return host == QLatin1String("localhost") || host.startsWith(QLatin1String("127.")) ||
         host == QLatin1String("::1");
}

// At most bytes of UTF-8 text, never cutting a character in two.
std::string utf8Prefix(const std::string &text, std::size_t bytes) {
  // Example: for a 2-byte limit and "aé" (a, then the two bytes of é), byte 2 is a continuation
  // byte, so end steps back to 1 and "a" is returned; end reaching 0 gives an empty string.
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

bool IsOwnServicePage(const std::string &url, const std::string &address, int port) {
  const QUrl parsed(QString::fromStdString(url));
  if (parsed.port(parsed.scheme() == QLatin1String("https") ? 443 : 80) != port) return false;
  const QString host = parsed.host();
  if (host == QString::fromStdString(address)) return true;
  // The service listens on loopback: any loopback name reaches it.
  return loopbackName(QString::fromStdString(address)) && loopbackName(host);
}

VisitedPageSender::VisitedPageSender() : worker_([this] { work(); }) {}

VisitedPageSender::~VisitedPageSender() {
  {
    std::lock_guard lock(mutex_);
    // Set under the lock so the worker cannot miss it between checking its wait predicate and
    // sleeping; join then waits for any send in progress to return.
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void VisitedPageSender::setService(std::optional<OwnSearchService> service) {
  std::lock_guard lock(mutex_);
  service_ = std::move(service);
}

void VisitedPageSender::setEnabled(bool enabled) {
  std::lock_guard lock(mutex_);
  enabled_ = enabled;
}

bool VisitedPageSender::enabled() const {
  std::lock_guard lock(mutex_);
  return enabled_;
}

bool VisitedPageSender::pageLoaded(const std::string &url, const std::string &title,
                                   const std::string &text) {
  // A document of the service is in its index already.
  if (!UrlHistory::Recordable(url) || IsDocumentAddress(url) || url.size() > kMaxVisitedUrlBytes)
    return false;
  {
    std::lock_guard lock(mutex_);
    if (!enabled_ || !service_ ||
        IsOwnServicePage(url, service_->address, service_->port))
      return false;
    // Removal jobs are skipped, so a pending clear is never the one dropped.
    if (queue_.size() >= kMaxQueued) {
      // The newest pages are the ones the user is reading; the oldest give way.
      for (auto it = queue_.begin(); it != queue_.end(); ++it) {
        if (it->removal) continue;
        queue_.erase(it);
        ++counts_.dropped;
        break;
      }
    }
    // Title and text are cut at their byte caps on a character boundary; an over-long URL was
    // refused above.
    queue_.push_back({false, url, utf8Prefix(title, kMaxVisitedTitleBytes),
                      utf8Prefix(text, kMaxVisitedTextBytes)});
  }
  changed_.notify_all();
  return true;
}

bool VisitedPageSender::clear() {
  {
    std::lock_guard lock(mutex_);
    // Without a service nothing can be removed; otherwise every queued page is counted as dropped
    // and replaced by one removal job, which send turns into a DELETE.
    if (!service_) return false;
    counts_.dropped += queue_.size();
    queue_.clear();
    queue_.push_back({true, {}, {}, {}});
  }
  changed_.notify_all();
  return true;
}

VisitedPageSender::Counts VisitedPageSender::counts() const {
  std::lock_guard lock(mutex_);
  return counts_;
}

bool VisitedPageSender::waitUntilIdle(std::chrono::milliseconds most) const {
  std::unique_lock lock(mutex_);
  // busy_ matters because work pops a job before sending it: an empty queue alone would report
  // idle while the last page is still on its way.
  return changed_.wait_for(lock, most, [this] { return queue_.empty() && !busy_; });
}

void VisitedPageSender::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    const Job job = std::move(queue_.front());
    queue_.pop_front();
    // Copied under the lock, so setService may change the service while this send runs unlocked.
    const std::optional<OwnSearchService> service = service_;
    busy_ = true;
    lock.unlock();
    // With no service set, the job is counted as failed without any request.
    const bool sent = service && send(job, *service);
    lock.lock();
    busy_ = false;
    ++(sent ? counts_.sent : counts_.failed);
    changed_.notify_all();
  }
}

bool VisitedPageSender::send(const Job &job, const OwnSearchService &service) {
  // Read anew for each job, so a changed secret file takes effect on the next page.
  std::optional<std::string> read = ReadServiceSecret(service.secretFile);
  if (!read) {
    qCInfo(lcFailures, "The local search service's secret cannot be read; visited pages are "
                       "not indexed");
    return false;
  }
  const Secret secret{std::move(*read)};
  if (!provesItIsOurs(service, secret.bytes)) {
    qCInfo(lcFailures, "The service at %s did not prove that it is the program's own; the "
                       "visited page was not sent", LocalServiceBase(service).c_str());
    return false;
  }
  const std::string method = job.removal ? "DELETE" : "POST";
  const std::string payload = job.removal ? std::string() : VisitedPageBody(job.url, job.title, job.text);
  long status = 0;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    // Time and MAC are computed per attempt, so a retry after a pause carries a current time.
    const std::string time = std::to_string(static_cast<long long>(std::time(nullptr)));
    const std::vector<std::string> headers{
        "Content-Type: text/plain; charset=utf-8", "Expect:",
        std::string(kRequestTimeHeader) + ": " + time,
        std::string(kRequestMacHeader) + ": " +
            VisitedPagesMac(secret.bytes, method, kVisitedPagesPath, time, payload)};
    std::string answer;
    status = LocalServiceExchange(method, LocalServiceBase(service) + kVisitedPagesPath, headers, payload, answer);
    if (status != 503 || attempt == kAttempts) break;
    {
      std::unique_lock lock(mutex_);
      // Waiting on changed_ rather than sleeping lets the destructor cut the pause short; the job
      // then counts as failed.
      if (changed_.wait_for(lock, kBusyPause, [this] { return stopping_; })) return false;
    }
  }
  // Only 202 counts as sent; a status of 0 fails without a log line here.
  if (status == 202) return true;
  if (status != 0)
    qCInfo(lcFailures, "The local search service did not take the %s: HTTP status %ld",
           job.removal ? "removal of the visited pages" : "visited page", status);
  return false;
}

}  // namespace trawlix
