#pragma once

#include "platform/net/HttpFetch.h"

#include <chrono>
#include <cstddef>
#include <string>

namespace trawlix {

// What a caller of FetchUrl announces and how long it waits: filled by the caller before each
// fetch. The limits default to those of every other fetch of the program.
struct WebHelper {
  std::string UserAgent;
  std::chrono::milliseconds connectTimeout = FetchOptions{}.connectTimeout;
  std::chrono::milliseconds totalTimeout = FetchOptions{}.totalTimeout;
  std::size_t maxBodyBytes = FetchOptions{}.maxBodyBytes;
};

// The user agent the suggestion services are asked with: they shape their pages for a browser.
inline constexpr const char *kBrowserUserAgent =
    "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1)";

// Fetches url with a plain GET (proxies from the environment, redirects followed) and puts the
// whole body into body, zero bytes included, whatever the status of the answer. The URL is used
// as given. A failure of any kind (no connection, a time-out, a body over the cap) leaves body
// empty; nothing is thrown and nothing is shown. Always returns true. Blocks until done: call it
// off the user-interface thread.
bool FetchUrl(const WebHelper &helper, const std::string &url, std::string &body);

}  // namespace trawlix
