#pragma once

#include <string>
#include <vector>

namespace trawlix {

// The text between the first double quote of text and the next one; empty when there is no such
// pair. For an image tag this is the first quoted attribute value, whatever the attribute.
std::string GetURLString(const std::string &text);

// The base of an address, for the images window's label: the text before its last "/", trimmed
// of blanks and control characters; when that still ends in ".htm" or ".html", it is cut back
// after its last backslash (a Windows path), and left as it is when it holds none.
std::string MakeRootstring(const std::string &address);

// The picture page: one line per address, <IMG SRC="address" loading="lazy">, in order. Addresses
// come from web pages, so each is escaped for the attribute: a quote or '>' in it cannot end the
// tag. The first line starts with a UTF-8 byte-order mark, so browsers read the page as UTF-8
// without a line of markup to say so. No addresses: no lines.
std::vector<std::string> PicturePageLines(const std::vector<std::string> &addresses);

// A label's form of a long address (a data: address can be a megabyte): the first maxChars
// characters and an ellipsis. Whole UTF-8 characters only.
std::string ShortenForLabel(const std::string &text, std::size_t maxChars = 200);

}  // namespace trawlix
