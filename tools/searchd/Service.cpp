#include "searchd/Service.h"

#include "searchd/EmbeddedFiles.h"
#include "searchd/Pages.h"
#include "searchd/Searcher.h"
#include "searchd/SoapEndpoint.h"

#include <cstdio>

namespace trawlix::searchd {

namespace {

constexpr std::size_t kSuggestions = 10;
constexpr std::size_t kSmallSet = 15;
constexpr std::size_t kLargeSet = 30;
constexpr int kMaxSetItems = 20;

HttpResponse htmlPage(int status, std::string body) {
  HttpResponse response;
  response.status = status;
  response.body = std::move(body);
  return response;
}

// One answering thread's view of the service.
class ServiceHandler final : public RequestHandler {
public:
  ServiceHandler(const ServiceOptions &options, KeyStore &keys,
                 const std::atomic<std::uint64_t> &generation, int port)
      : options_(options), keys_(keys), searcher_(options.dbPath, &generation),
        soap_(searcher_, keys), port_(port) {}

  HttpResponse handle(const HttpRequest &request) override {
    const std::string &path = request.path;
    const bool get = request.method == "GET" || request.method == "HEAD";
    if (path == kSoapPath) {
      if (request.method != "POST") return notAllowed("POST");
      return soap_.handle(request.body);
    }
    if (path != kDescriptionPath && path != kSuggestPath && path != kSetsPath &&
        path != kGuidePath && path != kNewKeyPath)
      return htmlPage(404, NotFoundPage());
    if (!get) return notAllowed("GET, HEAD");
    try {
      if (path == kDescriptionPath) return description(request);
      if (path == kSuggestPath) return suggest(request);
      if (path == kSetsPath) return sets(request);
      if (path == kGuidePath) return htmlPage(200, std::string(EmbeddedGuide()));
      return newKey();
    } catch (const Xapian::Error &failure) {
      return HttpResponse::Text(500, "the search index failed\n");
    }
  }

private:
  static HttpResponse notAllowed(const char *allowed) {
    HttpResponse response = HttpResponse::Text(405, "method not allowed\n");
    response.headers.emplace_back("Allow", allowed);
    return response;
  }

  // The address clients reached us by, when they said it usably; else the bound one.
  std::string base(const HttpRequest &request) const {
    const std::string host = request.header("host");
    if (UsableHost(host)) return "http://" + host;
    std::string address = options_.address;
    if (address.find(':') != std::string::npos) address = "[" + address + "]";
    return "http://" + address + ":" + std::to_string(port_);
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
    response.body = SuggestAnswer(phrase, searcher_.complete(phrase, kSuggestions));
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
    return htmlPage(200, SetsPage(searcher_.related(items, large ? kLargeSet : kSmallSet)));
  }

  HttpResponse newKey() {
    std::string error;
    const std::optional<std::string> key = keys_.issue(error);
    HttpResponse response =
        key ? htmlPage(200, NewKeyPage(*key, keys_.usesFile())) : htmlPage(503, KeyFailurePage(error));
    // A key is for one reader: no cache may keep the page.
    response.headers.emplace_back("Cache-Control", "no-store");
    return response;
  }

  const ServiceOptions &options_;
  KeyStore &keys_;
  Searcher searcher_;
  SoapEndpoint soap_;
  int port_;
};

}  // namespace

Service::Service(ServiceOptions options) : options_(std::move(options)), keys_(options_.keyFile) {
  EnsureIndex(options_.dbPath);
  server_ = std::make_unique<HttpServer>(
      options_.address, options_.port, options_.http, [this]() -> std::unique_ptr<RequestHandler> {
        return std::make_unique<ServiceHandler>(options_, keys_, generation_, server_->port());
      });
}

Service::~Service() {
  cancelSeed_ = true;
  if (seeder_.joinable()) seeder_.join();
  server_.reset();
}

void Service::seed() {
  try {
    Indexer indexer(options_.dbPath, options_.seedLimits);
    Indexer::Callbacks callbacks;
    callbacks.skipped = [](const std::string &source, const std::string &reason) {
      std::fprintf(stderr, "trawlix-searchd: skipped %s: %s\n", source.c_str(), reason.c_str());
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
}

void Service::run(int stopFd) {
  if (!options_.seed.empty()) seeder_ = std::thread([this] { seed(); });
  server_->run(stopFd);
  cancelSeed_ = true;
  if (seeder_.joinable()) seeder_.join();
}

}  // namespace trawlix::searchd
