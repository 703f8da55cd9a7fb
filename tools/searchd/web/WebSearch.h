#pragma once

// The service as a gateway to the web search engines its user runs or trusts (SearXNG
// instances, YaCy peers, any engine with an OpenSearch description). Window-free and Qt-free.

#include "searchd/Searcher.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace trawlix::searchd::web {

// A source that could not answer; what() is the short reason the user reads on the status line,
// e.g. "no answer in 4 s", "HTTP 502", "not a SearXNG answer".
class SourceError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// How far the service goes for one request to a web source.
struct FetchLimits {
  std::chrono::milliseconds deadline{4000};  // the whole request, connection included
  std::size_t maxBytes = 2 * 1024 * 1024;    // an answer larger than this is refused
  int maxRedirects = 3;                      // http and https only
};

// One result as a web source gives it: plain text, not yet escaped or highlighted.
struct WebResult {
  std::string url;
  std::string title;
  std::string content;  // the source's snippet, as plain text
  std::string published;
  std::uint64_t size = 0;  // bytes, when the source says
};

// One page of a source's results for a query.
struct WebPage {
  std::vector<WebResult> results;
  std::optional<std::uint64_t> total;  // the source's count, when it gives one (not 0)
  bool totalExact = false;
  bool last = false;  // no page after this one
  std::vector<std::string> corrections;
};

// One web source, named as the user named it ("searxng:https://searx.example").
class WebSource {
public:
  virtual ~WebSource() = default;
  virtual const std::string &name() const = 0;
  // Page pageIndex (0-based) of the results for query, as many as the source puts on a page.
  // Throws SourceError.
  virtual WebPage page(const std::string &query, int pageIndex) = 0;
  // Completions of a typed prefix. Throws SourceError.
  virtual std::vector<std::string> completions(const std::string &prefix) = 0;
};

// "searxng:URL", "yacy:URL" or "opensearch:URL" (the description document's address).
// Throws std::invalid_argument with a message for the user when entry is none of these or the
// URL is not http or https.
std::unique_ptr<WebSource> MakeSource(const std::string &entry, const FetchLimits &limits);

// What one merged search gives back: the hits (title and snippet HTML with <b> around the
// query's words, as local hits are), the estimate and the line the program shows on its status
// line, e.g. "Searched this computer, searxng:https://searx.example; left out yacy:http://peer:8090
// (no answer in 4 s)". comment is empty when no web source is configured.
struct MergedAnswer {
  SearchAnswer answer;
  std::string comment;
};

// The local index as one source of a merged search: hits start..start+count-1 of the query.
using LocalSearch = std::function<SearchAnswer(const SearchRequest &request)>;

// Merges the web sources and the local index into one stable ranking: positions handed out
// once keep their result when the same query is walked on, the same address is one result,
// each source is asked only for the pages needed and the merged list is kept for a while.
// A source that fails is left out of that search and named in the comment; the search throws
// SourceError only when every source failed. Safe to share between answering threads.
class WebSearch {
public:
  WebSearch(std::vector<std::unique_ptr<WebSource>> sources, LocalSearch local);
  ~WebSearch();

  bool hasWebSources() const;
  MergedAnswer search(const std::string &key, const SearchRequest &request);
  // The first correction a web source offered for the phrase; empty when none did.
  std::string spellingSuggestion(const std::string &phrase);
  // Completions of the web sources for a prefix, in the sources' order, without repeats.
  std::vector<std::string> completions(const std::string &prefix);
  // Whether a recent search of this key returned the address: only such pages are fetched.
  bool returnedRecently(const std::string &key, const std::string &url) const;

private:
  struct State;
  std::unique_ptr<State> state_;
};

// Fetches one web page for the cached-page operation: http and https only, bounded by limits.
// Throws SourceError.
struct FetchedPage {
  std::string url;  // after redirects
  std::string contentType;
  std::string body;
};
FetchedPage FetchPage(const std::string &url, const FetchLimits &limits);

}  // namespace trawlix::searchd::web
