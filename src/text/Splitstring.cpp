#include "text/Splitstring.h"

namespace trawlix {

namespace {

// Position of needle in haystack, ASCII letters compared without case; npos when absent.
std::size_t findNoCase(std::string_view haystack, std::string_view needle) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (needle.size() > haystack.size()) return std::string_view::npos;
  for (std::size_t at = 0; at + needle.size() <= haystack.size(); ++at) {
    std::size_t k = 0;
    while (k < needle.size() && lower(haystack[at + k]) == needle[k]) ++k;
    if (k == needle.size()) return at;
  }
  return std::string_view::npos;
}

}  // namespace

SplitLine Splitstring(std::string_view line) {
  // "file://" wins wherever it stands, even inside a web address further on.
  std::size_t at = findNoCase(line, "file://");
  if (at == std::string_view::npos) at = findNoCase(line, "http:/");
  if (at == std::string_view::npos) return {};
  return {std::string(line.substr(0, at)), std::string(line.substr(at))};
}

}  // namespace trawlix
