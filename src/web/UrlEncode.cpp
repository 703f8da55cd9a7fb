/*
 * Both encoders hand the text to PercentEncode and differ only in which characters pass unchanged.
 */
#include "web/UrlEncode.h"

#include "text/PercentEncoding.h"

namespace trawlix {

std::string UrlEncode(std::string_view text) { return PercentEncode(text, PercentKept::kAddress); }

std::string EncodeQueryValue(std::string_view text) {
  return PercentEncode(text, PercentKept::kQueryValue);
}

}  // namespace trawlix
