#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace trawlix {

struct ServiceHosts;

// One directory category of a result, as the search service describes it.
struct DirectoryCategory {
  std::string fullViewableName;
  std::string specialEncoding;
};

// One search result as the service sent it; texts are UTF-8, markup kept as sent.
struct ResultElement {
  std::string summary;
  std::string URL;
  std::string snippet;
  std::string title;
  std::string cachedSize;
  bool relatedInformationPresent = false;
  std::string hostName;
  std::unique_ptr<DirectoryCategory> directoryCategory;  // owned; none when the answer has none
  std::string directoryTitle;
};

using ResultElementArray = std::vector<ResultElement>;
using DirectoryCategoryArray = std::vector<DirectoryCategory>;

// The answer of doGoogleSearch. The caller owns it and, through it, every element.
struct GoogleSearchResult {
  bool documentFiltering = false;
  std::string searchComments;
  int estimatedTotalResultsCount = 0;
  bool estimateIsExact = false;
  ResultElementArray resultElements;
  std::string searchQuery;
  int startIndex = 0;
  int endIndex = 0;
  std::string searchTips;
  DirectoryCategoryArray directoryCategories;
  double searchTime = 0.0;
};

// A failed call: no connection, an HTTP error, a malformed or oversized answer, or a SOAP fault.
class SoapError : public std::runtime_error {
public:
  SoapError(const std::string &message, std::string faultcode = {}, std::string faultstring = {})
      : std::runtime_error(message), faultcode_(std::move(faultcode)),
        faultstring_(std::move(faultstring)) {}
  // Empty unless the service answered with a SOAP fault.
  const std::string &faultcode() const { return faultcode_; }
  const std::string &faultstring() const { return faultstring_; }
  // The cause in a few words for a person: the service's fault string, the HTTP status, or what
  // became of the connection ("Connection refused", a time-out). The message when nothing better
  // is known.
  std::string cause() const { return cause_.empty() ? std::string(what()) : cause_; }
  void setCause(std::string cause) { cause_ = std::move(cause); }

private:
  std::string cause_;
  std::string faultcode_;
  std::string faultstring_;
};

// Settings of the SOAP-over-HTTP transport. Every call is bounded: a peer that never answers, or
// answers without end, costs at most these limits.
struct SoapTransport {
  int connectTimeoutSeconds = 10;
  int receiveTimeoutSeconds = 30;   // longest stall while reading or writing
  int transferTimeoutSeconds = 60;  // longest whole exchange, from connecting to the last byte
  std::size_t maxAnswerBytes = 8u * 1024u * 1024u;  // any answer; a cached page is one field
  // An answer to a search or a spelling question: ten results take 8 to 15 kB, so the 50
  // answers of 500 results never hold more than a few megabytes.
  std::size_t maxSearchAnswerBytes = 128u * 1024u;
  // A title or snippet is a few hundred bytes; a text field past this makes a search answer
  // malformed. Cached pages are bounded by maxAnswerBytes alone.
  std::size_t maxFieldBytes = 64u * 1024u;
  // A search answer holds at most 10 results; a declared array size past this is refused before
  // anything is allocated for it.
  std::size_t maxArrayElements = 16;
};

// The search service's port: its three operations, called with the parameter names and in the
// order of the service's interface. Each call blocks until the answer is decoded or the call has
// failed with SoapError. A port is used by one thread at a time.
class GoogleSearchPort {
public:
  virtual ~GoogleSearchPort() = default;

  virtual std::vector<unsigned char> doGetCachedPage(const std::string &key,
                                                     const std::string &url) = 0;
  virtual std::string doSpellingSuggestion(const std::string &key, const std::string &phrase) = 0;
  virtual std::unique_ptr<GoogleSearchResult>
  doGoogleSearch(const std::string &key, const std::string &q, int start, int maxResults,
                 bool filter, const std::string &restrict, bool safeSearch, const std::string &lr,
                 const std::string &ie, const std::string &oe) = 0;

  // The address the calls go to.
  virtual std::string endpoint() const = 0;
};

// The default addresses on the search API host of hosts: the SOAP endpoint and the service
// description.
std::string DefaultSearchEndpoint(const ServiceHosts &hosts);
std::string DefaultServiceDescription(const ServiceHosts &hosts);

// Binds the port to a transport. https addresses are verified against the system's certificate
// authorities and the host name; an untrusted peer fails the call. address is the endpoint, or
// with useWSDL the description document, whose address of port "GoogleSearchPort" of service
// "GoogleSearchService" is then used; the defaults above give both on the search API host. An
// empty address is a SoapError. Without a transport, a new one with default settings is made and
// owned by the port. Throws SoapError.
std::shared_ptr<GoogleSearchPort> MakeGoogleSearchPort(bool useWSDL, const std::string &address,
                                                       std::shared_ptr<SoapTransport> transport);

// Finds the SOAP address of a port of a service in a service description; empty when absent.
std::string FindServiceAddress(const std::string &wsdl, const std::string &service,
                               const std::string &port);

}  // namespace trawlix
