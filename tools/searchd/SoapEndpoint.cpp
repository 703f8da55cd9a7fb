#include "searchd/SoapEndpoint.h"

#include "searchd/HtmlText.h"
#include "searchd/Pages.h"
#include "searchd/Text.h"

#include "platform/wire/VisitedPagesWire.h"
#include "text/Utf8Repair.h"

#include <cstdio>
#include <exception>
#include <sstream>
#include <utility>

namespace trawlix::searchd {

namespace {

constexpr soap_mode kMode = SOAP_C_UTFSTRING | SOAP_ENC_PLAIN;

bool startsWithNoCase(const std::string &text, std::string_view prefix) {
  return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == prefix;
}

// What the index keeps of a fetched page: its title and text when it is HTML or plain text;
// nothing (an empty text) for any other kind.
VisitedPage pageToKeep(const std::string &url, const web::FetchedPage &fetched) {
  VisitedPage page;
  page.url = url;
  const std::string type = Lower(fetched.contentType);
  const bool html = type.find("html") != std::string::npos ||
                    (type.empty() && startsWithNoCase(fetched.body.substr(0, 512), "<!doctype"));
  if (html) {
    PageText text = ExtractHtml(CleanUtf8(fetched.body));
    page.title = std::move(text.title);
    page.text = text.description.empty() ? std::move(text.text)
                                         : text.description + "\n" + text.text;
  } else if (type.starts_with("text/plain") || type.empty()) {
    page.text = CleanUtf8(fetched.body);
  }
  page.title = std::string(Utf8Prefix(page.title, kMaxVisitedTitleBytes));
  page.text = std::string(Utf8Prefix(page.text, kMaxVisitedTextBytes));
  return page;
}

}  // namespace

SoapEndpoint::SoapEndpoint(std::function<Searcher &()> index, KeyStore &keys, WebGateway gateway)
    // No HTTP framing from gSOAP (the server does that); answers go out as plain trees, which
    // spares the pass that looks for shared nodes.
    : GoogleSearchServiceService(kMode, kMode | SOAP_XML_TREE), index_(std::move(index)), keys_(keys),
      gateway_(gateway) {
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
    const std::string address = RepairUtf8(url);
    std::optional<std::string> page = index_().cachedPage(address);
    // A web result the index has no copy of yet is fetched, but only one this key's recent
    // search handed out: the service must not become a way to reach any other address.
    if (!page && usesWeb() && gateway_.search->returnedRecently(key, address)) {
      try {
        page = fetchReturnedPage(address);
      } catch (const web::SourceError &failed) {
        throw RequestError("The page could not be fetched: " + std::string(failed.what()));
      }
    }
    // Not in the index: an empty page, as the old service answered for pages it had not kept.
    const std::string bytes = page.value_or(std::string());
    r.return_.__size = static_cast<int>(bytes.size());
    r.return_.__ptr = static_cast<unsigned char *>(soap_malloc(soap, bytes.size() + 1));
    std::copy(bytes.begin(), bytes.end(), r.return_.__ptr);
  });
}

std::string SoapEndpoint::fetchReturnedPage(const std::string &url) {
  web::FetchedPage fetched = web::FetchPage(url, gateway_.limits);
  VisitedPage page = pageToKeep(url, fetched);
  // Kept under the address the results gave, which later searches and this operation ask by.
  if (gateway_.pages != nullptr && !page.text.empty() && url.size() <= kMaxVisitedUrlBytes) {
    const VisitQueue::Outcome outcome = gateway_.pages->add(std::move(page));
    if (outcome != VisitQueue::Outcome::Queued)
      std::fprintf(stderr, "trawlix-searchd: the page %s cannot be kept for searches offline "
                           "just now (%s)\n", url.c_str(),
                   outcome == VisitQueue::Outcome::NoRoom ? "the disk is full"
                   : outcome == VisitQueue::Outcome::Full ? "too many pages wait to be indexed"
                                                          : "the journal cannot be written");
  }
  return std::move(fetched.body);
}

int SoapEndpoint::doSpellingSuggestion(const std::string &key, const std::string &phrase,
                                       ns1__doSpellingSuggestionResponse &r) {
  return guarded(key, [&] {
    const std::string typed = RepairUtf8(phrase);
    // The engines know far more words than the index: their correction first, when they have
    // one; a phrase out of bounds goes nowhere and is refused by the index's check.
    std::string suggestion;
    if (usesWeb() && typed.size() <= kMaxQueryBytes)
      suggestion = gateway_.search->spellingSuggestion(typed);
    if (suggestion.empty()) suggestion = index_().spellingSuggestion(typed);
    r.return_ = RepairUtf8(suggestion);
  });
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
    web::MergedAnswer merged;
    if (usesWeb()) {
      try {
        merged = gateway_.search->search(key, request);
      } catch (const web::SourceError &failed) {
        // Every source failed, the index included: the reason names each.
        throw RequestError(failed.what());
      }
    } else {
      merged.answer = index_().search(request);
    }
    const SearchAnswer &answer = merged.answer;

    auto *result = soap_new_ns1__GoogleSearchResult(soap);
    result->documentFiltering = answer.filtered;
    result->estimatedTotalResultsCount =
        static_cast<int>(std::min<std::uint64_t>(answer.estimated, 0x7fffffff));
    result->estimateIsExact = answer.exact;
    result->searchQuery = request.q;
    // Which sources were searched and which were left out, for the program's status line.
    result->searchComments = RepairUtf8(merged.comment);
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
