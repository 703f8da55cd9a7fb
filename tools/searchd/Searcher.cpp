#include "searchd/Searcher.h"

#include "searchd/IndexLayout.h"
#include "searchd/Snippet.h"
#include "searchd/Sources.h"
#include "searchd/Text.h"
#include "text/HtmlEscape.h"
#include "text/PercentEncoding.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <array>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace trawlix::searchd {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kReopenInterval = std::chrono::seconds(1);
constexpr std::size_t kSnippetBytes = 160;  // about the length of the old service's snippets
constexpr std::size_t kSummaryBytes = 1024;
constexpr std::size_t kMaxSuggestBytes = 256;
constexpr std::size_t kMaxTermsScanned = 20000;
constexpr std::size_t kMaxWordsChecked = 32;
constexpr std::size_t kMaxItemBytes = 128;
// Where Suggest looks for how the documents write a completing word.
constexpr std::size_t kSpellingDocuments = 2;
constexpr std::size_t kSpellingScanBytes = 256 * 1024;
constexpr Xapian::doccount kRelevantDocuments = 10;
constexpr Xapian::doccount kCountCheckAtLeast = 10000;
constexpr Xapian::doccount kMaxFoldWindow = 20000;  // results looked at to fold hosts
constexpr int kPerHost = 2;
constexpr std::size_t kMaxServedFileBytes = 16u << 20;
constexpr useconds_t kRemoteMs = 2000;        // per operation on a remote shard
constexpr useconds_t kRemoteConnectMs = 1000;  // to reach one
constexpr auto kShardRetry = std::chrono::seconds(5);

// Whether every word of the query is excluded ("-gzip -bzip2"): such a query asks for nothing.
bool onlyExclusions(std::string_view q) {
  bool any = false;
  std::size_t at = 0;
  while (at < q.size()) {
    const std::size_t begin = q.find_first_not_of(" \t\r\n", at);
    if (begin == std::string_view::npos) break;
    std::size_t end = q.find_first_of(" \t\r\n", begin);
    if (end == std::string_view::npos) end = q.size();
    const std::string_view word = q.substr(begin, end - begin);
    if (word.size() < 2 || word[0] != '-') return false;
    any = true;
    at = end;
  }
  return any;
}

// Common English words: never offered as related items.
bool stopword(std::string_view word) {
  static const std::unordered_set<std::string_view> words{
      "a", "about", "above", "after", "again", "against", "all", "also", "am", "an", "and",
      "any", "are", "as", "at", "be", "because", "been", "before", "being", "below", "between",
      "both", "but", "by", "can", "could", "did", "do", "does", "doing", "down", "during",
      "each", "few", "for", "from", "further", "had", "has", "have", "having", "he", "her",
      "here", "hers", "him", "his", "how", "i", "if", "in", "into", "is", "it", "its", "just",
      "may", "me", "more", "most", "must", "my", "no", "nor", "not", "now", "of", "off", "on",
      "once", "only", "or", "other", "our", "ours", "out", "over", "own", "same", "shall",
      "she", "should", "so", "some", "such", "than", "that", "the", "their", "theirs", "them",
      "then", "there", "these", "they", "this", "those", "through", "to", "too", "under",
      "until", "up", "us", "very", "was", "we", "were", "what", "when", "where", "which",
      "while", "who", "whom", "why", "will", "with", "would", "you", "your", "yours", "use",
      "used", "using", "see", "one", "two", "new", "get", "set", "way", "like", "http",
      "https", "www", "com", "org", "html", "htm", "txt", "file", "files"};
  return words.contains(word);
}

// A word of the index as a reader would type it: lower-case letters only (no prefix, which
// is upper case, no digits, no punctuation). Bytes of non-ASCII letters pass.
bool plainWord(std::string_view term) {
  if (term.empty()) return false;
  return std::all_of(term.begin(), term.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return (c >= 'a' && c <= 'z') || c >= 0x80;
  });
}

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::string word;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!word.empty()) out.push_back(std::move(word));
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

std::string join(const std::vector<std::string> &parts) {
  std::string out;
  for (const std::string &part : parts) {
    if (!out.empty()) out.push_back(' ');
    out += part;
  }
  return out;
}

