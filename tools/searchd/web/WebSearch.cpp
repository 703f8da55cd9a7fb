#include "searchd/web/WebSearch.h"

#include "searchd/IndexLayout.h"
#include "searchd/Snippet.h"
#include "searchd/Text.h"
#include "text/HtmlEscape.h"
#include "searchd/web/WebText.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

namespace trawlix::searchd::web {

namespace {

using Clock = std::chrono::steady_clock;

// A walk's list is kept for its later pages; a search from the start makes a new one, so that
// what was indexed meanwhile and what the engines know now shows.
constexpr auto kKeepWalk = std::chrono::minutes(10);
// A list whose ranking no search has answered from yet (another search of the query is still
// filling it, a spelling suggestion of the phrase or a search with the other filtering began it)
// serves a search from the start while this young.
constexpr auto kShareUnanswered = std::chrono::seconds(30);
// A walk in which a source failed is kept only briefly, so that asking again soon tries the
// source again, yet the next page of the same walk still follows on.
constexpr auto kKeepFailedWalk = std::chrono::seconds(30);
constexpr std::size_t kMaxWalks = 32;
constexpr std::size_t kMaxMerged = 1000;  // the deepest position a walk reaches
constexpr int kMaxPagesPerSource = 100;
constexpr auto kKeepReturned = std::chrono::minutes(30);
constexpr std::size_t kMaxReturnedPerKey = 2000;
constexpr std::size_t kMaxKeys = 256;
constexpr std::size_t kTitleBytes = 300;
constexpr std::size_t kSnippetBytes = 240;
constexpr std::size_t kSummaryBytes = 1024;
constexpr int kPerHost = 2;
constexpr const char *kLocalName = "this computer";

// One result of a source's stream, ready for the wire.
struct Item {
  Hit hit;
  std::string address;  // normalised, for telling results apart
  std::string host;
};

// What the merge has of one source for one query.
struct Stream {
  std::vector<Item> items;
  std::unordered_set<std::string> own;  // addresses it gave, to notice pages that repeat
  int pages = 0;                        // pages asked for
  bool ended = false;                   // nothing more to ask (done, failed or repeating)
  std::string failure;                  // why it was left out; empty while it answers
  std::optional<std::uint64_t> total;   // its own count, when it gives one
  bool totalExact = false;
  std::size_t lastPageSize = 0;
  std::vector<std::string> corrections;
};

// One merged ranking: interleaved by rank, each address once, hosts folded when filtering.
struct Merge {
  // (stream, item) of each position: the streams' items are only appended to, so a position
  // keeps its result however far the walk goes on.
  std::vector<std::pair<std::size_t, std::size_t>> placed;
  std::unordered_set<std::string> addresses;
  std::unordered_map<std::string, int> perHost;
  std::size_t rank = 0;  // the cursor: rank, and the stream next at that rank
  std::size_t stream = 0;
  std::uint64_t considered = 0;
  std::uint64_t duplicates = 0;
  bool folded = false;
};

// Everything kept for one query: the web sources' streams (shared by the filtered and the
// unfiltered ranking) and, for each of those, the local stream and the merge.
struct Walk {
  explicit Walk(std::string q, std::size_t sources)
      : query(std::move(q)), web(sources), marker(parse(query)) {}

  static Highlighter parse(const std::string &query) {
    Xapian::Stem stem(kStemLanguage);
    Xapian::QueryParser parser;
    parser.set_stemmer(stem);
    parser.set_stemming_strategy(Xapian::QueryParser::STEM_SOME);
    parser.set_default_op(Xapian::Query::OP_AND);
    parser.add_boolean_prefix("site", kHostPrefix);
    const std::string text = FoldAccents(query);
    Xapian::Query q;
    try {
      q = parser.parse_query(text, Xapian::QueryParser::FLAG_DEFAULT);
    } catch (const Xapian::Error &) {
      q = parser.parse_query(text, 0);
    }
    return Highlighter(q, stem);
  }

