#include "searchd/Service.h"

#include "searchd/EmbeddedFiles.h"
#include "searchd/Pages.h"
#include "searchd/Searcher.h"
#include "searchd/SoapEndpoint.h"
#include "searchd/Sources.h"
#include "searchd/Text.h"
#include "text/PercentEncoding.h"
#include "searchd/VisitJournal.h"
#include "searchd/VisitedPages.h"

#include "platform/wire/ServiceProof.h"
#include "platform/wire/VisitedPagesWire.h"

#include <sodium.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <stdexcept>

namespace trawlix::searchd {

// Readers of the index for the merged web search, which may ask the index from any thread,
// while a Searcher holds a database handle that is not shared: each search borrows an idle
// reader or opens one, and gives it back once done. A reader that failed is dropped.
class SearcherPool {
public:
  SearcherPool(std::vector<std::string> shards, const std::atomic<std::uint64_t> &generation)
      : shards_(std::move(shards)), generation_(generation) {}

  SearchAnswer search(const SearchRequest &request) {
    std::unique_ptr<Searcher> searcher;
    {
      std::lock_guard lock(mutex_);
      if (!idle_.empty()) {
        searcher = std::move(idle_.back());
        idle_.pop_back();
      }
    }
    SearchAnswer answer;
    try {
      if (!searcher) searcher = std::make_unique<Searcher>(shards_, &generation_);
      answer = searcher->search(request);
    } catch (const Xapian::Error &failure) {
      // The merged search goes on without the index, and says so on the status line.
      std::fprintf(stderr, "trawlix-searchd: the index cannot be opened: %s\n",
                   failure.get_description().c_str());
      throw web::SourceError("the index cannot be opened");
    }
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(searcher));
    return answer;
  }

private:
  const std::vector<std::string> shards_;
  const std::atomic<std::uint64_t> &generation_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Searcher>> idle_;
};

