#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace trawlix::test {

// One request as the loopback server received it. Parameters an operation does not carry keep
// their defaults.
struct RecordedRequest {
  std::string operation;   // "doGoogleSearch", "doSpellingSuggestion" or "doGetCachedPage"
  std::string path;        // the HTTP request path, e.g. "/search/beta2"
  // The SOAPAction header as the server's HTTP layer hands it over: gSOAP strips one pair of
  // surrounding double quotes, so a client sending "urn:GoogleSearchAction" (quoted) and one
  // sending it bare both record urn:GoogleSearchAction.
  std::string soapAction;
  std::string key;
  // doGoogleSearch
  std::string q;
  int start = 0;
  int maxResults = 0;
  bool filter = false;
  std::string restrict;
  bool safeSearch = false;
  std::string lr;
  std::string ie;
  std::string oe;
  // doSpellingSuggestion
  std::string phrase;
  // doGetCachedPage
  std::string url;
};

// The search service on 127.0.0.1 for tests, built on the server skeleton generated from the same
// interface header as the client, so both ends agree on the wire by construction. It answers
// doGoogleSearch with numbered results, can be scripted to fail a given request in the ways a
// real service or network fails, and records every request it receives.
//
// Answers: a doGoogleSearch with start S gets min(maxResults, elements per answer) elements; the
// element at position j has number n = S + j, title "Title <n>", URL
// "http://example.test/page<n>", snippet "Snippet <n>", empty summary, cachedSize "1k" and
// hostName "example.test"; startIndex is S + 1, endIndex S + count, searchQuery the q received,
// estimatedTotalResultsCount kEstimatedTotal. doSpellingSuggestion answers
// "suggestion for <phrase>"; doGetCachedPage the bytes of "<html>cached <url></html>".
// GET /GoogleSearch.wsdl serves the generated service description pointing at endpoint(); any
// other GET gets 404.
//
// Scripts are indexed by the 0-based number of the doGoogleSearch request ("block k"); the other
// operations do not count. Every setter may be called while the server runs.
class LoopbackSoapServer {
public:
  enum class Failure {
    Fault,      // a SOAP fault: SOAP-ENV:Server, "Exception from service object: Invalid
                // authorization key: <key>"
    Drop,       // the connection is closed without any answer
    Slow,       // the normal answer, after slowDelay (cut short when the server goes away)
    Truncated,  // HTTP 200 whose Content-Length promises more than the half envelope sent
    Malformed,  // HTTP 200 whose body is not well-formed XML
    Oversized,  // a valid-looking answer of kOversizedBytes, streamed
  };

  static constexpr int kEstimatedTotal = 1000;
  // More than 6 MB, and more than the client's default cap on an answer, so that the answer is
  // refused on size whichever of the two limits a caller uses.
  static constexpr std::size_t kOversizedBytes = 9u * 1024u * 1024u;

  // Binds an ephemeral port on 127.0.0.1 and starts serving; throws std::runtime_error when the
  // port cannot be bound.
  LoopbackSoapServer();
  // Stops at once: a pending slow answer is abandoned and a connected client is cut off.
  ~LoopbackSoapServer();
  LoopbackSoapServer(const LoopbackSoapServer &) = delete;
  LoopbackSoapServer &operator=(const LoopbackSoapServer &) = delete;

  int port() const;
  std::string baseUrl() const;   // "http://127.0.0.1:<port>"
  std::string endpoint() const;  // baseUrl() + "/search/beta2"

  void setElementsPerAnswer(int n);     // for every request; 10 at start
  void setElementsAt(int request, int n);
  void setFailureAt(int request, Failure failure);  // replaces a raw answer set for that request
  void setSlowDelay(std::chrono::milliseconds delay);  // 3 s at start
  // Result addresses become <base>/page<n> (a loopback page server, say) in normal answers.
  void setPageBase(std::string base);
  // Sends xmlBody verbatim as an HTTP 200 text/xml answer to doGoogleSearch request `request`.
  void setRawAnswerAt(int request, std::string xmlBody);  // replaces a failure set for it
  // Sends xmlBody verbatim to every request of any operation that has no script of its own.
  void setRawAnswer(std::string xmlBody);

  // Every request received so far, oldest first; safe to call while the server runs.
  std::vector<RecordedRequest> requests() const;

private:
  struct State;
  friend class LoopbackSkeleton;
  std::unique_ptr<State> state_;
};

}  // namespace trawlix::test
