#pragma once

#include "searchd/Http.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

namespace trawlix::searchd {

// The door of a service its owner's program started: a request passes only with a fresh proof
// made under the owner's secret, and each proof passes once. Every account on the machine can
// reach a loopback port, and the index holds what the owner read. Shared by all answering
// threads.
class OwnerGate {
public:
  // The nonces seen within the time a proof is good for are kept, at most this many; past that,
  // requests are refused until old ones expire (a flood cannot make the gate forget a nonce
  // that could still be replayed).
  static constexpr std::size_t kMaxRemembered = 1u << 17;

  explicit OwnerGate(const std::string &secret) : secret_(secret) {}

  // Whether the request proves it comes from the owner and its proof has not been used before.
  // now: seconds since 1970, given by the caller so that tests can move the clock.
  bool admits(const HttpRequest &request, std::int64_t now);

private:
  // Forgets nonces whose proofs can no longer pass; under the lock.
  void forgetExpired(std::int64_t now);

  const std::string &secret_;
  std::mutex mutex_;
  std::unordered_map<std::string, std::int64_t> seen_;  // nonce -> the time its proof names
  std::int64_t lastSweep_ = 0;
};

// The answer to a request without a valid proof.
HttpResponse NotTheOwner();

}  // namespace trawlix::searchd
