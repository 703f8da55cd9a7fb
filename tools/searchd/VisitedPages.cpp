#include "searchd/VisitedPages.h"

#include "searchd/Text.h"

#include "platform/VisitedPagesWire.h"

#include <algorithm>
#include <cctype>
#include <ctime>

namespace trawlix::searchd {

namespace {

// The address of a page the program may send: a web page or a local file, written whole,
// without blanks or control characters.
bool usableAddress(const std::string &url) {
  if (url.empty() || url.size() > kMaxVisitedUrlBytes) return false;
  if (!url.starts_with("http://") && !url.starts_with("https://") && !url.starts_with("file://"))
    return false;
  return std::none_of(url.begin(), url.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c <= 0x20 || c == 0x7f;
  });
}

// Whether the request names a time close to ours and carries the signature of its method,
// path, time and body under the owner's secret.
bool signedByOwner(const HttpRequest &request, const std::string &secret) {
  const std::string time = request.header("x-trawlix-time");
  if (time.empty() || time.size() > 18 ||
      !std::all_of(time.begin(), time.end(), [](unsigned char c) { return std::isdigit(c); }))
    return false;
  const long long sent = std::stoll(time);
  const long long now = static_cast<long long>(std::time(nullptr));
  if (sent < now - kRequestTimeSlackSeconds || sent > now + kRequestTimeSlackSeconds) return false;
  return SameMac(request.header("x-trawlix-signature"),
                 VisitedPagesMac(secret, request.method, kVisitedPagesPath, time, request.body));
}

}  // namespace

bool VisitQueue::add(VisitedPage page) {
  const std::size_t bytes = page.url.size() + page.title.size() + page.text.size();
  {
    std::lock_guard lock(mutex_);
    if (queue_.size() >= kMaxJobs || bytes_ + bytes > kMaxBytes) return false;
    queue_.push_back({std::move(page), bytes});
    bytes_ += bytes;
    jobs_ = queue_.size();
  }
  ready_.notify_one();
  return true;
}

void VisitQueue::clear() {
  {
    std::lock_guard lock(mutex_);
    queue_.clear();
    queue_.push_back({std::nullopt, 0});
    bytes_ = 0;
    jobs_ = queue_.size();
  }
  ready_.notify_one();
}

std::size_t VisitQueue::applyTo(Indexer &indexer, std::chrono::steady_clock::time_point deadline) {
  std::size_t applied = 0;
  for (;;) {
    Job job;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty() || std::chrono::steady_clock::now() >= deadline) break;
      job = std::move(queue_.front());
      queue_.pop_front();
      bytes_ -= job.bytes;
      jobs_ = queue_.size();
    }
    if (job.page)
      indexer.addVisited(*job.page);
    else
      indexer.removeVisited();
    ++applied;
  }
  if (applied > 0) indexer.commit();
  return applied;
}

void VisitQueue::waitForWork(const std::atomic<bool> &stop, std::chrono::milliseconds most) {
  std::unique_lock lock(mutex_);
  ready_.wait_for(lock, most, [&] { return !queue_.empty() || stop.load(); });
}

void VisitQueue::wake() {
  { std::lock_guard lock(mutex_); }
  ready_.notify_all();
}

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
    queue.clear();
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
  page.title = std::string(Utf8Prefix(page.title, kMaxVisitedTitleBytes));
  if (!queue.add(std::move(page))) {
    HttpResponse response =
        HttpResponse::Text(503, "too many pages are waiting to be indexed; try again later\n");
    response.headers.emplace_back("Retry-After", "5");
    return response;
  }
  return HttpResponse::Text(202, "the page will be indexed\n");
}

}  // namespace trawlix::searchd