  std::mutex mutex;  // held while its sources are asked: one thread walks it at a time
  // The reading ahead queued for the next request and not begun; 0 when none. The reader holds
  // mutex while it reads, so a request that gets mutex finds the pages read or the reading not
  // begun: it waits for that to come next, or does it itself when the reader is busy elsewhere.
  std::uint64_t aheadTicket = 0;
  std::condition_variable aheadBegun;  // told when the reader has taken the reading ahead
  std::atomic<bool> answered[2] = {false, false};  // a search was, from merge[f]
  std::string query;
  std::vector<Stream> web;
  Stream local[2];  // unfiltered, filtered
  Merge merge[2];
  std::uint64_t localEstimate[2] = {0, 0};
  bool localExact[2] = {false, false};
  Highlighter marker;
  Clock::time_point begun = Clock::now();
  Clock::time_point expires = begun + kKeepWalk;  // under the service's mutex
  Clock::time_point used = begun;
};

// The hit of a web result: escaped, the query's words marked as in local hits.
Item ToItem(const WebResult &r, const Highlighter &marker) {
  Item item;
  item.address = NormaliseAddress(r.url);
  item.host = HostOf(r.url);
  Hit &hit = item.hit;
  hit.url = r.url;
  hit.title = marker.markAll(Utf8Prefix(r.title.empty() ? r.url : r.title, kTitleBytes));
  hit.snippet = marker.snippet(r.content, kSnippetBytes);
  // The whole text when the snippet had to cut it, and the date the source gives.
  std::string summary;
  if (r.content.size() > kSnippetBytes) summary = std::string(Utf8Prefix(r.content, kSummaryBytes));
  if (!r.published.empty())
    summary += (summary.empty() ? "" : " ") + std::string("Published ") + r.published + ".";
  hit.summary = EscapeHtml(summary, HtmlApostrophe::Escaped);
  hit.hostName = item.host;
  if (r.size > 0) hit.cachedSize = CachedSize(r.size);
  return item;
}

std::string Join(const std::vector<std::string> &parts) {
  std::string out;
  for (const std::string &p : parts) out += (out.empty() ? "" : ", ") + p;
  return out;
}

// The addresses one key's recent searches returned: looked up by address, dropped oldest first.
// Each search appends its addresses to the queue with their time; an address returned again is
// appended again, and its older entry in the queue is skipped as stale when it comes up.
struct Returned {
  std::unordered_map<std::string, Clock::time_point> at;
  std::deque<std::pair<std::string, Clock::time_point>> order;  // oldest first
  Clock::time_point latest{};

  void add(const std::vector<Hit> &hits, Clock::time_point now) {
    for (const Hit &hit : hits) {
      std::string address = NormaliseAddress(hit.url);
      auto [found, added] = at.try_emplace(address, now);
      if (!added && found->second == now) continue;  // twice in one answer
      found->second = now;
      order.emplace_back(std::move(address), now);
    }
    latest = now;
    // The expired go, and past the cap the oldest, as many as it takes.
    while (!order.empty()) {
      const auto &[address, when] = order.front();
      const auto found = at.find(address);
      if (found != at.end() && found->second == when) {
        if (at.size() <= kMaxReturnedPerKey && now - when <= kKeepReturned) break;
        at.erase(found);
      }
      order.pop_front();
    }
    // Addresses returned again and again leave stale entries behind the oldest one kept.
    if (order.size() > 2 * kMaxReturnedPerKey) {
      std::erase_if(order, [this](const auto &entry) {
        const auto found = at.find(entry.first);
        return found == at.end() || found->second != entry.second;
      });
    }
  }

  bool has(const std::string &address, Clock::time_point now) const {
    const auto found = at.find(address);
    return found != at.end() && now - found->second <= kKeepReturned;
  }
};

}  // namespace

struct WebSearch::State {
  std::vector<std::unique_ptr<WebSource>> sources;
  LocalSearch local;

  mutable std::mutex mutex;  // guards walks and returned
  std::map<std::string, std::shared_ptr<Walk>> walks;
  // Per key, the addresses its recent searches returned and when.
  std::unordered_map<std::string, Returned> returned;

  std::size_t streamCount() const { return sources.size() + (local ? 1 : 0); }

  // Stream i of the ranking for filter f: the local index first, when there is one.
  Stream &stream(Walk &w, int f, std::size_t i) {
    if (local) return i == 0 ? w.local[f] : w.web[i - 1];
    return w.web[i];
  }
  std::string streamName(std::size_t i) const {
    if (local) return i == 0 ? kLocalName : sources[i - 1]->name();
    return sources[i]->name();
  }

