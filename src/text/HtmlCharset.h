#pragma once

#include <string>
#include <string_view>

namespace trawlix {

// The markup of a page, written out as UTF-8, made to say so: every charset its <meta> tags
// declare in the head becomes "utf-8"; with no declaration, <meta charset="utf-8"> goes first into
// the head (or the document). Otherwise the markup is unchanged. A page served as ISO-8859-1 and
// saved as UTF-8 would reopen garbled ("FranÃ§ais") under its old declaration.
std::string WithUtf8Declaration(std::string_view html);

}  // namespace trawlix
