#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trawlix::searchd {

// What the index keeps of an HTML page, read with a real HTML parser (gumbo), so that scripts,
// styles, comments and markup never reach the text and character references are decoded.
struct PageText {
  std::string title;        // the <title>, else the first <h1>; blanks collapsed
  std::string description;  // <meta name="description">; empty when absent
  std::string text;         // the visible text, blanks collapsed
};

// Nesting deeper than this is flattened before parsing.
inline constexpr std::size_t kMaxHtmlDepth = 400;

// html must be UTF-8 (see CleanUtf8). Never fails: gumbo makes a tree of any input. Time and
// memory stay linear in the input's size however deep it nests.
PageText ExtractHtml(std::string_view html);

// The markup with the tags of elements nested deeper than maxDepth dropped (each replaced by a
// blank), their text kept; comments and the content of scripts and styles pass unchanged.
// One pass, no tree.
std::string FlattenDeepNesting(std::string_view html, std::size_t maxDepth);

}  // namespace trawlix::searchd
