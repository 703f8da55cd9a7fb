#include "platform/net/VisitedPageSender.h"

#include "platform/net/DocumentAddress.h"
#include "platform/desktop/FailureLog.h"
#include "platform/net/LocalServiceHttp.h"
#include "platform/wire/ServiceProof.h"
#include "platform/store/UrlHistory.h"
#include "platform/wire/VisitedPagesWire.h"

#include <QUrl>

#include <sodium.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

namespace trawlix {

namespace {

// The secret, wiped from memory when it goes.
struct Secret {
  std::string bytes;
  ~Secret() { sodium_memzero(bytes.data(), bytes.size()); }
};

// Whether the service answers a fresh challenge with its HMAC under the secret.
bool provesItIsOurs(const OwnSearchService &service, const std::string &secret) {
  unsigned char random[16];
  randombytes_buf(random, sizeof random);
  char nonce[2 * sizeof random + 1];
  sodium_bin2hex(nonce, sizeof nonce, random, sizeof random);
  std::string answer;
  const long status =
      LocalServiceExchange(service, "GET", std::string("/identify?nonce=") + nonce, {}, {}, answer);
  return status == 200 && SameMac(answer, ServiceProof(secret, nonce));
}

bool loopbackName(const QString &host) {
  return host == QLatin1String("localhost") || host.startsWith(QLatin1String("127.")) ||
         host == QLatin1String("::1");
}

// At most bytes of UTF-8 text, never cutting a character in two.
std::string utf8Prefix(const std::string &text, std::size_t bytes) {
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
    stopping_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void VisitedPageSender::setService(std::optional<OwnSearchService> service) {
  {
    std::lock_guard lock(mutex_);
    service_ = std::move(service);
    // Another service has not refused anything yet.
    resumeAt_ = {};
    pause_ = std::chrono::milliseconds(0);
  }
  changed_.notify_all();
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
    queue_.push_back({false, url, utf8Prefix(title, kMaxVisitedTitleBytes),
                      utf8Prefix(text, kMaxVisitedTextBytes)});
    queuedBytes_ += queue_.back().bytes();
    keepWithinBounds();
  }
  changed_.notify_all();
  return true;
}

bool VisitedPageSender::clear() {
  {
    std::lock_guard lock(mutex_);
    if (!service_) return false;
    for (const Job &job : queue_) counts_.dropped += job.removal ? 0 : 1;
    queue_.clear();
    queue_.push_back({true, {}, {}, {}});
    queuedBytes_ = 0;
    ++removals_;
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
  return changed_.wait_for(lock, most, [this] { return queue_.empty() && !busy_; });
}

void VisitedPageSender::keepWithinBounds() {
  // The newest pages are the ones the user is reading; the oldest give way (a removal never
  // does: the index must forget what was sent before it).
  while (queue_.size() > kMaxQueued || queuedBytes_ > kMaxQueuedBytes) {
    const auto oldest = std::find_if(queue_.begin(), queue_.end(),
                                     [](const Job &job) { return !job.removal; });
    if (oldest == queue_.end()) return;
    qCInfo(lcFailures, "Too many visited pages wait to be sent to the local search service; "
                       "the oldest, %s, is dropped", oldest->url.c_str());
    queuedBytes_ -= oldest->bytes();
    queue_.erase(oldest);
    ++counts_.dropped;
  }
}

void VisitedPageSender::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    // The service refused the last page for now: nothing goes before the pause is over.
    if (std::chrono::steady_clock::now() < resumeAt_) {
      const auto until = resumeAt_;
      changed_.wait_until(lock, until, [this, until] { return stopping_ || resumeAt_ != until; });
      continue;
    }
    Job job = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= job.bytes();
    const std::size_t removals = removals_;
    const std::optional<OwnSearchService> service = service_;
    busy_ = true;
    lock.unlock();
    const Sent sent = service ? send(job, *service) : Sent::Failed;
    lock.lock();
    busy_ = false;
    if (sent == Sent::NotNow) {
      pause_ = pause_.count() == 0 ? kFirstPause : std::min(pause_ * 2, kLongestPause);
      resumeAt_ = std::chrono::steady_clock::now() + pause_;
      if (job.removal || removals == removals_) {
        // Still the oldest: it goes first once the pause is over, unless the bounds say it
        // must give way to newer pages.
        queuedBytes_ += job.bytes();
        queue_.push_front(std::move(job));
        ++counts_.kept;
        keepWithinBounds();
      } else {
        ++counts_.dropped;  // the visits were cleared meanwhile: it would be removed at once
      }
    } else {
      pause_ = std::chrono::milliseconds(0);
      resumeAt_ = {};
      ++(sent == Sent::Taken ? counts_.sent : counts_.failed);
    }
    changed_.notify_all();
  }
}

VisitedPageSender::Sent VisitedPageSender::send(const Job &job, const OwnSearchService &service) {
  std::optional<std::string> read = ReadServiceSecret(service.secretFile);
  if (!read) {
    qCInfo(lcFailures, "The local search service's secret cannot be read; visited pages are "
                       "not indexed");
    return Sent::Failed;
  }
  const Secret secret{std::move(*read)};
  if (!provesItIsOurs(service, secret.bytes)) {
    qCInfo(lcFailures, "The service at %s did not prove that it is the program's own; the "
                       "visited page was not sent", LocalServiceBase(service).c_str());
    return Sent::Failed;
  }
  const std::string method = job.removal ? "DELETE" : "POST";
  const std::string payload = job.removal ? std::string() : VisitedPageBody(job.url, job.title, job.text);
  const std::string time = std::to_string(static_cast<long long>(std::time(nullptr)));
  const std::vector<std::string> headers{
      "Content-Type: text/plain; charset=utf-8", "Expect:",
      std::string(kRequestTimeHeader) + ": " + time,
      std::string(kRequestMacHeader) + ": " +
          VisitedPagesMac(secret.bytes, method, kVisitedPagesPath, time, payload)};
  std::string answer;
  const long status =
      LocalServiceExchange(service, method, kVisitedPagesPath, headers, payload, answer);
  const char *what = job.removal ? "removal of the visited pages" : "visited page";
  if (status == 202) return Sent::Taken;
  // Its queue or its disk is full: the page is kept and offered again later.
  if (status == 503 || status == 507) {
    qCInfo(lcFailures, "The local search service cannot keep the %s just now (HTTP status %ld); "
                       "it is offered again later", what, status);
    return Sent::NotNow;
  }
  if (status != 0)
    qCInfo(lcFailures, "The local search service did not take the %s: HTTP status %ld", what,
           status);
  return Sent::Failed;
}

}  // namespace trawlix