  // The list of the query: the one being walked, or for a fresh search (filter f) a new one
  // asking every source again, unless the current one is young and unanswered for f.
  std::shared_ptr<Walk> walkFor(const std::string &query, std::optional<int> fresh) {
    std::lock_guard lock(mutex);
    const auto now = Clock::now();
    auto it = walks.find(query);
    if (it != walks.end() && it->second->expires > now &&
        (!fresh || (!it->second->answered[*fresh] && now - it->second->begun < kShareUnanswered))) {
      it->second->used = now;
      return it->second;
    }
    if (it != walks.end()) walks.erase(it);
    for (auto w = walks.begin(); w != walks.end();)
      w = w->second->expires <= now ? walks.erase(w) : ++w;
    while (walks.size() >= kMaxWalks) {
      auto oldest = std::min_element(walks.begin(), walks.end(), [](const auto &a, const auto &b) {
        return a.second->used < b.second->used;
      });
      walks.erase(oldest);
    }
    auto walk = std::make_shared<Walk>(query, sources.size());
    walks.emplace(query, walk);
    return walk;
  }

  // Adds a page of a web source to its stream.
  void take(Walk &w, Stream &s, WebPage page) {
    std::size_t fresh = 0;
    for (const WebResult &r : page.results) {
      Item item = ToItem(r, w.marker);
      if (!s.own.insert(item.address).second) continue;
      s.items.push_back(std::move(item));
      ++fresh;
    }
    if (s.pages == 0) s.corrections = std::move(page.corrections);
    ++s.pages;
    s.lastPageSize = std::max(s.lastPageSize, page.results.size());
    if (page.total) {
      s.total = page.total;
      s.totalExact = page.totalExact;
    }
    // A page with nothing new means the source ignores paging: asking on would loop.
    s.ended = page.last || (fresh == 0 && !page.results.empty()) || s.pages >= kMaxPagesPerSource;
  }

  void fail(Walk &w, Stream &s, std::string reason) {
    s.failure = std::move(reason);
    s.ended = true;
    std::lock_guard lock(mutex);
    w.expires = std::min(w.expires, Clock::now() + kKeepFailedWalk);
  }

  // Asks the local index for its next page, on the calling thread (the index handle belongs
  // to the answering thread).
  void askLocal(Walk &w, int f) {
    Stream &s = w.local[f];
    SearchRequest request;
    request.q = w.query;
    request.start = static_cast<int>(s.items.size());
    request.maxResults = kMaxResultsPerRequest;
    request.filter = f == 1;
    try {
      if (request.start > kMaxStart) throw RequestError("too deep");
      SearchAnswer a = local(request);
      for (Hit &hit : a.hits) {
        Item item;
        item.address = NormaliseAddress(hit.url);
        item.host = hit.hostName.empty() ? HostOf(hit.url) : Lower(hit.hostName);
        item.hit = std::move(hit);
        if (!s.own.insert(item.address).second) continue;
        s.items.push_back(std::move(item));
      }
      ++s.pages;
      if (a.filtered) w.merge[f].folded = true;
      w.localEstimate[f] = a.estimated;
      w.localExact[f] = a.exact;
      s.ended = a.hits.size() < static_cast<std::size_t>(request.maxResults) ||
                (a.exact && s.items.size() >= a.estimated);
    } catch (const Xapian::Error &e) {
      fail(w, s, e.get_msg());
    } catch (const std::exception &e) {
      fail(w, s, e.what());
    }
  }

  // Asks the given web sources for their next page at once, and the local index meanwhile.
  // A source asked alone is asked on the calling thread.
  void round(Walk &w, int f, const std::vector<std::size_t> &webAsked, bool askLocalToo) {
    std::vector<std::optional<WebPage>> pages(webAsked.size());
    std::vector<std::string> errors(webAsked.size());
    const auto ask = [&](std::size_t k) {
      const std::size_t i = webAsked[k];
      try {
        pages[k] = sources[i]->page(w.query, w.web[i].pages);
      } catch (const std::exception &e) {
        errors[k] = e.what();
        if (errors[k].empty()) errors[k] = "failed";
      }
    };
    std::vector<std::thread> threads;
    const std::size_t onThisThread = askLocalToo ? webAsked.size() : webAsked.size() - 1;
    for (std::size_t k = 0; k < webAsked.size(); ++k)
      if (k != onThisThread) threads.emplace_back(ask, k);
    if (askLocalToo) askLocal(w, f);
    if (onThisThread < webAsked.size()) ask(onThisThread);
    for (std::thread &t : threads) t.join();
    for (std::size_t k = 0; k < webAsked.size(); ++k) {
      Stream &s = w.web[webAsked[k]];
      if (pages[k])
        take(w, s, std::move(*pages[k]));
      else
        fail(w, s, errors[k]);
    }
  }

