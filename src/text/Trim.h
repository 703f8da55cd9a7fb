#pragma once

#include <string>
#include <string_view>

namespace trawlix {

// The program's notion of blank: every byte of code 0 to 32, spaces and control characters alike.
inline bool IsBlankByte(char c) { return static_cast<unsigned char>(c) <= 32; }

// text without its leading and trailing blank bytes.
std::string TrimBlanks(std::string_view text);
inline std::string_view BlankTrimmed(std::string_view text) {
  while (!text.empty() && IsBlankByte(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankByte(text.back())) text.remove_suffix(1);
  return text;
}

// True when text holds nothing but blank bytes (or nothing at all).
bool IsBlankText(std::string_view text);

}  // namespace trawlix
