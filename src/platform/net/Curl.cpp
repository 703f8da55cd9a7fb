/*
 * Sets libcurl up once and hands out easy handles and header lists owned by the deleters in its
 * header.
 */
#include "platform/net/Curl.h"

#include <cstdlib>

namespace trawlix {

bool InitCurl() {
  // A function-local static runs its initialiser once, even across threads, so a failed set-up is
  // remembered and never retried.
  static const bool ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return ready;
}

CurlEasy NewCurlEasy() {
  if (!InitCurl()) return nullptr;
  return CurlEasy(curl_easy_init());
}

void AppendHeader(CurlList &list, const char *line) {
  // On success the old nodes are part of the longer list, so they are released rather than freed;
  // on failure the list stays untouched.
  if (curl_slist *longer = curl_slist_append(list.get(), line)) {
    (void)list.release();
    list.reset(longer);
  }
}

void UseSystemTrust(CURL *handle) {
  if (const char *file = std::getenv("SSL_CERT_FILE"); file && *file)
    curl_easy_setopt(handle, CURLOPT_CAINFO, file);
  if (const char *dir = std::getenv("SSL_CERT_DIR"); dir && *dir)
    curl_easy_setopt(handle, CURLOPT_CAPATH, dir);
}

}  // namespace trawlix
