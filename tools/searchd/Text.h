#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace trawlix::searchd {

// Small text helpers shared by the indexer, the searcher and the pages.

// The text as valid UTF-8. Text written as UTF-8 is kept, each broken part of it (an overlong
// form, a surrogate, a code point past U+10FFFF, a cut or stray byte) replaced by U+FFFD as
// RepairUtf8 does; text with no UTF-8 sequence in it, whole or broken, is read as Latin-1 (what
// old pages without a declared character set mostly are). Control characters other than tab
// and line breaks are dropped, as XML cannot carry them.
std::string CleanUtf8(std::string_view bytes);

// Runs of white space become one blank; none at either end.
std::string CollapseSpace(std::string_view text);

// At most `bytes` bytes of UTF-8 text, never cutting a character in two.
std::string_view Utf8Prefix(std::string_view text, std::size_t bytes);

// "1,234,567".
std::string WithThousands(std::uint64_t n);

// Lower case as Xapian's term generator makes it, so that typed words meet index terms.
std::string Lower(std::string_view text);

// Latin letters with accents as their plain base letters ("Crème Köln" gives "Creme Koln",
// "ß" gives "ss"), combining accents dropped; everything else kept. The index and the queries
// both see folded words, so that either spelling finds both.
std::string FoldAccents(std::string_view text);

}  // namespace trawlix::searchd
