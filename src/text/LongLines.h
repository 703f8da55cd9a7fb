#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace trawlix {

// text with a line break put into every line longer than maxLine bytes, so that a text view
// never has to lay out one enormous line. A line is broken after its last blank within the
// limit when there is one, otherwise at the limit; never inside a UTF-8 character.
std::string BreakLongLines(std::string_view text, std::size_t maxLine);

}  // namespace trawlix
