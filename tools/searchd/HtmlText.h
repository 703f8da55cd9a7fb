#pragma once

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

// html must be UTF-8 (see CleanUtf8). Never fails: gumbo makes a tree of any input.
PageText ExtractHtml(std::string_view html);

}  // namespace trawlix::searchd
