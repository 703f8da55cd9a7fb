#include "text/Trim.h"

#include <algorithm>

namespace trawlix {

std::string TrimBlanks(std::string_view text) {
  const auto first = std::find_if_not(text.begin(), text.end(), IsBlankByte);
  const auto last = std::find_if_not(text.rbegin(), text.rend(), IsBlankByte).base();
  return first < last ? std::string(first, last) : std::string();
}

bool IsBlankText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), IsBlankByte);
}

}  // namespace trawlix
