/*
 * Connects the Suggest and Sets queries to FetchUrl with a browser user agent. A failed fetch
 * leaves the page empty, and an empty page gives an empty list.
 */
#include "web/GoogleSuggestions.h"

#include "web/FetchUrl.h"
#include "web/SuggestionPages.h"

namespace trawlix {

namespace {

std::string FetchAsBrowser(const std::string &url) {
  WebHelper helper;
  helper.UserAgent = kBrowserUserAgent;
  std::string body;
  FetchUrl(helper, url, body);
  return body;
}

}  // namespace

std::vector<std::string> GoogleSuggest(const std::string &host, const std::string &phrase) {
  return QuerySuggest(host, phrase, FetchAsBrowser);
}

std::vector<std::string> GoogleSets(const std::string &host, const std::string &items) {
  return QuerySets(host, items, FetchAsBrowser);
}

}  // namespace trawlix