// Where the word that text ends in begins (a run of letters, digits and accents); npos when
// text ends in a blank or a sign, so that no word of it is under way.
std::size_t lastWordStart(std::string_view text) {
  if (text.empty()) return std::string_view::npos;
  std::size_t start = std::string_view::npos;
  for (Xapian::Utf8Iterator at(text.data(), text.size()); at != Xapian::Utf8Iterator(); ++at) {
    if (!Xapian::Unicode::is_wordchar(*at))
      start = std::string_view::npos;
    else if (start == std::string_view::npos)
      start = static_cast<std::size_t>(at.raw() - text.data());
  }
  return start;
}

// The words of text as the indexer makes terms of them, in order: accents folded, lower case,
// split where Xapian's term generator splits ("debian & python" is two words, "AT&T" one).
std::vector<std::string> indexWords(std::string_view text) {
  Xapian::TermGenerator generator;  // no stemmer: the words themselves
  Xapian::Document document;
  generator.set_document(document);
  generator.index_text(FoldAccents(text));
  std::vector<std::pair<Xapian::termpos, std::string>> placed;
  for (auto term = document.termlist_begin(); term != document.termlist_end(); ++term)
    for (auto at = term.positionlist_begin(); at != term.positionlist_end(); ++at)
      placed.emplace_back(*at, *term);
  std::sort(placed.begin(), placed.end());
  std::vector<std::string> out;
  out.reserve(placed.size());
  for (auto &entry : placed) out.push_back(std::move(entry.second));
  return out;
}

// The first word of text that is written as the index word `word` once folded ("Grüße" for
// "grusse"); nullopt when text holds none.
std::optional<std::string_view> writtenForm(std::string_view text, const std::string &word) {
  const auto isIt = [&word](std::string_view written) {
    // Folding hardly ever lengthens a word, and leaves of a letter with its accents at least a
    // quarter of its bytes: a cheap test before the folding.
    return written.size() >= word.size() && written.size() <= word.size() * 4 &&
           Lower(FoldAccents(written)) == word;
  };
  if (text.empty()) return std::nullopt;
  const char *begin = nullptr;
  for (Xapian::Utf8Iterator at(text.data(), text.size()); at != Xapian::Utf8Iterator(); ++at) {
    if (Xapian::Unicode::is_wordchar(*at)) {
      if (!begin) begin = at.raw();
    } else if (begin) {
      const std::string_view written(begin, static_cast<std::size_t>(at.raw() - begin));
      begin = nullptr;
      if (isIt(written)) return written;
    }
  }
  if (begin) {
    const auto length = static_cast<std::size_t>(text.data() + text.size() - begin);
    if (isIt(std::string_view(begin, length))) return std::string_view(begin, length);
  }
  return std::nullopt;
}

// Keeps only documents' words that are worth offering as related items.
class RelatedDecider final : public Xapian::ExpandDecider {
public:
  RelatedDecider(std::set<std::string> excluded, const Xapian::Stem &stem)
      : excluded_(std::move(excluded)), stem_(stem) {}
  bool operator()(const std::string &term) const override {
    return term.size() >= 3 && plainWord(term) && !stopword(term) && !excluded_.contains(term) &&
           !excluded_.contains(stem_(term));
  }

private:
  std::set<std::string> excluded_;
  const Xapian::Stem &stem_;
};

}  // namespace

Searcher::Searcher(std::string dbPath, const std::atomic<std::uint64_t> *generation)
    : Searcher(std::vector<std::string>{std::move(dbPath)}, generation) {}

Searcher::Searcher(std::vector<std::string> shards, const std::atomic<std::uint64_t> *generation)
    : shards_(std::move(shards)), generation_(generation), lastReopen_(Clock::now()),
      stem_(kStemLanguage) {
  if (generation_) seenGeneration_ = generation_->load();
  parser_.set_stemmer(stem_);
  parser_.set_stemming_strategy(Xapian::QueryParser::STEM_SOME);
  // Every word must match, as with the old service.
  parser_.set_default_op(Xapian::Query::OP_AND);
  parser_.add_boolean_prefix("site", kHostPrefix);
  openShards();
}

