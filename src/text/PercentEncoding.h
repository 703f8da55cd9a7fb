#pragma once

// Percent-encoding of bytes in addresses (RFC 3986, byte by byte on the UTF-8 as written), kept in
// one place because the program and the local search service write and read the same addresses:
// the service decodes a path exactly as the program's proof of the request does, or the proof
// fails. Which signs pass unescaped depends on where the text goes, so the caller names them.

#include <string>
#include <string_view>

namespace trawlix {

// The signs that pass unescaped besides the ASCII letters and digits, by where the text goes.
struct PercentKept {
  // One value of a query: the unreserved signs only, so that "&", "=", ";", "#" and blanks in
  // the value cannot change the query around it.
  static constexpr std::string_view kQueryValue = "-._~";
  // A path, or an address in a query value that stays readable: its "/" kept.
  static constexpr std::string_view kPath = "-._~/";
  // A whole address passed at once: the signs that separate its parts kept, "~" escaped.
  static constexpr std::string_view kAddress = "&-./:;=?_";
  // A header value, which must be printable ASCII: only blanks, control bytes and bytes past
  // ASCII are escaped, "%" included among what stays.
  static constexpr std::string_view kPrintable = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~";
};

// The value of one hexadecimal digit, either case; -1 for any other character.
inline int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Every byte but the ASCII letters, digits and the signs in kept as "%" and two upper-case
// hexadecimal digits. Nothing is decoded first: "%" gives "%25" unless kept names it.
inline std::string PercentEncode(std::string_view text, std::string_view kept) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    if (plain || (c != 0 && kept.find(ch) != std::string_view::npos)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kDigits[c >> 4]);
      out.push_back(kDigits[c & 15]);
    }
  }
  return out;
}

// "%" and two hexadecimal digits (either case) as the byte they name; a "%" not followed by two
// is kept as it is, and so is everything else. "+" stays "+": form encoding is not used.
inline std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = HexDigitValue(text[i + 1]);
      const int low = HexDigitValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace trawlix
