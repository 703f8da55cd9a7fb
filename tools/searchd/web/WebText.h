#pragma once

// Text and address helpers for what web sources send: their titles and snippets arrive as plain
// text, as HTML fragments or as something in between, and their addresses in many spellings.

#include <string>
#include <string_view>

namespace trawlix::searchd::web {

// The text as plain, valid UTF-8 with blanks collapsed: tags that engines put in titles and
// snippets (<b>, <span class=...>) dropped, character references decoded, broken bytes repaired.
// A "<" that starts no HTML tag ("a <T> b", "x < y") is kept as text.
std::string PlainText(std::string_view text);

// The address in the form two sources compare equal in: scheme and host lower-cased, the
// default port dropped, an empty path written "/", the fragment dropped. The text as it is when
// it is no absolute address.
std::string NormaliseAddress(const std::string &url);

// The host of an address, lower-cased; empty when it has none.
std::string HostOf(const std::string &url);

// base (without a trailing "/") followed by path ("/search?...").
std::string JoinPath(const std::string &base, const std::string &path);

}  // namespace trawlix::searchd::web
