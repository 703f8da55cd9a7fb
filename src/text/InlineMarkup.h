#pragma once

#include <string>
#include <string_view>

namespace trawlix {

// A result's markup reduced to its own emphasis: the inline formatting tags b, i, em, strong, br,
// u, sub and sup pass when they carry no attributes (any letter case, opening or closing); every
// other "<" becomes "&lt;", so any other tag (a style sheet, a script, an image, a link) shows as
// text and does nothing. Entities are left as they are.
std::string InlineFormattingOnly(std::string_view html);

}  // namespace trawlix
