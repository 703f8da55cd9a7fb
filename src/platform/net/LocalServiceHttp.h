#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <vector>

namespace trawlix {

// Where the program's own search service answers, and the file of the secret it shares with it.
struct OwnSearchService {
  std::string address;  // a loopback address, as the service printed it
  int port = 0;
  std::string secretFile;
};

// "http://ADDRESS:PORT" of the service, brackets around an IPv6 address.
std::string LocalServiceBase(const OwnSearchService &service);

// One blocking exchange with the local service for target ("/index-status", "/doc?u=..."),
// straight to it: never through a proxy, never redirected, within a couple of seconds to connect
// and answerBudgetMs in all, an answer of at most a few kilobytes. When the service's secret file
// is known, the request carries the user's proof made with it. The status, or 0 when there was
// no answer (the cause goes to the trawlix.failures log); body gets what the service answered.
long LocalServiceExchange(const OwnSearchService &service, const std::string &method,
                          const std::string &target, const std::vector<std::string> &headers,
                          const std::string &payload, std::string &body,
                          long answerBudgetMs = 15000);

// What the service answered to a GET of one of its documents.
struct LocalServiceDocument {
  long status = 0;          // 0: no answer; failure says why
  std::string body;
  std::string contentType;  // the Content-Type header as sent
  std::string failure;      // for the user: why there is no answer
};

// A GET of a document the local service serves at target, straight to it and with the user's
// proof like LocalServiceExchange, for an answer of up to maxBytes within answerBudgetMs. Ends
// early, as a failure, once cancelled is set.
LocalServiceDocument LocalServiceGet(const OwnSearchService &service, const std::string &target,
                                     std::size_t maxBytes, long answerBudgetMs,
                                     const std::atomic<bool> *cancelled = nullptr);

}  // namespace trawlix
