/*
 * Upper-cases the ASCII letters of each line, trims it, then sorts the lines by byte value;
 * duplicate and empty lines are kept.
 */
#include "text/CommonWords.h"

#include "text/Trim.h"

#include <algorithm>

namespace trawlix {

std::vector<std::string> NormalizeCommonWords(std::vector<std::string> lines) {
  for (std::string &line : lines) {
    for (char &c : line)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    line = TrimBlanks(line);
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

}  // namespace trawlix
