#pragma once

#include <xapian.h>

#include <bitset>
#include <set>
#include <string>
#include <string_view>

namespace trawlix::searchd {

// Marks the words of result texts that a query matched. Words are compared as the index keeps
// them (lower case, accents folded, and stemmed where the query asked for stems), so "Crème"
// in a text is marked for the query "creme".
class Highlighter {
public:
  Highlighter(const Xapian::Query &query, const Xapian::Stem &stem);

  // The whole text, HTML-escaped, each matched word in <b>...</b>.
  std::string markAll(std::string_view text) const;
  // About `bytes` bytes of the text around its best match: the stretch that holds the most
  // different matched words (the earliest of equals), wherever it is in the text; its start
  // when nothing matches. Escaped and marked as markAll, with "..." where the text was cut.
  std::string snippet(std::string_view text, std::size_t bytes) const;

private:
  struct Word {
    std::size_t begin;
    std::size_t end;
  };
  // The index form of a matched word; empty when it does not match.
  std::string matchKey(std::string_view word) const;
  std::string mark(std::string_view text, std::size_t from, std::size_t to) const;

  std::set<std::string, std::less<>> words_;
  std::set<std::string, std::less<>> stems_;
  std::set<std::string, std::less<>> stemStarts_;  // first two bytes of each stem
  // The first two bytes of each word and stem (the first byte and 0 for a one-byte one), one bit
  // each: the test that turns most words of a text away.
  std::bitset<1 << 16> starts_;
  Xapian::Stem stem_;
};

}  // namespace trawlix::searchd
