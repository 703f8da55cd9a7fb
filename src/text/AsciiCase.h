#pragma once

// Case folding of ASCII letters only, for what is ASCII by definition (schemes, tag and
// attribute names, header names, charsets): no locale may change how "HTTP" or "<TITLE>" reads,
// and bytes past ASCII (UTF-8 text) pass through as they are.

#include <cstddef>
#include <string>
#include <string_view>

namespace trawlix {

// ASCII whitespace as HTML and URLs define it: space, tab, line feed, carriage return, form feed.
inline bool IsAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

inline char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string AsciiLowered(std::string_view text) {
  std::string out(text);
  for (char &c : out) c = AsciiLower(c);
  return out;
}

inline bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (AsciiLower(text[i]) != AsciiLower(prefix[i])) return false;
  return true;
}

inline bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         StartsWithNoCase(text.substr(text.size() - suffix.size()), suffix);
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithNoCase(a, b);
}

}  // namespace trawlix
