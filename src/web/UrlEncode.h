#pragma once

#include <string>
#include <string_view>

namespace trawlix {

// Percent-encodes text byte by byte so that it can stand in a URL. Letters, digits and the nine
// signs & - . / : ; = ? _ pass unchanged, so a whole URL may be passed at once; every other byte
// becomes "%" and two upper-case hexadecimal digits. Nothing is decoded first: "%" gives "%25".
std::string UrlEncode(std::string_view text);

// Percent-encodes text as one value of a query: only the unreserved characters (letters,
// digits, "-", ".", "_", "~") pass, so "&", "=", ";", "#" and blanks in the value cannot change
// the query around it.
std::string EncodeQueryValue(std::string_view text);

}  // namespace trawlix