  // Places results in the ranking until it holds need of them or a stream must be asked for
  // more; the number of that stream, or npos when done.
  std::size_t advance(Walk &w, int f, std::size_t need) {
    Merge &m = w.merge[f];
    const std::size_t n = streamCount();
    while (m.placed.size() < need) {
      bool any = false;  // some stream still reaches this rank or beyond
      for (std::size_t i = 0; i < n; ++i) {
        const Stream &s = stream(w, f, i);
        if (!s.ended || s.items.size() > m.rank) any = true;
      }
      if (!any) return std::string::npos;
      Stream &s = stream(w, f, m.stream);
      if (m.rank < s.items.size()) {
        const Item &item = s.items[m.rank];
        ++m.considered;
        if (!m.addresses.insert(item.address).second) {
          ++m.duplicates;
        } else if (f == 1 && !item.host.empty() && ++m.perHost[item.host] > kPerHost) {
          m.folded = true;
        } else {
          m.placed.emplace_back(m.stream, m.rank);
        }
      } else if (!s.ended) {
        return m.stream;
      }
      if (++m.stream == n) {
        m.stream = 0;
        ++m.rank;
      }
    }
    return std::string::npos;
  }

  // Builds the ranking up to need results, asking the sources as little as it can: each round
  // asks, at once, every source that the next stretch of the ranking will reach.
  void fill(Walk &w, int f, std::size_t need) {
    for (;;) {
      const std::size_t blocked = advance(w, f, need);
      if (blocked == std::string::npos) return;
      bool askLocalToo = false;
      const std::vector<std::size_t> webAsked = toAsk(w, f, need, blocked, askLocalToo);
      round(w, f, webAsked, askLocalToo);
    }
  }

  // The web sources (and whether the local index) that the ranking up to need will reach next,
  // blocked on stream blocked.
  std::vector<std::size_t> toAsk(Walk &w, int f, std::size_t need, std::size_t blocked,
                                 bool &askLocalToo) {
    const std::size_t n = streamCount();
    const std::size_t missing = need - w.merge[f].placed.size();
    std::size_t open = 0;
    for (std::size_t i = 0; i < n; ++i) open += stream(w, f, i).ended ? 0 : 1;
    const std::size_t reach =
        w.merge[f].rank + (missing + open - 1) / std::max<std::size_t>(open, 1);
    std::vector<std::size_t> webAsked;
    askLocalToo = false;
    for (std::size_t i = 0; i < n; ++i) {
      const Stream &s = stream(w, f, i);
      if (s.ended || (i != blocked && s.items.size() > reach)) continue;
      if (local && i == 0)
        askLocalToo = true;
      else
        webAsked.push_back(local ? i - 1 : i);
    }
    return webAsked;
  }

  // Reads the web sources' next pages that a request for the ranking up to need would wait
  // for: one page of each at most, the local index left to the request (its reader belongs to
  // the answering thread). Whether any was read.
  bool readAhead(Walk &w, int f, std::size_t need) {
    const std::size_t blocked = advance(w, f, need);
    if (blocked == std::string::npos) return false;
    bool askLocalToo = false;
    const std::vector<std::size_t> webAsked = toAsk(w, f, need, blocked, askLocalToo);
    if (webAsked.empty()) return false;
    round(w, f, webAsked, false);
    return true;
  }

  // What the next request of a walk will need, read in the background after the answer went
  // out. One reader for all walks: it reads for one at a time, in the order the walks asked.
  struct Ahead {
    std::shared_ptr<Walk> walk;
    int f = 0;
    std::size_t need = 0;
    std::uint64_t ticket = 0;
  };
  std::mutex aheadMutex;
  std::condition_variable aheadWork;
  std::deque<Ahead> aheadQueue;
  std::uint64_t tickets = 0;
  const Walk *readingFor = nullptr;  // the walk the reader is on
  bool stopping = false;
  std::thread reader;

  // Queues a reading ahead for the ranking f of walk up to need; its mutex is held.
  void queueAhead(const std::shared_ptr<Walk> &walk, int f, std::size_t need) {
    {
      std::lock_guard lock(aheadMutex);
      walk->aheadTicket = ++tickets;
      aheadQueue.push_back({walk, f, need, walk->aheadTicket});
      if (!reader.joinable()) reader = std::thread([this] { readAheadLoop(); });
    }
    aheadWork.notify_one();
  }

