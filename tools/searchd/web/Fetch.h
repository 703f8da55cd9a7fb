#pragma once

// The one way the service reaches a web source or a page: libcurl with a deadline for the whole
// request, a size cap enforced while receiving, and redirects only between http and https.

#include "searchd/web/WebSearch.h"

#include <string>

namespace trawlix::searchd::web {

// A completed HTTP exchange (status 200).
struct FetchResult {
  std::string url;  // after redirects
  std::string contentType;
  std::string body;
};

// GETs url within limits. accept is sent as the Accept header. Throws SourceError with a short
// reason: "no answer in 4 s", "HTTP 502", "answer larger than 2 MB", "more than 3 redirects",
// "redirected to a non-web address", "cannot connect", ...
FetchResult Fetch(const std::string &url, const FetchLimits &limits, const char *accept);

// Whether url is an absolute http or https address with a host.
bool IsWebAddress(const std::string &url);

// "4 s", "0.5 s": how a deadline reads in a reason.
std::string Seconds(std::chrono::milliseconds duration);
// "2 MB", "512 kB".
std::string Size(std::size_t bytes);

}  // namespace trawlix::searchd::web
