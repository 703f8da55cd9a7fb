#pragma once

// How the program hands the pages its user visits to the local search service, so that they can
// be found again by what they said. Header-only, so that the service, which is built without the
// program's libraries, reads exactly what the program writes.
//
//   POST   /visited-pages   body "URL\nTITLE\nTEXT": index this page (a later one of the same
//                           address replaces it)
//   DELETE /visited-pages   no body: remove every visited page from the index
//
// Each request carries the time it was made (seconds since 1970) and an HMAC-SHA-256, under the
// secret the program and its service share, of the method, the path, that time and the body; the
// service takes requests only from the loopback interface and only within a few minutes of the
// time they name, so a request seen once cannot be played back later.

#include "platform/wire/ServiceProof.h"

#include <sodium.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace trawlix {

inline constexpr const char *kVisitedPagesPath = "/visited-pages";
inline constexpr const char *kRequestTimeHeader = "X-Trawlix-Time";
inline constexpr const char *kRequestMacHeader = "X-Trawlix-Signature";
// How far the time a request names may lie from the service's clock.
inline constexpr std::int64_t kRequestTimeSlackSeconds = 300;

// Bounds of one page: its text (1 MiB), its address and its title.
inline constexpr std::size_t kMaxVisitedTextBytes = 1u << 20;
inline constexpr std::size_t kMaxVisitedUrlBytes = 4096;
inline constexpr std::size_t kMaxVisitedTitleBytes = 1024;
// The largest body the service reads for one page.
inline constexpr std::size_t kMaxVisitedBodyBytes =
    kMaxVisitedTextBytes + kMaxVisitedUrlBytes + kMaxVisitedTitleBytes + 2;

// The signature of one request. The leading words keep it apart from the service's proof of
// identity, which is made under the same secret.
inline std::string VisitedPagesMac(std::string_view secret, std::string_view method,
                                   std::string_view path, std::string_view time,
                                   std::string_view body) {
  std::string message = "trawlix-searchd request ";
  message.append(method).append(" ").append(path).append("\n").append(time).append("\n");
  message.append(body);
  return HmacSha256Hex(secret, message);
}

// Whether two signatures in hex are the same, in time that does not depend on where they differ.
inline bool SameMac(std::string_view a, std::string_view b) {
  return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The body of a page: its address and title on a line each (line breaks in the title become
// blanks), then its text as it is.
inline std::string VisitedPageBody(std::string_view url, std::string_view title,
                                   std::string_view text) {
  std::string body;
  body.reserve(url.size() + title.size() + text.size() + 2);
  body.append(url).push_back('\n');
  for (const char c : title) body.push_back(c == '\n' || c == '\r' ? ' ' : c);
  body.push_back('\n');
  body.append(text);
  return body;
}

// The parts of such a body; false when it has no address line and title line.
inline bool ParseVisitedPageBody(std::string_view body, std::string &url, std::string &title,
                                 std::string &text) {
  const std::size_t first = body.find('\n');
  if (first == std::string_view::npos) return false;
  const std::size_t second = body.find('\n', first + 1);
  if (second == std::string_view::npos) return false;
  url.assign(body.substr(0, first));
  title.assign(body.substr(first + 1, second - first - 1));
  text.assign(body.substr(second + 1));
  return true;
}

}  // namespace trawlix