namespace {

constexpr std::size_t kSuggestions = 10;
// A longer phrase is no typed prefix: the index completes none, and it goes to no engine.
constexpr std::size_t kMaxWebSuggestBytes = 256;
constexpr std::size_t kSmallSet = 15;
constexpr std::size_t kLargeSet = 30;
constexpr int kMaxSetItems = 20;
constexpr std::size_t kMaxSecretBytes = 4096;
// At a stop, visited pages still waiting are written for at most this long.
constexpr auto kStopWritingTime = std::chrono::seconds(1);
// How often a writer kept out of the index (by another process's run) tries again.
constexpr auto kLockRetry = std::chrono::seconds(1);

HttpResponse htmlPage(int status, std::string body) {
  HttpResponse response;
  response.status = status;
  response.body = std::move(body);
  return response;
}

HttpResponse indexUnavailable() {
  return HttpResponse::Text(503, "the index cannot be opened\n");
}

// The owner's secret; throws when it cannot be read or others may read it.
std::string readSecret(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  struct stat info {};
  if (fd < 0 || ::fstat(fd, &info) != 0) {
    if (fd >= 0) ::close(fd);
    throw std::runtime_error("cannot read the secret " + path + ": " + std::strerror(errno));
  }
  std::string secret(kMaxSecretBytes, '\0');
  const ssize_t n = ::read(fd, secret.data(), secret.size());
  ::close(fd);
  if (!S_ISREG(info.st_mode) || (info.st_mode & 077) != 0 || info.st_uid != ::geteuid())
    throw std::runtime_error("the secret " + path + " must be a file of this user's, readable "
                             "by its owner only");
  if (n < 16) throw std::runtime_error("the secret " + path + " is too short");
  secret.resize(static_cast<std::size_t>(n));
  return secret;
}

bool isHexNonce(const std::string &nonce) {
  return nonce.size() >= 32 && nonce.size() <= 128 &&
         nonce.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// One answering thread's view of the service. The index is opened on first use and again
// after it failed, so that a damaged or missing index is answered for, not fatal, and a
// rebuilt one is served without a restart.
class ServiceHandler final : public RequestHandler {
public:
  ServiceHandler(const ServiceOptions &options, KeyStore &keys, const std::string &secret,
                 const std::atomic<std::uint64_t> &generation, const IndexProgress &progress,
                 RateLimiter &keyPage, VisitQueue &visits, OwnerGate *gate, int port,
                 web::WebSearch *web)
      : options_(options), keys_(keys), secret_(secret), generation_(generation),
        progress_(progress), keyPage_(keyPage), visits_(visits), gate_(gate), port_(port),
        web_(web) {}

  HttpResponse handle(const HttpRequest &request) override {
    const std::string &path = request.path;
    const bool get = request.method == "GET" || request.method == "HEAD";
    // What was indexed, and what the index says about it, is the owner's alone; the guide, the
    // service description, the key page and the proof of identity say nothing of the owner.
    if (gate_ != nullptr && ownersOnly(path) &&
        !gate_->admits(request, static_cast<std::int64_t>(std::time(nullptr))))
      return NotTheOwner();
    if (path == kSoapPath) {
      if (request.method != "POST") return notAllowed("POST");
      // A merged web search needs no index of this thread's: the web sources answer even when
      // the index cannot be opened, and the search says that it was left out.
      return withIndex([&] { return soap().handle(request.body, base(request)); },
                       web_ == nullptr);
    }
    if (path == kVisitedPagesPath) return AnswerVisitedPages(request, secret_, visits_);
    if (path != kDescriptionPath && path != kSuggestPath && path != kSetsPath &&
        path != kGuidePath && path != kNewKeyPath && path != kIndexStatusPath &&
        path != kDocumentPath && !(path == kIdentifyPath && !secret_.empty()))
      return htmlPage(404, NotFoundPage());
    if (!get) return notAllowed("GET, HEAD");
    if (path == kDescriptionPath) return description(request);
    if (path == kGuidePath) return htmlPage(200, std::string(EmbeddedGuide()));
    if (path == kNewKeyPath) return newKey();
    if (path == kIndexStatusPath) return indexStatus();
    if (path == kIdentifyPath) return identify(request);
    if (path == kSuggestPath) return withIndex([&] { return suggest(request); });
    if (path == kSetsPath) return withIndex([&] { return sets(request); });
    return withIndex([&] { return document(request); });
  }

private:
  // Runs work over the index; 503 when the index cannot be opened or read. openFirst: the
  // index is opened before the work, which may otherwise open it when it needs it (index()).
  template <typename Work> HttpResponse withIndex(Work work, bool openFirst = true) {
    try {
      if (openFirst) index();
      return work();
    } catch (const Xapian::Error &failure) {
      std::fprintf(stderr, "trawlix-searchd: the index cannot be opened: %s\n",
                   failure.get_description().c_str());
      searcher_.reset();
      return indexUnavailable();
    }
  }

  // This thread's reader of the index, opened on first use and again after it failed. Throws
  // Xapian::Error.
  Searcher &index() {
    if (!searcher_)
      searcher_.emplace(options_.shards.empty() ? std::vector<std::string>{options_.dbPath}
                                                : options_.shards,
                        &generation_);
    return *searcher_;
  }

  SoapEndpoint &soap() {
    if (!soap_)
      soap_.emplace([this]() -> Searcher & { return index(); }, keys_,
                    WebGateway{web_, &visits_, options_.webLimits});
    return *soap_;
  }

  static bool ownersOnly(const std::string &path) {
    return path == kSoapPath || path == kVisitedPagesPath || path == kSuggestPath ||
           path == kSetsPath || path == kDocumentPath || path == kIndexStatusPath;
  }

  static HttpResponse notAllowed(const char *allowed) {
    HttpResponse response = HttpResponse::Text(405, "method not allowed\n");
    response.headers.emplace_back("Allow", allowed);
    return response;
  }

  // The address clients reached us by, when they said it usably; else the bound one.
  std::string base(const HttpRequest &request) const {
    const std::string scheme = options_.tls.enabled() ? "https://" : "http://";
    const std::string host = request.header("host");
    if (UsableHost(host)) return scheme + host;
    std::string address = options_.address;
    if (address.find(':') != std::string::npos) address = "[" + address + "]";
    return scheme + address + ":" + std::to_string(port_);
  }

  HttpResponse description(const HttpRequest &request) const {
    HttpResponse response;
    response.contentType = "text/xml; charset=utf-8";
    response.body = DescriptionFor(EmbeddedDescription(), base(request) + kSoapPath);
    return response;
  }

  HttpResponse suggest(const HttpRequest &request) {
    const std::string phrase = request.parameter("qu");
    HttpResponse response;
    response.contentType = "text/javascript; charset=utf-8";
    std::vector<Completion> completions = index().complete(phrase, kSuggestions);
    // The engines' completions after the index's, which carry counts.
    if (web_ != nullptr && !phrase.empty() && phrase.size() <= kMaxWebSuggestBytes)
      AddWebCompletions(web_->completions(phrase), completions, kSuggestions);
    response.body = SuggestAnswer(phrase, completions);
    return response;
  }

  HttpResponse sets(const HttpRequest &request) {
    // Items come as q1, q2, ... in that order.
    std::vector<std::string> items;
    for (int k = 1; k <= kMaxSetItems; ++k) {
      const std::string item = request.parameter("q" + std::to_string(k));
      if (!item.empty()) items.push_back(item);
    }
    const bool large = request.parameter("btn").find("Large") != std::string::npos;
    return htmlPage(200, SetsPage(index().related(items, large ? kLargeSet : kSmallSet)));
  }

  // A document of the index as the browser pane can show it; nothing outside the index.
  HttpResponse document(const HttpRequest &request) {
    const std::string url = request.parameter("u");
    bool plainText = false;
    const std::optional<std::string> bytes = index().cachedPage(url, &plainText);
    if (!bytes) return htmlPage(404, NotFoundPage());
    HttpResponse response;
    const std::string name = PercentDecode(url.substr(url.rfind('/') + 1));
    response.contentType = !plainText && KindOfName(name) == ContentKind::Html
                               ? "text/html; charset=utf-8"
                               : "text/plain; charset=utf-8";
    response.body = CleanUtf8(*bytes);
    // Served from this service's own address: a page must not run anything here.
    response.headers.emplace_back("Content-Security-Policy", "sandbox");
    response.headers.emplace_back("X-Content-Type-Options", "nosniff");
    return response;
  }

  HttpResponse newKey() {
    HttpResponse response;
    if (!keyPage_.allow()) {
      response = htmlPage(429, TooManyRequestsPage());
      response.headers.emplace_back("Retry-After", "60");
    } else if (keys_.usesFile()) {
      response = htmlPage(200, AskOperatorPage());
    } else {
      std::string error;
      const std::optional<std::string> key = NewKey(error);
      response = key ? htmlPage(200, NewKeyPage(*key)) : HttpResponse::Text(503, error + "\n");
    }
    // A key is for one reader: no cache may keep the page.
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
  }

  HttpResponse indexStatus() const {
    HttpResponse response;
    response.contentType = "application/json";
    response.body = std::string("{\"building\":") + (progress_.building ? "true" : "false") +
                    ",\"done\":" + std::to_string(progress_.done.load()) +
                    ",\"total\":" + std::to_string(progress_.total.load()) + "}";
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
  }

  HttpResponse identify(const HttpRequest &request) const {
    const std::string nonce = request.parameter("nonce");
    if (!isHexNonce(nonce)) return HttpResponse::Text(400, "nonce: 32 to 128 hex digits\n");
    HttpResponse response = HttpResponse::Text(200, ServiceProof(secret_, nonce));
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
  }

  const ServiceOptions &options_;
  KeyStore &keys_;
  const std::string &secret_;
  const std::atomic<std::uint64_t> &generation_;
  const IndexProgress &progress_;
  RateLimiter &keyPage_;
  VisitQueue &visits_;
  OwnerGate *gate_;
  std::optional<Searcher> searcher_;
  std::optional<SoapEndpoint> soap_;
  int port_;
  web::WebSearch *web_;  // none without web sources
};

}  // namespace

bool RateLimiter::allow() {
  std::lock_guard lock(mutex_);
  const auto now = std::chrono::steady_clock::now();
  tokens_ = std::min(burst_, tokens_ + rate_ * std::chrono::duration<double>(now - last_).count());
  last_ = now;
  if (tokens_ < 1) return false;
  tokens_ -= 1;
  return true;
}

Service::Service(ServiceOptions options) : options_(std::move(options)), keys_(options_.keyFile) {
  if (sodium_init() < 0) throw std::runtime_error("the cryptography library cannot start");
  if (!options_.secretFile.empty()) secret_ = readSecret(options_.secretFile);
  if (!secret_.empty() && !keys_.usesFile()) {
    gate_ = std::make_unique<OwnerGate>(secret_);
    keys_.acceptAnyKey();
  }
  // Only a service with its owner's secret takes the pages the owner visited, up to 1 MiB each.
  if (!secret_.empty()) {
    options_.http.largeBodyPath = kVisitedPagesPath;
    options_.http.maxLargeBodyBytes = kMaxVisitedBodyBytes;
  }
  try {
    EnsureIndex(options_.dbPath);
  } catch (const Xapian::Error &failure) {
    // A damaged index: the pages still answer, searches say the index cannot be opened.
    std::fprintf(stderr, "trawlix-searchd: the index cannot be opened: %s\n",
                 failure.get_description().c_str());
  }
  if (!options_.webSources.empty()) {
    std::vector<std::unique_ptr<web::WebSource>> sources;
    for (const std::string &entry : options_.webSources) {
      try {
        sources.push_back(web::MakeSource(entry, options_.webLimits));
      } catch (const std::invalid_argument &bad) {
        throw std::runtime_error(bad.what());
      }
    }
    localIndex_ = std::make_unique<SearcherPool>(
        options_.shards.empty() ? std::vector<std::string>{options_.dbPath} : options_.shards,
        generation_);
    web_ = std::make_unique<web::WebSearch>(
        std::move(sources),
        [pool = localIndex_.get()](const SearchRequest &request) { return pool->search(request); });
  }
  // The pages taken before a crash or a kill, which the index has not committed, go in first.
  // Cached copies of web results take the same way in.
  if (takesPages()) {
    try {
      if (const std::size_t waiting = visits_.keepJournal(JournalPathFor(options_.dbPath)))
        std::fprintf(stderr, "trawlix-searchd: %zu visited pages from the journal wait to be "
                             "indexed\n", waiting);
    } catch (const std::runtime_error &failure) {
      std::fprintf(stderr, "trawlix-searchd: visited pages cannot be taken: %s\n",
                   failure.what());
    }
  }
  server_ = std::make_unique<HttpServer>(
      options_.address, options_.port, options_.http, [this]() -> std::unique_ptr<RequestHandler> {
        return std::make_unique<ServiceHandler>(options_, keys_, secret_, generation_, progress_,
                                                keyPage_, visits_, gate_.get(), server_->port(),
                                                web_.get());
      },
      options_.tls);
}

Service::~Service() {
  stopWriting();
  server_.reset();
}

void Service::stopWriting() {
  cancelSeed_ = true;
  stopWriting_ = true;
  visits_.wake();
  if (writer_.joinable()) writer_.join();
}

void Service::writeIndex() {
  if (!options_.seed.empty()) seed();
  if (!takesPages()) return;  // no visited pages come
  bool lockReported = false;
  bool failureReported = false;
  for (;;) {
    visits_.waitForWork(stopWriting_, std::chrono::seconds(1));
    const bool stopping = stopWriting_;
    if (visits_.empty()) {
      if (stopping) return;
      continue;
    }
    try {
      Indexer indexer(options_.dbPath, options_.seedLimits);
      lockReported = false;
      // The index is let go as soon as nothing waits, so the command line can write to it too.
      const auto deadline = stopping ? std::chrono::steady_clock::now() + kStopWritingTime
                                     : std::chrono::steady_clock::time_point::max();
      do {
        visits_.applyTo(indexer, deadline);
        generation_.fetch_add(1);
      } while (!visits_.empty() && !stopping);
      if (failureReported)
        std::fprintf(stderr, "trawlix-searchd: the visited pages that waited are indexed\n");
      failureReported = false;
    } catch (const Xapian::DatabaseLockError &) {
      if (!lockReported)
        std::fprintf(stderr, "trawlix-searchd: the index is being written by another process; "
                             "visited pages wait until it is free\n");
      lockReported = true;
      if (!stopping) waitForStop(kLockRetry);
    } catch (const Xapian::Error &failure) {
      // A full disk, say: the pages stay in the journal and the queue, and go in once the index
      // takes them again.
      if (!failureReported)
        std::fprintf(stderr, "trawlix-searchd: visited pages could not be indexed (they wait "
                             "and are tried again): %s\n", failure.get_description().c_str());
      failureReported = true;
      if (!stopping) waitForStop(kLockRetry);
    }
    if (stopping) {
      if (!visits_.empty())
        std::fprintf(stderr, "trawlix-searchd: %zu visited pages wait in the journal for the "
                             "next start\n", visits_.size());
      return;
    }
  }
}

void Service::waitForStop(std::chrono::milliseconds most) {
  const auto until = std::chrono::steady_clock::now() + most;
  while (!stopWriting_ && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

void Service::seed() {
  try {
    Indexer indexer(options_.dbPath, options_.seedLimits);
    Indexer::Callbacks callbacks;
    callbacks.skipped = [](const std::string &source, const std::string &reason) {
      std::fprintf(stderr, "trawlix-searchd: skipped %s: %s\n", source.c_str(), reason.c_str());
    };
    // After a failed commit the pages wait a moment before they are tried again, rather than
    // after every file.
    auto visitsRetry = std::chrono::steady_clock::time_point::min();
    callbacks.progress = [this, &indexer, &visitsRetry](const IndexStats &stats,
                                                        const std::string &) {
      progress_.total = stats.total;
      progress_.done = stats.seen;
      // Pages the user visits meanwhile go in between the files, through the same writer.
      if (visits_.empty() || std::chrono::steady_clock::now() < visitsRetry) return;
      try {
        visits_.applyTo(indexer);
      } catch (const Xapian::Error &failure) {
        if (visitsRetry == std::chrono::steady_clock::time_point::min())
          std::fprintf(stderr, "trawlix-searchd: visited pages could not be indexed (they wait "
                               "and are tried again): %s\n", failure.get_description().c_str());
        visitsRetry = std::chrono::steady_clock::now() + kLockRetry;
      }
    };
    callbacks.committed = [this] { generation_.fetch_add(1); };
    const IndexStats stats = indexer.run(options_.seed, callbacks, &cancelSeed_);
    std::fprintf(stderr,
                 "trawlix-searchd: background indexing %s: %zu indexed, %zu unchanged, %zu "
                 "skipped, %zu removed\n",
                 cancelSeed_ ? "stopped" : "done", stats.indexed, stats.unchanged, stats.skipped,
                 stats.removed);
  } catch (const Xapian::DatabaseLockError &) {
    std::fprintf(stderr, "trawlix-searchd: the index is being written by another process; "
                         "background indexing skipped\n");
  } catch (const Xapian::Error &failure) {
    std::fprintf(stderr, "trawlix-searchd: background indexing failed: %s\n",
                 failure.get_description().c_str());
  }
  progress_.done = progress_.total.load();
  progress_.building = false;
}

void Service::run(int stopFd) {
  if (!options_.seed.empty()) progress_.building = true;
  if (!options_.seed.empty() || takesPages()) writer_ = std::thread([this] { writeIndex(); });
  server_->run(stopFd);
  stopWriting();
}

}  // namespace trawlix::searchd
