#pragma once

// How the local search service proves to the program that it is the user's own: it answers a
// fresh challenge with HMAC-SHA-256 under the secret the two share, in hex. Header-only, so that
// the service, which is built without the program's libraries, computes it the same way.

#include <sodium.h>

#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <string_view>

namespace trawlix {

// HMAC-SHA-256 of message under key, in lower-case hex.
inline std::string HmacSha256Hex(std::string_view key, std::string_view message) {
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char *>(key.data()),
                              key.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char *>(message.data()),
                                message.size());
  crypto_auth_hmacsha256_final(&state, mac);
  sodium_memzero(&state, sizeof state);
  char hex[2 * sizeof mac + 1];
  sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
  return hex;
}

// The program's copy of the secret, from its file (at most 4 kB, the file itself and not a link);
// nullopt when it cannot be read or is too short to be one.
inline std::optional<std::string> ReadServiceSecret(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  std::string secret(4096, '\0');
  const ssize_t n = ::read(fd, secret.data(), secret.size());
  ::close(fd);
  if (n < 16) return std::nullopt;
  secret.resize(static_cast<std::size_t>(n));
  return secret;
}

inline std::string ServiceProof(const std::string &secret, const std::string &challenge) {
  return HmacSha256Hex(secret, "trawlix-searchd identify " + challenge);
}

}  // namespace trawlix
