#pragma once

// Visited pages sent to the real trawlix-searchd as the program sends them (signed under the
// owner's secret, over loopback), and searches that count them. The service is started with a
// key file as well, so that searches need only the key listed in it. Header-only, shared by the
// service's suite and the hostile probes.

#include "searchd/SearchdFixture.h"
#include "search/GoogleSearchPort.h"

#include "platform/wire/VisitedPagesWire.h"

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace trawlix::test {

inline constexpr const char *kVisitSecret = "0123456789abcdef0123456789abcdef";
inline constexpr const char *kVisitKey = "visit-test-key";

// The secret and the key file in folder, readable by their owner only; the service's options.
inline std::vector<std::string> VisitServiceArgs(const std::string &folder) {
  const std::string secret = folder + "/searchd.secret";
  const std::string keys = folder + "/searchd.keys";
  writeBytes(secret, kVisitSecret);
  writeBytes(keys, std::string(kVisitKey) + "\n");
  ::chmod(secret.c_str(), 0600);
  ::chmod(keys.c_str(), 0600);
  return {"--secret", secret, "--keys", keys};
}

// A signed POST (or, with an empty body and method DELETE, the removal) to /visited-pages.
inline HttpAnswer SendVisit(int port, const std::string &method, const std::string &body) {
  const std::string time = std::to_string(static_cast<long long>(std::time(nullptr)));
  return HttpExchange(
      port, method + " " + kVisitedPagesPath + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                std::to_string(port) + "\r\nConnection: close\r\nContent-Type: text/plain; "
                "charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
                kRequestTimeHeader + ": " + time + "\r\n" + kRequestMacHeader + ": " +
                VisitedPagesMac(kVisitSecret, method, kVisitedPagesPath, time, body) +
                "\r\n\r\n" + body);
}

inline HttpAnswer PostVisit(int port, const std::string &url, const std::string &title,
                            const std::string &text) {
  return SendVisit(port, "POST", VisitedPageBody(url, title, text));
}

// How many documents a search for word finds (duplicates and hosts not folded); -1 when the
// service cannot be asked.
inline int CountFound(const std::string &endpoint, const std::string &word) {
  try {
    return MakeGoogleSearchPort(false, endpoint, nullptr)
        ->doGoogleSearch(kVisitKey, word, 0, 10, false, "", false, "", "", "")
        ->estimatedTotalResultsCount;
  } catch (const std::exception &) {
    return -1;
  }
}

// The count once it is `count`, or the last one seen when the service's writer has not got
// there within a while.
inline int WaitForFound(const std::string &endpoint, const std::string &word, int count,
                        std::chrono::seconds most = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + most;
  for (;;) {
    const int found = CountFound(endpoint, word);
    if (found == count || std::chrono::steady_clock::now() > deadline) return found;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// Ends the service at once, as a crash or kill -9 does: nothing it holds in memory is written.
inline void KillNow(SearchdProcess &service) {
  service.process().kill();
  service.process().waitForFinished(10000);
}

}  // namespace trawlix::test