void Searcher::openShards() {
  Xapian::Database combined;
  std::size_t opened = 0;
  bool hosts = false;
  std::string failure;
  shardMissing_ = false;
  for (const std::string &shard : shards_) {
    try {
      Xapian::Database one;
      if (shard.starts_with("tcp://")) {
        const std::string where = shard.substr(6);
        const std::size_t colon = where.rfind(':');
        if (colon == std::string::npos) throw Xapian::InvalidArgumentError("no port in " + shard);
        one = Xapian::Remote::open(where.substr(0, colon),
                                   static_cast<unsigned>(std::stoul(where.substr(colon + 1))),
                                   kRemoteMs, kRemoteConnectMs);
      } else {
        one = Xapian::Database(shard);
      }
      // A round trip: a remote shard that takes the connection but cannot answer is left out
      // here rather than in the middle of a search.
      const bool shardHasHosts = one.get_value_freq(kHostSlot) > 0;
      hosts = hosts || shardHasHosts;
      combined.add_database(one);
      ++opened;
    } catch (const Xapian::Error &error) {
      if (shards_.size() == 1) throw;  // the one index: the caller says it cannot be opened
      failure = error.get_description();
      shardMissing_ = true;
      std::fprintf(stderr, "trawlix-searchd: shard %s is left out for now: %s\n", shard.c_str(),
                   failure.c_str());
    } catch (const std::exception &error) {
      shardMissing_ = true;
      std::fprintf(stderr, "trawlix-searchd: shard %s is left out: %s\n", shard.c_str(),
                   error.what());
    }
  }
  if (opened == 0) throw Xapian::DatabaseOpeningError("no shard can be opened: " + failure);
  db_ = std::move(combined);
  retryShards_ = Clock::now() + kShardRetry;
  parser_.set_database(db_);
  hasHosts_ = hosts;
}

void Searcher::refresh() {
  const auto now = Clock::now();
  if (shardMissing_ && now >= retryShards_) {
    openShards();
    return;
  }
  const std::uint64_t generation = generation_ ? generation_->load() : 0;
  const bool committed = generation != seenGeneration_;
  if (!committed && now - lastReopen_ < kReopenInterval) return;
  seenGeneration_ = generation;
  lastReopen_ = now;
  try {
    // After a commit in this process the files may have been swapped for a compacted copy,
    // which a reopen of the old handle does not see whole: open afresh.
    if (committed)
      openShards();
    else
      db_.reopen();
  } catch (const Xapian::DatabaseOpeningError &) {
    // The index is being swapped for its compacted form: the files open now still serve, and
    // the next look finds the new one.
    seenGeneration_ = generation - 1;
    return;
  }
  hasHosts_ = db_.get_value_freq(kHostSlot) > 0;
}

template <typename Work> auto Searcher::retrying(Work work) {
  // A remote shard can fail at any step that reaches it (the reopen before the work, the match,
  // a document, a copy, the term lists): whatever failed, the shards are opened afresh, which
  // leaves out those that cannot be reached, and the work starts over. Each round leaves out
  // at least the shard that failed, unless it came back, so a few rounds always end.
  const std::size_t reconnects = shards_.size() + 1;
  // A writer that commits batch after batch (visited pages, the background run) can outpace a
  // read more than once; each reopen reads the newest complete revision.
  constexpr std::size_t kReopens = 8;
  enum class Before { Refresh, Reopen, Reconnect } before = Before::Refresh;
  for (std::size_t reopened = 0, reconnected = 0;;) {
    try {
      switch (std::exchange(before, Before::Refresh)) {
      case Before::Refresh: refresh(); break;
      case Before::Reopen: db_.reopen(); break;
      case Before::Reconnect: openShards(); break;
      }
      return work();
    } catch (const Xapian::DatabaseModifiedError &) {
      // A writer committed twice while we read; the newest revision is complete.
      if (++reopened >= kReopens) throw;
      before = Before::Reopen;
    } catch (const Xapian::NetworkError &error) {
      // A remote shard died, stopped answering or is too slow: the others answer, and it is
      // tried again later.
      std::fprintf(stderr, "trawlix-searchd: a shard failed: %s\n",
                   error.get_description().c_str());
      if (++reconnected >= reconnects) throw;
      before = Before::Reconnect;
    }
  }
}

Xapian::Query Searcher::parse(const std::string &typed) {
  const std::string text = FoldAccents(typed);
  try {
    return parser_.parse_query(text, Xapian::QueryParser::FLAG_DEFAULT);
  } catch (const Xapian::QueryParserError &) {
    return parser_.parse_query(text, 0);  // unbalanced quotes and the like: plain words
  }
}