  void readAheadLoop() {
    for (;;) {
      Ahead job;
      {
        std::unique_lock lock(aheadMutex);
        aheadWork.wait(lock, [this] { return stopping || !aheadQueue.empty(); });
        if (stopping) return;
        job = std::move(aheadQueue.front());
        aheadQueue.pop_front();
        readingFor = job.walk.get();
      }
      Walk &w = *job.walk;
      {
        std::lock_guard lock(w.mutex);
        // Not when a request came first and took it over.
        if (w.aheadTicket == job.ticket) {
          w.aheadTicket = 0;
          w.aheadBegun.notify_all();  // the request waiting gets the walk once this is read
          readAhead(w, job.f, job.need);
        }
      }
      std::lock_guard lock(aheadMutex);
      readingFor = nullptr;
    }
  }

  // Whether the reader has another walk's reading ahead to do before w's.
  bool readerBusyElsewhere(const Walk &w) {
    std::lock_guard lock(aheadMutex);
    return (readingFor != nullptr && readingFor != &w) ||
           (!aheadQueue.empty() && aheadQueue.front().walk.get() != &w);
  }

  ~State() {
    {
      std::lock_guard lock(aheadMutex);
      stopping = true;
    }
    aheadWork.notify_all();
    if (reader.joinable()) reader.join();
  }

  void remember(const std::string &key, const std::vector<Hit> &hits) {
    if (hits.empty()) return;
    std::lock_guard lock(mutex);
    const auto now = Clock::now();
    auto it = returned.find(key);
    if (it == returned.end()) {
      if (returned.size() >= kMaxKeys) {
        // The key whose latest search is oldest makes room.
        std::string oldest;
        Clock::time_point oldestTime = Clock::time_point::max();
        for (const auto &[k, r] : returned)
          if (r.latest < oldestTime) {
            oldestTime = r.latest;
            oldest = k;
          }
        returned.erase(oldest);
      }
      it = returned.emplace(key, Returned{}).first;
    }
    it->second.add(hits, now);
  }
};

WebSearch::WebSearch(std::vector<std::unique_ptr<WebSource>> sources, LocalSearch local)
    : state_(std::make_unique<State>()) {
  state_->sources = std::move(sources);
  state_->local = std::move(local);
}

WebSearch::~WebSearch() = default;

bool WebSearch::hasWebSources() const { return !state_->sources.empty(); }

MergedAnswer WebSearch::search(const std::string &key, const SearchRequest &request) {
  State &s = *state_;
  CheckBounds(request);
  const auto began = Clock::now();
  MergedAnswer merged;
  if (s.sources.empty() || CollapseSpace(request.q).empty()) {
    // Without web sources the service answers as it always has; an empty query is sent
    // nowhere.
    if (s.local) merged.answer = s.local(request);
    s.remember(key, merged.answer.hits);
    return merged;
  }

  const std::string query = CollapseSpace(request.q);
  const int f = request.filter ? 1 : 0;
  const auto start = static_cast<std::size_t>(request.start);
  const std::size_t count =
      static_cast<std::size_t>(std::min(request.maxResults, kMaxResultsPerRequest));
  const std::size_t need = std::min(start + count, kMaxMerged);

  // A search from the start begins the list anew; the later pages keep to the list of its walk.
  std::shared_ptr<Walk> walk = s.walkFor(query, start == 0 ? std::optional<int>(f) : std::nullopt);
  std::unique_lock lock(walk->mutex);
  Walk &w = *walk;
  // Pages read ahead for this request are in, or about to be: the reader takes them next. When
  // it has other walks' pages to read first, this request does its own reading.
  if (w.aheadTicket != 0 && !s.readerBusyElsewhere(w))
    w.aheadBegun.wait(lock, [&w] { return w.aheadTicket == 0; });
  w.aheadTicket = 0;
  s.fill(w, f, need);
  Merge &m = w.merge[f];

  SearchAnswer &a = merged.answer;
  for (std::size_t i = start; i < std::min(need, m.placed.size()); ++i) {
    const auto [at, index] = m.placed[i];
    a.hits.push_back(s.stream(w, f, at).items[index].hit);
  }
  if (!a.hits.empty()) {
    a.startIndex = request.start + 1;
    a.endIndex = request.start + static_cast<int>(a.hits.size());
  }

  // The status line: who was asked, who was left out and why.
  std::vector<std::string> searched, leftOut;
  const std::size_t n = s.streamCount();
  bool allEnded = true;
  std::uint64_t estimate = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Stream &st = s.stream(w, f, i);
    const bool isLocal = s.local && i == 0;
    if (!st.failure.empty())
      leftOut.push_back(s.streamName(i) + " (" + st.failure + ")");
    else
      searched.push_back(s.streamName(i));
    if (st.ended) {
      estimate += st.items.size();
      continue;
    }
    allEnded = false;
    if (isLocal)
      estimate += std::max<std::uint64_t>(w.localEstimate[f], st.items.size() + 1);
    else
      estimate += std::max<std::uint64_t>(
          st.total.value_or(0), st.items.size() + std::max<std::size_t>(st.lastPageSize, 1));
  }
  if (searched.empty() && a.hits.empty()) throw SourceError("No source answered: " + Join(leftOut));
  merged.comment = "Searched " + (searched.empty() ? std::string("nothing") : Join(searched));
  if (!leftOut.empty()) merged.comment += "; left out " + Join(leftOut);

