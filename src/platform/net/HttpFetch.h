#pragma once

#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>

namespace trawlix {

// A fetch that did not give a usable answer; what() is a text for the user, e.g. "Could not
// resolve host: nosuch.invalid" or "The page at http://a.test/ answered 404 Not Found".
class FetchError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// How a fetch behaves; the defaults suit a page that a user asked for.
struct FetchOptions {
  std::chrono::milliseconds connectTimeout{10'000};
  std::chrono::milliseconds totalTimeout{60'000};
  std::size_t maxBodyBytes = 16u * 1024u * 1024u;
  std::string userAgent = "Trawlix/3.0";
  bool followRedirects = true;  // at most 10, http and https only
  bool failOnHttpError = false;  // a status of 400 or more throws FetchError
};

// What the server answered, after any redirects.
struct FetchResult {
  long status = 0;
  std::string body;          // as received, after any content coding is undone
  std::string contentType;   // the Content-Type header as sent, empty when there was none
  std::string effectiveUrl;  // the address that gave this answer
};

// One blocking GET of an http or https address over libcurl. Proxies come from the usual
// environment variables. Safe to call from several threads at once. Throws FetchError on a bad
// address, a network failure, a time-out, a body larger than the cap and, when asked, an HTTP
// error status.
FetchResult HttpGet(const std::string &url, const FetchOptions &options = {});

}  // namespace trawlix
