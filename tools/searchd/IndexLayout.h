#pragma once

#include <xapian.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trawlix::searchd {

// How documents are laid out in the index, shared by the indexer and the searcher.
//
// Terms: free text unprefixed (stems with "Z", as Xapian's term generator makes them), the page's
// host as a boolean "H" term (the "site:" filter), and one "Q" term naming the page, by which a
// page is found again to be replaced or served from the stored copy. A page the user visited in
// the program (sent by the program, not read from its source) carries kVisitedTerm as well, so
// that all of them can be removed at once when the user clears the program's history.
// Values: the host (results are folded per host), the file's signature (modification time and
// size), by which an unchanged file is left alone when indexed again, and a hash of the
// content, by which identical documents are folded into one result.
// Data: the record below. The stored copy of a fetched page lives in the index's user metadata
// under CopyKey(id term), so that reading results never loads whole pages; local files are read
// again from disk when their copy is asked for.
// Words are indexed with accents folded (see FoldAccents).
inline constexpr Xapian::valueno kHostSlot = 0;
inline constexpr Xapian::valueno kSignatureSlot = 1;
inline constexpr Xapian::valueno kContentSlot = 2;
// The layout's version, in the metadata under kLayoutKey: an index of another layout is rebuilt.
inline constexpr const char *kLayoutKey = "trawlix-layout";
inline constexpr const char *kLayoutVersion = "2";
inline constexpr const char *kHostPrefix = "H";
inline constexpr const char *kIdPrefix = "Q";
inline constexpr const char *kVisitedTerm = "XVISITED";
inline constexpr const char *kStemLanguage = "english";

// The stored fields of one document.
struct Record {
  std::string title;        // plain text
  std::string url;
  std::string description;  // plain text; empty when the page has none
  std::string text;         // the page's text (up to a bound), for snippets; kept compressed
  std::string host;         // empty for files
  std::uint64_t copyBytes = 0;  // size of the stored copy
};

std::string EncodeRecord(const Record &record);
std::optional<Record> DecodeRecord(std::string_view data);

// The "Q" term of a page. Long addresses are shortened with a hash, as terms are limited in size.
std::string IdTerm(std::string_view url);
// Whether a document is a page the user visited, sent by the program.
bool IsVisitedPage(const Xapian::Document &document);

// The metadata key of a page's stored copy.
std::string CopyKey(std::string_view idTerm);

// The stored copy as kept in the metadata: zlib-compressed when that saves room (pages are text
// and mostly shrink to a third), else as it is; one leading byte says which.
std::string PackCopy(std::string_view copy);
// The copy back; nullopt when the packed bytes are damaged. size: the copy's size in bytes.
std::optional<std::string> UnpackCopy(std::string_view packed, std::uint64_t size);

// A short digest of a document's bytes: equal for identical documents.
std::string ContentHash(std::string_view bytes);

// "12k": the stored copy's size in kilobytes, rounded up, as the old service showed it.
std::string CachedSize(std::uint64_t bytes);

}  // namespace trawlix::searchd
