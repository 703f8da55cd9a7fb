/*
 * Talks HTTP to the user's own search service through libcurl: LocalServiceBase builds the base
 * address from the service's host and port, and LocalServiceExchange makes one request, collecting
 * at most kMaxAnswerBytes of answer and returning the status, or 0 when no answer was had.
 */
#include "platform/LocalServiceHttp.h"

#include "platform/FailureLog.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace trawlix {

namespace {

constexpr std::size_t kMaxAnswerBytes = 4096;
constexpr long kConnectMs = 2000;

// Returning fewer bytes than offered makes libcurl end the transfer with an error, so an answer
// that would pass the cap turns the whole exchange into 0; the cap also counts what body held
// before the call.
std::size_t collect(char *data, std::size_t size, std::size_t count, void *user) {
  auto *answer = static_cast<std::string *>(user);
  const std::size_t bytes = size * count;
  if (answer->size() + bytes > kMaxAnswerBytes) return 0;
  answer->append(data, bytes);
  return bytes;
}

struct CurlDeleter {
  void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
  void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

}  // namespace

std::string LocalServiceBase(const OwnSearchService &service) {
  const bool v6 = service.address.find(':') != std::string::npos;
  return "http://" + (v6 ? "[" + service.address + "]" : service.address) + ":" +
         std::to_string(service.port);
}

long LocalServiceExchange(const std::string &method, const std::string &url,
                          const std::vector<std::string> &headers, const std::string &payload,
                          std::string &body, long answerBudgetMs) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, CurlDeleter> easy(curl_easy_init());
  if (!easy) return 0;
  CURL *h = easy.get();
  std::unique_ptr<curl_slist, CurlDeleter> list;
  for (const std::string &header : headers)
    list.reset(curl_slist_append(list.release(), header.c_str()));
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // Only plain HTTP, never through a proxy and without following redirects, so a redirect comes
  // back as its own status; NOSIGNAL keeps timeouts from relying on signals when called from
  // worker threads.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, kConnectMs);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, answerBudgetMs);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  if (method == "POST") {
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

}  // namespace trawlix
