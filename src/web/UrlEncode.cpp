#include "web/UrlEncode.h"

namespace trawlix {

namespace {

bool IsAlphanumeric(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

template <typename Passes>
std::string Encode(std::string_view text, Passes passes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (passes(c)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kDigits[c >> 4]);
      out.push_back(kDigits[c & 15]);
    }
  }
  return out;
}

}  // namespace

std::string UrlEncode(std::string_view text) {
  return Encode(text, [](unsigned char c) {
    switch (c) {
    case '&': case '-': case '.': case '/': case ':': case ';': case '=': case '?': case '_':
      return true;
    default:
      return IsAlphanumeric(c);
    }
  });
}

std::string EncodeQueryValue(std::string_view text) {
  return Encode(text, [](unsigned char c) {
    return IsAlphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~';
  });
}

}  // namespace trawlix
