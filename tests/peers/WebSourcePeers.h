#pragma once

#include "peers/LoopbackHttpServer.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace trawlix::test {

// The XML namespace OpenSearch 1.1 documents declare; a wire value of that format, written as the
// engines write it.
inline constexpr const char *kOpenSearchNamespace = "http://a9.com/-/spec/opensearch/1.1/";

// One result as a scripted web source holds it. Its bytes go out as they are: HTML, entities
// and bytes that are no UTF-8 reach the client as an engine would send them.
struct PeerResult {
  std::string url;
  std::string title;
  std::string content;
  std::string published;
  std::uint64_t size = 0;  // YaCy's "size"
};

// n results "https://<host>/<word>/<i>" titled "<word> result <i>", i counted from 1.
std::vector<PeerResult> NumberedResults(const std::string &host, const std::string &word, int n);

enum class WebFormat {
  SearXNG,         // /search?q=&format=json&pageno=N, /autocompleter?q=
  YaCy,            // /yacysearch.json?query=&startRecord=&maximumRecords=, /suggest.json?q=
  OpenSearchRss,   // /opensearch.xml; RSS results by {startIndex} and {count}; /os/suggest
  OpenSearchAtom,  // /opensearch.xml; Atom results by {startPage} and {count}; /os/suggest
};

// A web search engine on loopback that answers in one source's real format from a scripted
// corpus: the results of each query, paged as that engine pages (SearXNG in pages of sizes of
// its own choosing, YaCy and OpenSearch by the client's start and count), with totals,
// corrections and completions. The server underneath takes hanging, delays and fixed pages
// for the failure cases.
class WebSourcePeer {
public:
  explicit WebSourcePeer(WebFormat format);
  WebSourcePeer(const WebSourcePeer &) = delete;
  WebSourcePeer &operator=(const WebSourcePeer &) = delete;

  // What the service is given: "searxng:http://127.0.0.1:PORT", "yacy:...",
  // "opensearch:http://127.0.0.1:PORT/opensearch.xml".
  std::string entry() const;
  // The path results are asked on ("/search", "/yacysearch.json", "/os/search").
  std::string resultsPath() const;
  LoopbackHttpServer &server() { return server_; }

  void setResults(const std::string &query, std::vector<PeerResult> results);
  // Every query without results of its own gets n numbered results on host "<word>.example"
  // (0, the default: none).
  void setAnyQuery(int n);
  // SearXNG: the size of page 1, 2, ...; the last size holds for the pages after. {10} unless
  // set. Other formats page as asked.
  void setPageSizes(std::vector<int> sizes);
  // The count the answers claim; the true count unless set. For SearXNG 0 means unknown.
  void setReportedTotal(std::optional<std::uint64_t> total);
  void setCorrections(const std::string &query, std::vector<std::string> corrections);
  void setCompletions(const std::string &prefix, std::vector<std::string> completions);

  // Result pages served so far (descriptions and completions not counted).
  int resultRequests() const { return resultRequests_.load(); }

private:
  HttpPage results(const std::string &rawQuery);
  HttpPage completions(const std::string &rawQuery);
  std::vector<PeerResult> corpus(const std::string &query) const;  // under mutex_

  WebFormat format_;
  LoopbackHttpServer server_;
  mutable std::mutex mutex_;
  std::map<std::string, std::vector<PeerResult>> results_;
  std::map<std::string, std::vector<std::string>> corrections_;
  std::map<std::string, std::vector<std::string>> completions_;
  int anyQuery_ = 0;
  std::vector<int> pageSizes_{10};
  std::optional<std::uint64_t> reportedTotal_;
  std::atomic<int> resultRequests_{0};
};

}  // namespace trawlix::test
