#pragma once

#include <xapian.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace trawlix::searchd {

// A request the service refuses; its text goes back to the caller as the reason.
class RequestError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Bounds of what one request may ask for.
inline constexpr std::size_t kMaxQueryBytes = 2048;
inline constexpr int kMaxResultsPerRequest = 10;
inline constexpr int kMaxStart = 100000;
inline constexpr double kMatchSeconds = 2.0;

struct SearchRequest {
  std::string q;
  int start = 0;
  int maxResults = 10;
  bool filter = false;  // at most two results per host
};

// Throws RequestError for a request out of the bounds above, whoever answers it.
void CheckBounds(const SearchRequest &request);

// One result, its texts ready for the wire: title and snippet are HTML with <b> around the
// matched words; summary is escaped plain text.
struct Hit {
  std::string title;
  std::string url;
  std::string snippet;
  std::string summary;
  std::string cachedSize;
  std::string hostName;
};

struct SearchAnswer {
  std::vector<Hit> hits;
  std::uint64_t estimated = 0;
  bool exact = false;
  bool filtered = false;  // folding removed results
  int startIndex = 0;     // 1-based; 0 when there are no hits
  int endIndex = 0;
  double seconds = 0;
};

// One suggestion of the Suggest page: the completed phrase and how many documents match it.
struct Completion {
  std::string phrase;
  std::uint64_t count = 0;
};

// Answers searches from one index, or from several shards searched as one (each a local index
// folder or "tcp://HOST:PORT" of a xapian-tcpsrv), ranked together. One per thread: a Xapian
// database handle is not shared. It reopens the index when this process has committed to it
// (generation changed) and, for writers in other processes, at most once a second. A shard that
// cannot be reached (down, dying mid-query, too slow) is left out with a line in the log and
// tried again every few seconds; the others go on answering.
class Searcher {
public:
  // Throws Xapian::Error when no shard can be opened.
  Searcher(std::string dbPath, const std::atomic<std::uint64_t> *generation = nullptr);
  Searcher(std::vector<std::string> shards, const std::atomic<std::uint64_t> *generation);

  // Throws RequestError for a request out of bounds.
  SearchAnswer search(const SearchRequest &request);
  // The phrase with misspelt words replaced from the index's spelling data; empty when every
  // word is known or nothing better is found.
  std::string spellingSuggestion(const std::string &phrase);
  // The stored copy of the page with this exact address; nullopt when it is not in the index.
  // plainText (when given) is set when the copy is the text of a page (one the user visited),
  // not the page's own bytes.
  std::optional<std::string> cachedPage(const std::string &url, bool *plainText = nullptr);
  // Up to max phrases that complete the last word of phrase with words of the index, the most
  // frequent first, each with its number of matching documents (never 0). Each is the phrase as
  // typed (commas dropped, blanks collapsed) with its last word completed in the spelling the
  // documents use: "Grüße" stays "Grüße", "caf" becomes "café", though the index holds folded
  // words. Words are told apart as the indexer does, so "&" between words is no word.
  std::vector<Completion> complete(const std::string &phrase, std::size_t max);
  // The items followed by up to max - items related words: the expand set of the documents
  // matching any of the items.
  std::vector<std::string> related(const std::vector<std::string> &items, std::size_t max);

private:
  void openShards();
  void refresh();
  Xapian::Query parse(const std::string &text);
  // The typed phrase with its last word (from typedWordAt on, npos when unknown), whose index
  // form is prefix, completed to the index word `word` in the spelling the documents use; the
  // folded rest of `word` when they cannot tell.
  std::string completed(const std::string &typed, std::size_t typedWordAt,
                        const std::string &prefix, const std::string &word);
  // The index word as one of the first documents holding it writes it ("Grüße" for "grusse").
  std::optional<std::string> writtenWord(const std::string &word);
  template <typename Work> auto retrying(Work work);

  std::vector<std::string> shards_;
  bool shardMissing_ = false;  // some shard is left out for now
  std::chrono::steady_clock::time_point retryShards_;
  const std::atomic<std::uint64_t> *generation_;
  std::uint64_t seenGeneration_ = 0;
  std::chrono::steady_clock::time_point lastReopen_;
  Xapian::Database db_;
  Xapian::Stem stem_;
  Xapian::QueryParser parser_;
  bool hasHosts_ = false;
};

}  // namespace trawlix::searchd
