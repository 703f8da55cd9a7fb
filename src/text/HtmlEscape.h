#pragma once

// Escaping of plain text placed in HTML we generate (titles, addresses, descriptions, snippets),
// so that text from outside can never open a tag or leave an attribute value. Kept in one place
// because the program and the local search service both write such pages and must escape alike.

#include <string>
#include <string_view>

namespace trawlix {

// Whether "'" is escaped too. The program's pages quote every attribute with '"' and leave "'"
// as it is; the search service escapes it as well ("&apos;"), since what it writes is read again
// as XML and by pages whose quoting it does not control.
enum class HtmlApostrophe { Kept, Escaped };

// &, <, > and " as character references ("&amp;", "&lt;", "&gt;", "&quot;"), and "'" as "&apos;"
// when asked; every other byte, UTF-8 included, as it is. Fit for text and for a quoted attribute
// value alike.
inline std::string EscapeHtml(std::string_view text,
                              HtmlApostrophe apostrophe = HtmlApostrophe::Kept) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    switch (c) {
    case '&': out += "&amp;"; break;
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '"': out += "&quot;"; break;
    case '\'':
      if (apostrophe == HtmlApostrophe::Escaped)
        out += "&apos;";
      else
        out.push_back(c);
      break;
    default: out.push_back(c);
    }
  }
  return out;
}

}  // namespace trawlix