void CheckBounds(const SearchRequest &request) {
  if (request.q.size() > kMaxQueryBytes)
    throw RequestError("The query is longer than " + std::to_string(kMaxQueryBytes) + " bytes");
  if (request.start < 0 || request.start > kMaxStart)
    throw RequestError("start must be between 0 and " + std::to_string(kMaxStart));
  if (request.maxResults < 1) throw RequestError("maxResults must be at least 1");
}

SearchAnswer Searcher::search(const SearchRequest &request) {
  CheckBounds(request);
  const auto began = Clock::now();
  const auto wanted =
      static_cast<Xapian::doccount>(std::min(request.maxResults, kMaxResultsPerRequest));
  if (onlyExclusions(request.q)) {
    SearchAnswer none;
    none.exact = true;
    none.seconds = std::chrono::duration<double>(Clock::now() - began).count();
    return none;
  }
  SearchAnswer answer = retrying([&] {
    SearchAnswer a;
    Xapian::Enquire enquire(db_);
    const Xapian::Query query = parse(request.q);
    enquire.set_query(query);
    // Identical documents (the same licence in a hundred packages) are one result.
    if (request.filter) enquire.set_collapse_key(kContentSlot, 1);
    enquire.set_time_limit(kMatchSeconds);
    const auto first = static_cast<Xapian::doccount>(request.start);
    Xapian::MSet mset;
    std::vector<Xapian::MSetIterator> chosen;
    bool hostsFolded = false;
    if (request.filter && hasHosts_) {
      // At most kPerHost results per host, counted from the first result on.
      const Xapian::doccount need = first + wanted;
      for (Xapian::doccount window = need * 2 + 10;; window *= 2) {
        mset = enquire.get_mset(0, window);
        std::vector<Xapian::MSetIterator> kept;
        std::unordered_map<std::string, int> perHost;
        for (auto it = mset.begin(); it != mset.end() && kept.size() < need; ++it) {
          const std::string host = it.get_document().get_value(kHostSlot);
          if (!host.empty() && ++perHost[host] > kPerHost) {
            hostsFolded = true;
            continue;
          }
          kept.push_back(it);
        }
        chosen.assign(kept.begin() + std::min<std::size_t>(first, kept.size()), kept.end());
        if (kept.size() >= need || mset.size() < window || window >= kMaxFoldWindow) break;
      }
    } else {
      mset = enquire.get_mset(first, wanted);
      for (auto it = mset.begin(); it != mset.end(); ++it) chosen.push_back(it);
    }
    const Highlighter marker(query, stem_);
    a.hits.reserve(chosen.size());
    for (const Xapian::MSetIterator &it : chosen) {
      const std::optional<Record> record = DecodeRecord(it.get_document().get_data());
      if (!record) continue;
      Hit hit;
      hit.title = marker.markAll(record->title);  // the whole title, matched words marked
      hit.snippet = marker.snippet(record->text, kSnippetBytes);
      hit.summary =
          EscapeHtml(Utf8Prefix(record->description, kSummaryBytes), HtmlApostrophe::Escaped);
      hit.url = record->url;
      hit.cachedSize = CachedSize(record->copyBytes);
      hit.hostName = record->host;
      a.hits.push_back(std::move(hit));
    }
    a.estimated = mset.get_matches_estimated();
    a.exact = mset.get_matches_lower_bound() == mset.get_matches_upper_bound();
    a.filtered = request.filter &&
                 (hostsFolded ||
                  mset.get_uncollapsed_matches_upper_bound() > mset.get_matches_upper_bound());
    return a;
  });
  if (!answer.hits.empty()) {
    answer.startIndex = request.start + 1;
    answer.endIndex = request.start + static_cast<int>(answer.hits.size());
  }
  answer.seconds = std::chrono::duration<double>(Clock::now() - began).count();
  return answer;
}

std::string Searcher::spellingSuggestion(const std::string &phrase) {
  if (phrase.size() > kMaxQueryBytes)
    throw RequestError("The phrase is longer than " + std::to_string(kMaxQueryBytes) + " bytes");
  return retrying([&] {
    std::vector<std::string> parts = words(phrase);
    bool changed = false;
    for (std::size_t i = 0; i < parts.size() && i < kMaxWordsChecked; ++i) {
      const std::string word = Lower(parts[i]);
      if (!plainWord(word) || db_.get_termfreq(word) > 0) continue;
      std::string better = db_.get_spelling_suggestion(word);
      if (!better.empty() && better != word) {
        parts[i] = std::move(better);
        changed = true;
      }
    }
    return changed ? join(parts) : std::string();
  });
}

