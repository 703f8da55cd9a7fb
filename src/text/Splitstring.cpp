#include "text/Splitstring.h"

#include "text/AsciiCase.h"

#include <algorithm>

namespace trawlix {

namespace {

// Position of needle in haystack, ASCII letters compared without case; npos when absent.
std::size_t findNoCase(std::string_view haystack, std::string_view needle) {
  if (needle.size() > haystack.size()) return std::string_view::npos;
  for (std::size_t at = 0; at + needle.size() <= haystack.size(); ++at) {
    std::size_t k = 0;
    while (k < needle.size() && AsciiLower(haystack[at + k]) == needle[k]) ++k;
    if (k == needle.size()) return at;
  }
  return std::string_view::npos;
}

}  // namespace

bool IsWebAddress(std::string_view text) {
  return findNoCase(text, "http:/") != std::string_view::npos ||
         findNoCase(text, "https:/") != std::string_view::npos;
}

SplitLine Splitstring(std::string_view line) {
  // The address follows the last separator: a title may hold anything, an address no blank. So
  // a title that names a file or another page never decides where the line leads.
  const std::size_t separator = line.rfind(" : ");
  const std::size_t from = separator == std::string_view::npos ? 0 : separator + 3;
  const std::string_view tail = line.substr(from);
  // "file://" wins wherever it stands in the address part, even inside a web address.
  std::size_t at = findNoCase(tail, "file://");
  if (at == std::string_view::npos)
    at = std::min({findNoCase(tail, "http:/"), findNoCase(tail, "https:/"),
                   findNoCase(tail, "trawlix-doc:")});
  if (at == std::string_view::npos) return {};
  return {std::string(line.substr(0, from + at)), std::string(line.substr(from + at))};
}

}  // namespace trawlix
