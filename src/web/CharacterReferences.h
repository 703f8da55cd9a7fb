#pragma once

#include <string>
#include <string_view>

namespace trawlix {

// The text of an HTML fragment with its character references decoded, in one pass from left to
// right ("&amp;lt;" gives "&lt;"): the named ones of HTML 4 and "&apos;" (with their ";"), and
// numeric ones in decimal or hexadecimal (the ";" may be missing, as browsers allow). Numbers
// 128 to 159 are read as Windows-1252, as browsers do; zero, surrogates, numbers past Unicode
// and control characters other than tab and line breaks give U+FFFD. Anything else, markup
// included, stays as it is.
std::string DecodeCharacterReferences(std::string_view html);

}  // namespace trawlix
