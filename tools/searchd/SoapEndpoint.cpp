#include "searchd/SoapEndpoint.h"

#include "searchd/Pages.h"

#include "text/Utf8Repair.h"

#include <exception>
#include <sstream>
#include <utility>

namespace trawlix::searchd {

namespace {

constexpr soap_mode kMode = SOAP_C_UTFSTRING | SOAP_ENC_PLAIN;

}  // namespace

SoapEndpoint::SoapEndpoint(Searcher &searcher, KeyStore &keys)
    // No HTTP framing from gSOAP (the server does that); answers go out as plain trees, which
    // spares the pass that looks for shared nodes.
    : GoogleSearchServiceService(kMode, kMode | SOAP_XML_TREE), searcher_(searcher), keys_(keys) {
  soap->maxlevel = 32;     // nesting depth of the request
  soap->maxoccurs = 100;   // items of any array in the request
  soap->maxlength = 256 * 1024;
}

HttpResponse SoapEndpoint::handle(const std::string &body, const std::string &base) {
  base_ = base;
  // gSOAP decodes UTF-8 leniently (the overlong "C0 AF" would be a "/" in the query): it reads
  // the request only once that is valid.
  const std::string repaired = IsValidUtf8(body) ? std::string() : RepairUtf8(body);
  const std::string &request = repaired.empty() ? body : repaired;
  std::istringstream in(request);
  std::ostringstream out;
  soap->is = &in;
  soap->os = &out;
  soap->length = request.size();
  HttpResponse response;
  response.contentType = "text/xml; charset=utf-8";
  if (soap_begin_serve(soap) != SOAP_OK || dispatch() != SOAP_OK) {
    // SOAP 1.1 sends every fault with status 500.
    response.status = 500;
    out.str({});
    soap_send_fault(soap);
  }
  response.body = out.str();
  soap_destroy(soap);
  soap_end(soap);
  soap->is = nullptr;
  soap->os = nullptr;
  // An index that cannot be read is no fault of the request: the caller answers for it as it
  // does on every other page.
  if (indexFailure_) std::rethrow_exception(std::exchange(indexFailure_, nullptr));
  return response;
}

int SoapEndpoint::fault(const std::string &message) {
  return soap_receiverfault(soap_strdup(soap, (kFaultPrefix + message).c_str()), nullptr);
}

template <typename Work> int SoapEndpoint::guarded(const std::string &key, Work work) {
  if (!keys_.accepts(key)) return fault("Invalid authorization key: " + RepairUtf8(key));
  try {
    work();
    return SOAP_OK;
  } catch (const RequestError &refused) {
    return fault(refused.what());
  } catch (const Xapian::Error &failure) {
    // Kept until gSOAP has let go of this request, then thrown on from handle().
    indexFailure_ = std::current_exception();
    return fault("The search index failed: " + failure.get_description());
  }
}

int SoapEndpoint::doGetCachedPage(const std::string &key, const std::string &url,
                                  ns1__doGetCachedPageResponse &r) {
  return guarded(key, [&] {
    // A character reference may still name a surrogate or a code point past Unicode.
    const std::optional<std::string> page = searcher_.cachedPage(RepairUtf8(url));
    // Not in the index: an empty page, as the old service answered for pages it had not kept.
    const std::string bytes = page.value_or(std::string());
    r.return_.__size = static_cast<int>(bytes.size());
    r.return_.__ptr = static_cast<unsigned char *>(soap_malloc(soap, bytes.size() + 1));
    std::copy(bytes.begin(), bytes.end(), r.return_.__ptr);
  });
}

int SoapEndpoint::doSpellingSuggestion(const std::string &key, const std::string &phrase,
                                       ns1__doSpellingSuggestionResponse &r) {
  return guarded(key,
                 [&] { r.return_ = RepairUtf8(searcher_.spellingSuggestion(RepairUtf8(phrase))); });
}

int SoapEndpoint::doGoogleSearch(const std::string &key, const std::string &q, int start,
                                 int maxResults, bool filter, const std::string &,
                                 bool, const std::string &, const std::string &,
                                 const std::string &, ns1__doGoogleSearchResponse &r) {
  // restrict, safeSearch, lr, ie and oe are accepted and have no effect: the index has no
  // country, topic, language or adult-content data, and text is always UTF-8.
  return guarded(key, [&] {
    SearchRequest request;
    request.q = RepairUtf8(q);
    request.start = start;
    request.maxResults = maxResults;
    request.filter = filter;
    const SearchAnswer answer = searcher_.search(request);

    auto *result = soap_new_ns1__GoogleSearchResult(soap);
    result->documentFiltering = answer.filtered;
    result->estimatedTotalResultsCount =
        static_cast<int>(std::min<std::uint64_t>(answer.estimated, 0x7fffffff));
    result->estimateIsExact = answer.exact;
    result->searchQuery = request.q;
    result->startIndex = answer.startIndex;
    result->endIndex = answer.endIndex;
    result->searchTime = answer.seconds;
    result->resultElements = soap_new_ResultElementArray(soap);
    const int count = static_cast<int>(answer.hits.size());
    result->resultElements->__size = count;
    result->resultElements->__ptr = count > 0 ? soap_new_ns1__ResultElement(soap, count) : nullptr;
    for (int i = 0; i < count; ++i) {
      const Hit &hit = answer.hits[static_cast<std::size_t>(i)];
      ns1__ResultElement &element = result->resultElements->__ptr[i];
      // gSOAP writes the bytes as they are: whatever the index holds, the answer is UTF-8.
      element.summary = RepairUtf8(hit.summary);
      element.URL = RepairUtf8(DisplayAddress(hit.url, base_));
      element.snippet = RepairUtf8(hit.snippet);
      element.title = RepairUtf8(hit.title);
      element.cachedSize = hit.cachedSize;
      element.relatedInformationPresent = false;
      element.hostName = RepairUtf8(hit.hostName);
      element.directoryCategory = nullptr;
    }
    result->directoryCategories = soap_new_DirectoryCategoryArray(soap);
    result->directoryCategories->__size = 0;
    result->directoryCategories->__ptr = nullptr;
    r.return_ = result;
  });
}

}  // namespace trawlix::searchd
