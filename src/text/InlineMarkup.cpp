/*
 * Filters a result's markup in one pass: each "<" either starts an attribute-free inline tag from
 * the list, which is copied whole, or is written as "&lt;"; every other byte is copied.
 */
#include "text/InlineMarkup.h"

#include "text/AsciiCase.h"

#include <array>

namespace trawlix {

namespace {

// Names are compared after lowering, so these must stay in lower case.
constexpr std::array<std::string_view, 8> kInlineTags = {"b", "i", "em", "strong",
                                                        "br", "u", "sub", "sup"};

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The length of an attribute-free inline tag starting at text[at] ("<b>", "</EM>", "<br />"),
// or 0 when none starts there.
std::size_t inlineTagLength(std::string_view text, std::size_t at) {
  std::size_t p = at + 1;
  if (p < text.size() && text[p] == '/') ++p;
  std::string name;
  while (p < text.size() && isLetter(text[p])) name.push_back(AsciiLower(text[p++]));
  bool known = false;
  for (const std::string_view tag : kInlineTags) known = known || name == tag;
  if (!known) return 0;
  while (p < text.size() && IsAsciiSpace(text[p])) ++p;
  if (p < text.size() && text[p] == '/') ++p;
  // Anything between the name and ">" other than blanks and one "/" rejects the tag, so "<b
  // class=x>" is escaped.
  if (p >= text.size() || text[p] != '>') return 0;
  return p + 1 - at;
}

}  // namespace

std::string InlineFormattingOnly(std::string_view html) {
  std::string out;
  out.reserve(html.size());
  for (std::size_t at = 0; at < html.size();) {
    if (html[at] != '<') {
      out.push_back(html[at++]);
      continue;
    }
    if (const std::size_t length = inlineTagLength(html, at)) {
      out.append(html.substr(at, length));
      at += length;
    } else {
      out += "&lt;";
      ++at;
    }
  }
  return out;
}

}  // namespace trawlix
