/*
 * Carries out requests to the program's own search service over libcurl. LocalServiceHandle sets
 * up a handle that speaks only plain http to one address, and LocalServiceExchange and
 * LocalServiceGet build on it. They add the proof headers from ServiceRequestProof and a write
 * callback that enforces a byte cap, and LocalServiceGet also adds a cancel check. No state is
 * kept between calls: each call makes, uses and drops its own handle and header list.
 */
#include "platform/net/LocalServiceHttp.h"

#include "platform/desktop/FailureLog.h"
#include "platform/net/OwnServiceProof.h"

#include "platform/net/Curl.h"

#include <memory>

namespace trawlix {

namespace {

// Answers to LocalServiceExchange stop at this size; a longer answer ends the transfer.
constexpr std::size_t kMaxAnswerBytes = 4096;
constexpr long kConnectMs = 2000;

// Returning 0 instead of bytes makes libcurl end the transfer with a write error, so an answer
// over the cap gives a status of 0. It appends to the caller's string, which is not cleared first.
std::size_t collect(char *data, std::size_t size, std::size_t count, void *user) {
  auto *answer = static_cast<std::string *>(user);
  const std::size_t bytes = size * count;
  if (answer->size() + bytes > kMaxAnswerBytes) return 0;
  answer->append(data, bytes);
  return bytes;
}

// A document's answer as it arrives, within its cap.
struct DocumentSink {
  std::string *body;
  std::size_t maxBytes;
  // Set by collectDocument so that the failure text can tell a cut-off answer from a network
  // error.
  bool tooLarge = false;
};

std::size_t collectDocument(char *data, std::size_t size, std::size_t count, void *user) {
  auto *sink = static_cast<DocumentSink *>(user);
  const std::size_t bytes = size * count;
  if (sink->body->size() + bytes > sink->maxBytes) {
    sink->tooLarge = true;
    return 0;
  }
  sink->body->append(data, bytes);
  return bytes;
}

// Returning nonzero aborts the transfer; a null flag never cancels it.
int checkCancelled(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const auto *cancelled = static_cast<const std::atomic<bool> *>(user);
  return cancelled != nullptr && cancelled->load() ? 1 : 0;
}

// A handle for one exchange with the local service: plain http straight to it (never through a
// proxy, never redirected, no signals), within the connect time and the whole budget; null when
// none can be made.
CurlEasy LocalServiceHandle(const std::string &url, long answerBudgetMs) {
  CurlEasy easy = NewCurlEasy();
  if (!easy) return easy;
  CURL *h = easy.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // Only http is allowed and redirects are not followed, so the request goes to this address
  // alone.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // libcurl's time-outs then use no signals, which lets several threads run exchanges at once.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kConnectMs);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, answerBudgetMs);
  return easy;
}

}  // namespace

std::string LocalServiceBase(const OwnSearchService &service) {
  const bool v6 = service.address.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + service.address + "]" : service.address) + ":" +
         std::to_string(service.port);
}

long LocalServiceExchange(const OwnSearchService &service, const std::string &method,
                          const std::string &target, const std::vector<std::string> &headers,
                          const std::string &payload, std::string &body, long answerBudgetMs) {
  CurlEasy easy =
      LocalServiceHandle(LocalServiceBase(service) + target, answerBudgetMs);
  if (!easy) return 0;
  CURL *h = easy.get();
  // Declared before the perform call so that the header strings are still alive while libcurl
  // sends them.
  CurlList list;
  for (const std::string &header : headers)
    AppendHeader(list, header.c_str());
  for (const std::string &header : ServiceRequestProof(service, method, target))
    AppendHeader(list, header.c_str());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  if (method == "POST") {
    // libcurl does not copy POSTFIELDS, so payload must stay alive until curl_easy_perform
    // returns.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, payload.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(payload.size()));
  } else if (method != "GET") {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
  }
  if (list) curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    qCInfo(lcFailures, "The local search service could not be reached: %s",
           curl_easy_strerror(code));
    return 0;
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

LocalServiceDocument LocalServiceGet(const OwnSearchService &service, const std::string &target,
                                     std::size_t maxBytes, long answerBudgetMs,
                                     const std::atomic<bool> *cancelled) {
  LocalServiceDocument answer;
  CurlEasy easy =
      LocalServiceHandle(LocalServiceBase(service) + target, answerBudgetMs);
  if (!easy) {
    answer.failure = "no HTTP client could be made";
    return answer;
  }
  CURL *h = easy.get();
  DocumentSink sink{&answer.body, maxBytes};
  CurlList list;
  for (const std::string &header : ServiceRequestProof(service, "GET", target))
    AppendHeader(list, header.c_str());
  if (list) curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collectDocument);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  // Progress calls are off by default; turning them on is what lets checkCancelled run during the
  // transfer.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, checkCancelled);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, cancelled);
  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    // A cut-off or cancelled transfer leaves part of a body behind, which is cleared here so that
    // callers see none.
    answer.body.clear();
    // With a maxBytes of 8388608, the text reads "the document is larger than 8 MiB".
    answer.failure = sink.tooLarge ? "the document is larger than " +
                                         std::to_string(maxBytes / (1024 * 1024)) + " MiB"
                                   : curl_easy_strerror(code);
    qCInfo(lcFailures, "A document of the local search service could not be fetched: %s",
           answer.failure.c_str());
    return answer;
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
  const char *type = nullptr;
  // The type string belongs to the handle, so it is copied before the handle goes.
  if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr)
    answer.contentType = type;
  return answer;
}

}  // namespace trawlix
