#pragma once

#include "searchd/Http.h"
#include "searchd/KeyStore.h"
#include "searchd/Searcher.h"
#include "searchd/VisitedPages.h"
#include "searchd/web/WebSearch.h"

#include "soapGoogleSearchServiceService.h"

#include <exception>
#include <functional>
#include <string>

namespace trawlix::searchd {

// What the SOAP operations reach beyond the index when the user named web sources.
struct WebGateway {
  web::WebSearch *search = nullptr;
  // Where the cached copies fetched for web results go to be indexed, as visited pages do.
  VisitQueue *pages = nullptr;
  web::FetchLimits limits;
};

// The SOAP operations of the search service on the server skeleton generated from the same
// interface header as the program's client, so both ends agree on the wire by construction.
// The HTTP layer is the service's own; gSOAP reads the request body and writes the answer
// envelope through string streams. One per answering thread.
class SoapEndpoint final : public GoogleSearchServiceService {
public:
  static constexpr const char *kFaultPrefix = "Exception from service object: ";

  // index: the answering thread's index, opened when first asked for (throws Xapian::Error
  // when it cannot be), so that a merged web search still answers over an index that is gone.
  // Without a gateway (or one without web sources) every answer comes from the index alone.
  SoapEndpoint(std::function<Searcher &()> index, KeyStore &keys, WebGateway gateway = {});

  GoogleSearchServiceService *copy() override { return nullptr; }

  // The answer to one POSTed envelope: 200 with the result, or 500 with a SOAP fault. base:
  // this service's address as the client reached it, for results that it serves itself.
  // Throws the Xapian::Error when the index cannot be opened or read, so that the request is
  // answered as every other one over an unusable index.
  HttpResponse handle(const std::string &body, const std::string &base);

  int doGetCachedPage(const std::string &key, const std::string &url,
                      ns1__doGetCachedPageResponse &r) override;
  int doSpellingSuggestion(const std::string &key, const std::string &phrase,
                           ns1__doSpellingSuggestionResponse &r) override;
  int doGoogleSearch(const std::string &key, const std::string &q, int start, int maxResults,
                     bool filter, const std::string &restrict_, bool safeSearch,
                     const std::string &lr, const std::string &ie, const std::string &oe,
                     ns1__doGoogleSearchResponse &r) override;

private:
  // A fault "Exception from service object: <message>", faultcode SOAP-ENV:Server.
  int fault(const std::string &message);
  // Runs an operation's work after checking the key, turning refusals into faults.
  template <typename Work> int guarded(const std::string &key, Work work);
  bool usesWeb() const { return gateway_.search != nullptr && gateway_.search->hasWebSources(); }
  // The page at url, fetched for a web result the key's search returned, and queued to be
  // indexed so that it is found later without the network. Throws web::SourceError.
  std::string fetchReturnedPage(const std::string &url);

  std::function<Searcher &()> index_;
  KeyStore &keys_;
  WebGateway gateway_;
  std::string base_;
  std::exception_ptr indexFailure_;  // of the request under way
};

}  // namespace trawlix::searchd
