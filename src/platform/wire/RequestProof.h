#pragma once

// How a request shows the user's own search service that it comes from the same user. The
// service listens on a loopback port that every account on the machine can reach, and it serves
// what this user read; so when the program starts it for its user, it answers a request only when
// the request carries, in three headers, the time it was made, a fresh random nonce, and an
// HMAC-SHA-256 under the secret the two share (readable by the user alone) of the method, the
// path, the query, that time and that nonce. The service refuses a time far from its clock and a
// nonce it has seen before, so a proof cannot be used twice. Header-only, so that the service,
// which is built without the program's libraries, checks exactly what the program makes.

#include "platform/wire/ServiceProof.h"

#include <sodium.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace trawlix {

inline constexpr const char *kProofTimeHeader = "X-Trawlix-Time";
inline constexpr const char *kProofNonceHeader = "X-Trawlix-Nonce";
inline constexpr const char *kProofHeader = "X-Trawlix-Proof";
// How far the time a proof names may lie from the service's clock.
inline constexpr std::int64_t kProofTimeSlackSeconds = 300;
// A nonce is this many random bytes, sent in hex.
inline constexpr std::size_t kProofNonceBytes = 16;

// The proof of one request. The leading words keep it apart from the service's proof of
// identity and from any other message made under the same secret.
inline std::string RequestProofMac(std::string_view secret, std::string_view method,
                                   std::string_view path, std::string_view query,
                                   std::string_view time, std::string_view nonce) {
  std::string message = "trawlix-searchd owner ";
  message.append(method).append("\n").append(path).append("\n").append(query).append("\n");
  message.append(time).append("\n").append(nonce);
  return HmacSha256Hex(secret, message);
}

// The three header lines ("Name: value") that prove a request to the service: method, path
// (as the service decodes it) and raw query of the request, made now with a fresh nonce.
inline std::vector<std::string> RequestProofHeaders(std::string_view secret,
                                                    std::string_view method,
                                                    std::string_view path,
                                                    std::string_view query) {
  unsigned char random[kProofNonceBytes];
  randombytes_buf(random, sizeof random);
  char nonce[2 * kProofNonceBytes + 1];
  sodium_bin2hex(nonce, sizeof nonce, random, sizeof random);
  const std::string time = std::to_string(static_cast<long long>(std::time(nullptr)));
  return {std::string(kProofTimeHeader) + ": " + time,
          std::string(kProofNonceHeader) + ": " + nonce,
          std::string(kProofHeader) + ": " +
              RequestProofMac(secret, method, path, query, time, nonce)};
}

}  // namespace trawlix