  if (allEnded) {
    // Every source has given all it has: the ranking's length is the count.
    s.advance(w, f, kMaxMerged);
    a.estimated = m.placed.size();
    a.exact = true;
  } else {
    // Each source's own count, less the share of addresses that more than one gave.
    const double unique = m.considered == 0 ? 1.0
                                            : 1.0 - static_cast<double>(m.duplicates) /
                                                        static_cast<double>(m.considered);
    a.estimated = std::max<std::uint64_t>(
        static_cast<std::uint64_t>(static_cast<double>(estimate) * unique), m.placed.size() + 1);
    a.exact = false;
  }
  a.filtered = request.filter && m.folded;
  a.seconds = std::chrono::duration<double>(Clock::now() - began).count();
  w.answered[f] = true;
  // A list walked beyond its first page is likely walked on: the sources' pages the next
  // request will want are read while this answer travels.
  if (start > 0 && !allEnded && need < kMaxMerged)
    s.queueAhead(walk, f, std::min(need + count, kMaxMerged));
  lock.unlock();
  s.remember(key, a.hits);
  return merged;
}

std::string WebSearch::spellingSuggestion(const std::string &phrase) {
  State &s = *state_;
  const std::string query = CollapseSpace(phrase);
  if (s.sources.empty() || query.empty() || query.size() > kMaxQueryBytes) return {};
  std::shared_ptr<Walk> walk = s.walkFor(query, std::nullopt);
  std::lock_guard lock(walk->mutex);
  Walk &w = *walk;
  // The first page of each source brings its corrections; a search of the phrase asks no more.
  std::vector<std::size_t> asked;
  for (std::size_t i = 0; i < w.web.size(); ++i)
    if (w.web[i].pages == 0 && !w.web[i].ended) asked.push_back(i);
  if (!asked.empty()) s.round(w, 0, asked, false);
  const std::string typed = Lower(query);
  for (const Stream &st : w.web)
    for (const std::string &c : st.corrections)
      if (Lower(CollapseSpace(c)) != typed) return c;
  return {};
}

std::vector<std::string> WebSearch::completions(const std::string &prefix) {
  State &s = *state_;
  if (s.sources.empty() || CollapseSpace(prefix).empty() || prefix.size() > kMaxQueryBytes)
    return {};
  std::vector<std::vector<std::string>> lists(s.sources.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < s.sources.size(); ++i)
    threads.emplace_back([&, i] {
      try {
        lists[i] = s.sources[i]->completions(prefix);
      } catch (const std::exception &) {
        // A source without completions leaves the others' to show.
      }
    });
  for (std::thread &t : threads) t.join();
  std::vector<std::string> out;
  std::unordered_set<std::string> seen;
  for (const auto &list : lists)
    for (const std::string &c : list)
      if (seen.insert(Lower(CollapseSpace(c))).second) out.push_back(c);
  return out;
}

bool WebSearch::returnedRecently(const std::string &key, const std::string &url) const {
  const State &s = *state_;
  std::lock_guard lock(s.mutex);
  const auto it = s.returned.find(key);
  if (it == s.returned.end()) return false;
  return it->second.has(NormaliseAddress(url), Clock::now());
}

}  // namespace trawlix::searchd::web