std::optional<std::string> Searcher::cachedPage(const std::string &url, bool *plainText) {
  if (plainText) *plainText = false;
  if (url.empty() || url.size() > kMaxQueryBytes) return std::nullopt;
  return retrying([&]() -> std::optional<std::string> {
    const std::string idTerm = IdTerm(url);
    const auto posting = db_.postlist_begin(idTerm);
    if (posting == db_.postlist_end(idTerm)) return std::nullopt;
    const Xapian::Document document = db_.get_document(*posting);
    const std::optional<Record> record = DecodeRecord(document.get_data());
    if (!record || record->url != url) return std::nullopt;  // a shortened id that collided
    if (record->host.empty() && url.starts_with("file://")) {
      // A local file is read again: it is on disk, and the index need not hold it twice.
      const std::string path = PercentDecode(url.substr(7));
      const Loaded loaded = ReadLocalFile(path, kMaxServedFileBytes, true);
      if (loaded.ok) return loaded.bytes;
      // Not on this machine (a remote shard's file) or gone: the text the index keeps of it.
      // Anything else there now (a link, say) is not what was indexed.
      struct stat info {};
      if (::lstat(path.c_str(), &info) != 0 && errno == ENOENT) return record->text;
      return std::nullopt;
    }
    if (plainText) *plainText = IsVisitedPage(document);
    std::optional<std::string> copy =
        UnpackCopy(db_.get_metadata(CopyKey(idTerm)), record->copyBytes);
    // A copy lives in its own shard's metadata, which only the first shard's reaches.
    if (!copy || (copy->empty() && record->copyBytes > 0)) return record->text;
    return copy;
  });
}

std::vector<Completion> Searcher::complete(const std::string &phrase, std::size_t max) {
  if (phrase.size() > kMaxSuggestBytes || max == 0) return {};
  // The completions start with the phrase as the user typed it, blanks collapsed; only commas
  // go, as they would split the answer's array of phrases.
  std::string typed = CleanUtf8(phrase);
  std::replace(typed.begin(), typed.end(), ',', ' ');
  const bool wordUnderWay = lastWordStart(typed) != std::string::npos;
  typed = CollapseSpace(typed);
  // What the index knows of it: "debian & python" holds two words, "Grüße" is "grusse".
  std::vector<std::string> keys = indexWords(typed);
  if (keys.empty()) return {};
  std::string prefix;
  std::size_t typedWordAt = std::string::npos;  // where the word being completed begins
  if (wordUnderWay) {
    prefix = keys.back();
    keys.pop_back();
    typedWordAt = lastWordStart(typed);
    // A word the indexer reads otherwise ("AT&T") is completed without knowing where it begins.
    if (Lower(FoldAccents(std::string_view(typed).substr(typedWordAt))) != prefix)
      typedWordAt = std::string::npos;
  }

  return retrying([&] {
    std::vector<std::pair<Xapian::doccount, std::string>> candidates;
    if (prefix.empty()) {
      candidates.emplace_back(0, std::string());
    } else {
      // The most frequent words that start with the prefix, from a bounded scan.
      std::size_t scanned = 0;
      for (auto term = db_.allterms_begin(prefix);
           term != db_.allterms_end(prefix) && scanned < kMaxTermsScanned; ++term, ++scanned) {
        if (!plainWord(*term)) continue;
        candidates.emplace_back(term.get_termfreq(), *term);
      }
      const std::size_t keep = std::min(candidates.size(), max * 3);
      std::partial_sort(candidates.begin(), candidates.begin() + static_cast<long>(keep),
                        candidates.end(), [](const auto &a, const auto &b) {
                          return a.first != b.first ? a.first > b.first : a.second < b.second;
                        });
      candidates.resize(keep);
    }
    // Each completion with the index word that completes it.
    std::vector<std::pair<Completion, std::string>> found;
    for (const auto &candidate : candidates) {
      // The documents holding these very words, not their stems: "pythonic" counts its own.
      std::vector<std::string> exact = keys;
      if (!candidate.second.empty()) exact.push_back(candidate.second);
      Completion completion;
      if (exact.size() == 1) {
        completion.count = db_.get_termfreq(exact.front());
      } else {
        Xapian::Enquire enquire(db_);
        enquire.set_query(Xapian::Query(Xapian::Query::OP_AND, exact.begin(), exact.end()));
        enquire.set_time_limit(kMatchSeconds);
        completion.count = enquire.get_mset(0, 0, kCountCheckAtLeast).get_matches_estimated();
      }
      if (completion.count > 0) found.emplace_back(std::move(completion), candidate.second);
    }
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
      return a.first.count > b.first.count;
    });
    if (found.size() > max) found.resize(max);
    std::vector<Completion> out;
    for (auto &[completion, word] : found) {
      completion.phrase = completed(typed, typedWordAt, prefix, word);
      out.push_back(std::move(completion));
    }
    return out;
  });
}

