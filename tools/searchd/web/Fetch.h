#pragma once

// The one way the service reaches a web source or a page: libcurl with a deadline for the whole
// request, a size cap enforced while receiving, and redirects only between http and https.

#include "searchd/web/WebSearch.h"

#include <mutex>
#include <string>
#include <vector>

namespace trawlix::searchd::web {

// A completed HTTP exchange (status 200).
struct FetchResult {
  std::string url;  // after redirects
  std::string contentType;
  std::string body;
};

// The open connections to one web source, kept between its requests: a few curl handles, each
// with its connections and name look-ups, lent to one request at a time. A source asked for
// page after page then costs no new connection (nor TLS handshake) per page.
class Connections {
public:
  Connections() = default;
  Connections(const Connections &) = delete;
  Connections &operator=(const Connections &) = delete;
  ~Connections();

  void *take();             // an idle handle, or nullptr when none is left
  void give(void *handle);  // back for the next request, or closed when enough are kept

private:
  std::mutex mutex_;
  std::vector<void *> idle_;  // CURL handles
};

// GETs url within limits. accept is sent as the Accept header. connections, when given, lends
// the handle and takes it back. redirect, when given, makes a redirect the caller's to judge: it
// is not followed, and its target is set there (with nothing else of the answer). Throws
// SourceError with a short reason: "no answer in 4 s", "HTTP 502", "answer larger than 2 MB",
// "more than 3 redirects", "redirected to a non-web address", "cannot connect", ...
FetchResult Fetch(const std::string &url, const FetchLimits &limits, const char *accept,
                  Connections *connections = nullptr, std::string *redirect = nullptr);

// Whether url is an absolute http or https address with a host.
bool IsWebAddress(const std::string &url);

// "4 s", "0.5 s": how a deadline reads in a reason.
std::string Seconds(std::chrono::milliseconds duration);
// "2 MB", "512 kB".
std::string Size(std::size_t bytes);

}  // namespace trawlix::searchd::web
