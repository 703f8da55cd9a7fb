#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trawlix::searchd {

// Reading what the indexer is given: local files (gzip-compressed ones decompressed) and pages
// fetched over HTTP, each bounded in size, and telling HTML from plain text from the rest.

enum class ContentKind { Html, Text, Other };

// By file name alone: HTML extensions, known binary or non-prose extensions (Other), and
// everything else, which the content must then show to be text (Text). A ".gz" suffix is looked
// through: "changelog.Debian.gz" is judged as "changelog.Debian".
ContentKind KindOfName(std::string_view fileName);

// Whether the start of a file reads as text: no NUL byte, next to no control characters, and
// few bytes that are neither ASCII nor part of valid UTF-8 (a Latin-1 page has some; random
// bytes are mostly such).
bool LooksLikeText(std::string_view head);

// The outcome of reading one source. ok false: error says why (for the skip line).
struct Loaded {
  bool ok = false;
  std::string bytes;
  std::string error;
};

// The first maxBytes of a local file, decompressed when its name ends in ".gz" (then the first
// maxBytes of the output; the compressed file itself may be no larger than maxBytes).
// noLink: a file that has become a symbolic link is refused (a document served again from disk
// must be the file that was indexed, not whatever a link now points at).
Loaded ReadLocalFile(const std::string &path, std::size_t maxBytes, bool noLink = false);

// The host of an http:// or https:// address, and its port when the address names one; both
// left as they are when the address cannot be read.
void UrlHostAndPort(const std::string &url, std::string &host, std::string &port);

// An http:// or https:// page of at most maxBytes, following up to five redirects, within
// bounded time. kind is set from the answer's content type; host is the address's host and
// port its port when the address names one ("" otherwise).
Loaded FetchPage(const std::string &url, std::size_t maxBytes, ContentKind &kind,
                 std::string &host, std::string &port);

}  // namespace trawlix::searchd
