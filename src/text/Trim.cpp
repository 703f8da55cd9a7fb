/*
 * Out-of-line wrappers over the header's blank test: a trimmed copy and an all-blank check.
 */
#include "text/Trim.h"

#include <algorithm>

namespace trawlix {

std::string TrimBlanks(std::string_view text) { return std::string(BlankTrimmed(text)); }

bool IsBlankText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), IsBlankByte);
}

}  // namespace trawlix