std::string Searcher::completed(const std::string &typed, std::size_t typedWordAt,
                                const std::string &prefix, const std::string &word) {
  // A word typed whole stays as typed: "Grüsse" is not made "Grüße".
  if (word.size() <= prefix.size()) return typed;
  const std::optional<std::string> written =
      typedWordAt == std::string::npos ? std::nullopt : writtenWord(word);
  if (!written) return typed + word.substr(prefix.size());
  const std::string typedWord = Lower(std::string_view(typed).substr(typedWordAt));
  const std::string whole = Lower(*written);
  // "caf" becomes "café"; "Zür" becomes "Zürich"; "zur", typed without the accent the
  // documents write, becomes "zürich".
  if (whole.starts_with(typedWord)) return typed + whole.substr(typedWord.size());
  return typed.substr(0, typedWordAt) + whole;
}

std::optional<std::string> Searcher::writtenWord(const std::string &word) {
  std::size_t looked = 0;
  for (auto it = db_.postlist_begin(word);
       it != db_.postlist_end(word) && looked < kSpellingDocuments; ++it, ++looked) {
    const std::optional<Record> record = DecodeRecord(db_.get_document(*it).get_data());
    if (!record) continue;
    for (const std::string *text : {&record->title, &record->description, &record->text})
      if (const auto written = writtenForm(Utf8Prefix(*text, kSpellingScanBytes), word))
        return std::string(*written);
  }
  return std::nullopt;
}

std::vector<std::string> Searcher::related(const std::vector<std::string> &items,
                                           std::size_t max) {
  std::vector<std::string> out;
  std::set<std::string> excluded;
  std::vector<Xapian::Query> queries;
  for (const std::string &item : items) {
    const std::string clean = CollapseSpace(CleanUtf8(item));
    if (clean.empty() || clean.size() > kMaxItemBytes || out.size() >= max) continue;
    const std::string lower = Lower(clean);
    if (excluded.contains(lower)) continue;
    out.push_back(clean);
    excluded.insert(lower);
    for (const std::string &word : words(lower)) {
      excluded.insert(word);
      excluded.insert(stem_(word));
    }
    queries.push_back(parse(clean));
  }
  if (out.size() >= max || queries.empty()) return out;
  std::vector<std::string> found = retrying([&] {
    Xapian::Enquire enquire(db_);
    enquire.set_query(Xapian::Query(Xapian::Query::OP_OR, queries.begin(), queries.end()));
    enquire.set_time_limit(kMatchSeconds);
    const Xapian::MSet mset = enquire.get_mset(0, kRelevantDocuments);
    Xapian::RSet relevant;
    for (auto it = mset.begin(); it != mset.end(); ++it) relevant.add_document(*it);
    std::vector<std::string> terms;
    if (relevant.empty()) return terms;
    const RelatedDecider decider(excluded, stem_);
    // Bose-Einstein weighting favours words frequent in these documents and rare elsewhere,
    // over words that are merely frequent everywhere.
    enquire.set_expansion_scheme("bo1");
    const Xapian::ESet eset =
        enquire.get_eset(static_cast<Xapian::termcount>(max - out.size()), relevant, &decider);
    for (auto it = eset.begin(); it != eset.end(); ++it) terms.push_back(*it);
    return terms;
  });
  out.insert(out.end(), found.begin(), found.end());
  return out;
}

}  // namespace trawlix::searchd
