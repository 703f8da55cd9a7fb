#pragma once

#include "searchd/HttpServer.h"
#include "searchd/Indexer.h"
#include "searchd/KeyStore.h"
#include "searchd/OwnerGate.h"
#include "searchd/VisitedPages.h"
#include "searchd/web/WebSearch.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace trawlix::searchd {

inline constexpr int kDefaultPort = 47613;
inline constexpr const char *kSoapPath = "/search/beta2";
inline constexpr const char *kDescriptionPath = "/GoogleSearch.wsdl";
inline constexpr const char *kSuggestPath = "/complete/search";
inline constexpr const char *kSetsPath = "/sets";
inline constexpr const char *kGuidePath = "/pub/trawlix/Trawlix.htm";
inline constexpr const char *kNewKeyPath = "/accounts/NewAccount";
inline constexpr const char *kIndexStatusPath = "/index-status";
inline constexpr const char *kIdentifyPath = "/identify";

struct ServiceOptions {
  std::string dbPath;
  // Searched in place of dbPath when given: local index folders and "tcp://HOST:PORT" of
  // xapian-tcpsrv servers, ranked as one index. Background indexing still writes to dbPath.
  std::vector<std::string> shards;
  std::string keyFile;  // empty: any key but "" and "unassigned"
  // The owner's secret (a file readable by its owner only), by which the service proves on
  // /identify that it is the one its owner started; empty: it does not answer there. Without a
  // key file, such a service is its owner's alone: every request that reaches what the owner
  // indexed must carry a proof made with the secret, and then needs no key.
  std::string secretFile;
  std::string address = "127.0.0.1";
  int port = kDefaultPort;
  // Indexed in the background once the service answers (unchanged files cost a look each).
  std::vector<std::string> seed;
  IndexLimits seedLimits;
  HttpLimits http;
  // Over TLS when given: then every address the service gives out starts with https.
  TlsFiles tls;
  // Web search engines searched together with the index ("searxng:URL", "yacy:URL",
  // "opensearch:URL"); none: the service sends nothing anywhere. Cached copies of their results
  // are fetched under the same limits.
  std::vector<std::string> webSources;
  web::FetchLimits webLimits;
};

// How far the background indexing has come, for /index-status.
struct IndexProgress {
  std::atomic<bool> building{false};
  std::atomic<std::uint64_t> done{0};
  std::atomic<std::uint64_t> total{0};  // an estimate until the run ends
};

// Lets a request through at most `perMinute` times a minute on average, in bursts of `burst`.
class RateLimiter {
public:
  RateLimiter(double perMinute, double burst)
      : rate_(perMinute / 60.0), burst_(burst), tokens_(burst) {}
  bool allow();

private:
  std::mutex mutex_;
  double rate_;
  double burst_;
  double tokens_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

class SearcherPool;

// The search service: the SOAP endpoint and the HTTP pages on one port, over one index, with an
// optional background indexing run that readers see grow batch by batch, and the pages its owner
// visits in the program, which the program sends to be indexed.
class Service {
public:
  // Creates the index when missing and binds the port. Throws std::runtime_error or
  // Xapian::Error.
  explicit Service(ServiceOptions options);
  ~Service();
  Service(const Service &) = delete;
  Service &operator=(const Service &) = delete;

  int port() const { return server_->port(); }

  // Serves until stop() or until stopFd becomes readable; the background indexing is stopped
  // (committing what it did) and the visited pages still waiting are written (for a moment at
  // most) before this returns.
  void run(int stopFd = -1);
  void stop() { server_->stop(); }

private:
  // The one thread that writes the index: the background run, then the visited pages.
  void writeIndex();
  void seed();
  void stopWriting();
  void waitForStop(std::chrono::milliseconds most);
  // Whether the writer takes pages (visited ones, or cached copies of web results).
  bool takesPages() const { return !secret_.empty() || web_ != nullptr; }

  ServiceOptions options_;
  KeyStore keys_;
  std::string secret_;
  // Set when the service answers its owner alone.
  std::unique_ptr<OwnerGate> gate_;
  IndexProgress progress_;
  RateLimiter keyPage_{30, 10};
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<bool> cancelSeed_{false};
  std::atomic<bool> stopWriting_{false};
  VisitQueue visits_;
  // Index readers for the merged web search, which may ask the index from any thread.
  std::unique_ptr<SearcherPool> localIndex_;
  // Set when web sources are configured.
  std::unique_ptr<web::WebSearch> web_;
  std::thread writer_;
  std::unique_ptr<HttpServer> server_;
};

}  // namespace trawlix::searchd
