#include "searchd/Searcher.h"

#include "searchd/IndexLayout.h"
#include "searchd/Snippet.h"
#include "searchd/Sources.h"
#include "searchd/Text.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <array>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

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
  std::string failure;
  shardMissing_ = false;
  for (const std::string &shard : shards_) {
    try {
      if (shard.starts_with("tcp://")) {
        const std::string where = shard.substr(6);
        const std::size_t colon = where.rfind(':');
        if (colon == std::string::npos) throw Xapian::InvalidArgumentError("no port in " + shard);
        combined.add_database(Xapian::Remote::open(
            where.substr(0, colon), static_cast<unsigned>(std::stoul(where.substr(colon + 1))),
            kRemoteMs, kRemoteConnectMs));
      } else {
        combined.add_database(Xapian::Database(shard));
      }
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
  hasHosts_ = db_.get_value_freq(kHostSlot) > 0;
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
  refresh();
  try {
    return work();
  } catch (const Xapian::DatabaseModifiedError &) {
    // A writer committed twice while we read; the newest revision is complete.
    db_.reopen();
    return work();
  } catch (const Xapian::NetworkError &error) {
    // A remote shard died or is too slow: the others answer, it is tried again later.
    std::fprintf(stderr, "trawlix-searchd: a shard failed: %s\n", error.get_description().c_str());
    openShards();
    return work();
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

SearchAnswer Searcher::search(const SearchRequest &request) {
  if (request.q.size() > kMaxQueryBytes)
    throw RequestError("The query is longer than " + std::to_string(kMaxQueryBytes) + " bytes");
  if (request.start < 0 || request.start > kMaxStart)
    throw RequestError("start must be between 0 and " + std::to_string(kMaxStart));
  if (request.maxResults < 1) throw RequestError("maxResults must be at least 1");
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
      hit.summary = EscapeHtml(Utf8Prefix(record->description, kSummaryBytes));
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
  // Quotes, commas, backslashes and brackets would break the answer's arrays; they carry no
  // meaning for a completion anyway.
  std::string clean = CleanUtf8(phrase);
  std::replace_if(
      clean.begin(), clean.end(),
      [](char c) { return c == '"' || c == ',' || c == '\\' || c == '(' || c == ')'; }, ' ');
  std::vector<std::string> parts = words(Lower(FoldAccents(clean)));
  if (parts.empty()) return {};
  const bool wordDone = clean.back() == ' ' || clean.back() == '\t';
  std::string prefix;
  if (!wordDone) {
    prefix = parts.back();
    parts.pop_back();
  }
  std::string head = join(parts);
  if (!head.empty()) head.push_back(' ');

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
    std::vector<Completion> out;
    for (const auto &candidate : candidates) {
      Completion completion;
      completion.phrase = head + candidate.second;
      while (!completion.phrase.empty() && completion.phrase.back() == ' ')
        completion.phrase.pop_back();
      // The documents holding these very words, not their stems: "pythonic" counts its own.
      const std::vector<std::string> exact = words(completion.phrase);
      if (exact.size() == 1) {
        completion.count = db_.get_termfreq(exact.front());
      } else {
        Xapian::Enquire enquire(db_);
        enquire.set_query(Xapian::Query(Xapian::Query::OP_AND, exact.begin(), exact.end()));
        enquire.set_time_limit(kMatchSeconds);
        completion.count = enquire.get_mset(0, 0, kCountCheckAtLeast).get_matches_estimated();
      }
      if (completion.count > 0) out.push_back(std::move(completion));
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Completion &a, const Completion &b) { return a.count > b.count; });
    if (out.size() > max) out.resize(max);
    return out;
  });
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
