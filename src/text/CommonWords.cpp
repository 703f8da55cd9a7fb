#include "text/CommonWords.h"

#include <algorithm>

namespace trawlix {

namespace {
bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
}  // namespace

std::vector<std::string> NormalizeCommonWords(std::vector<std::string> lines) {
  for (std::string &line : lines) {
    for (char &c : line)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const auto first = std::find_if_not(line.begin(), line.end(), isBlank);
    const auto last = std::find_if_not(line.rbegin(), line.rend(), isBlank).base();
    line = first < last ? std::string(first, last) : std::string();
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace trawlix
