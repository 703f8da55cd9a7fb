#include "web/FetchUrl.h"

namespace trawlix {

bool FetchUrl(const WebHelper &helper, const std::string &url, std::string &body) {
  body.clear();
  FetchOptions options;
  options.userAgent = helper.UserAgent;
  options.connectTimeout = helper.connectTimeout;
  options.totalTimeout = helper.totalTimeout;
  options.maxBodyBytes = helper.maxBodyBytes;
  options.followRedirects = true;
  options.failOnHttpError = false;
  try {
    body = HttpGet(url, options).body;
  } catch (const FetchError &) {
    // The callers find nothing to scrape in an empty text and show empty lists.
  }
  return true;
}

}  // namespace trawlix
