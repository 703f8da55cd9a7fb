#pragma once

#include "searchd/HttpServer.h"
#include "searchd/Indexer.h"
#include "searchd/KeyStore.h"

#include <atomic>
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

struct ServiceOptions {
  std::string dbPath;
  std::string keyFile;  // empty: any key but "" and "unassigned"
  std::string address = "127.0.0.1";
  int port = kDefaultPort;
  // Indexed in the background once the service answers (unchanged files cost a look each).
  std::vector<std::string> seed;
  IndexLimits seedLimits;
  HttpLimits http;
};

// The search service: the SOAP endpoint and the HTTP pages on one port, over one index, with an
// optional background indexing run that readers see grow batch by batch.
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
  // (committing what it did) before this returns.
  void run(int stopFd = -1);
  void stop() { server_->stop(); }

private:
  void seed();

  ServiceOptions options_;
  KeyStore keys_;
  std::atomic<std::uint64_t> generation_{0};
  std::atomic<bool> cancelSeed_{false};
  std::thread seeder_;
  std::unique_ptr<HttpServer> server_;
};

}  // namespace trawlix::searchd
