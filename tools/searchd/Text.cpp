#include "searchd/Text.h"

#include "text/Utf8Repair.h"

#include <xapian.h>

#include <algorithm>

namespace trawlix::searchd {

namespace {

// Whether text holds something written as UTF-8, whole or broken: a byte that leads a sequence
// followed by one that continues it. Latin-1 text hardly ever does (a letter followed by a C1
// control or by a sign such as "¯" or "°").
bool readsAsUtf8(std::string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) >= 0xc0 &&
        (static_cast<unsigned char>(text[i + 1]) & 0xc0) == 0x80)
      return true;
  return false;
}

bool dropped(unsigned char c) {
  return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f;
}

}  // namespace

std::string CleanUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  if (IsValidUtf8(bytes) || readsAsUtf8(bytes)) {
    // Broken UTF-8 is repaired, never decoded leniently: an overlong "/" stays a U+FFFD.
    const std::string repaired = RepairUtf8(bytes);
    for (const char c : repaired)
      if (!dropped(static_cast<unsigned char>(c))) out.push_back(c);
    return out;
  }
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (dropped(c)) continue;
    if (c < 0x80) {
      out.push_back(ch);
    } else if (c >= 0xa0) {
      out.push_back(static_cast<char>(0xc0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3f)));
    } else {
      out.push_back(' ');  // C1 controls mean nothing as Latin-1 text
    }
  }
  return out;
}

std::string CollapseSpace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool blank = false;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      blank = !out.empty();
      continue;
    }
    if (blank) out.push_back(' ');
    blank = false;
    out.push_back(c);
  }
  return out;
}

std::string_view Utf8Prefix(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80) --end;
  return text.substr(0, end);
}

std::string WithThousands(std::uint64_t n) {
  std::string digits = std::to_string(n);
  std::string out;
  const std::size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  out.append(digits, 0, first);
  for (std::size_t i = first; i < digits.size(); i += 3) {
    out.push_back(',');
    out.append(digits, i, 3);
  }
  return out;
}

namespace {

// Base letters of U+00C0..U+00FF and U+0100..U+017F; an empty entry keeps the character.
constexpr const char *kLatin1Fold[64] = {
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
    "D", "N", "O", "O", "O", "O", "O", "", "O", "U", "U", "U", "U", "Y", "TH", "ss",
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    "d", "n", "o", "o", "o", "o", "o", "", "o", "u", "u", "u", "u", "y", "th", "y"};
constexpr const char *kExtendedAFold[128] = {
    "A", "a", "A", "a", "A", "a", "C", "c", "C", "c", "C", "c", "C", "c", "D", "d",
    "D", "d", "E", "e", "E", "e", "E", "e", "E", "e", "E", "e", "G", "g", "G", "g",
    "G", "g", "G", "g", "H", "h", "H", "h", "I", "i", "I", "i", "I", "i", "I", "i",
    "I", "i", "IJ", "ij", "J", "j", "K", "k", "k", "L", "l", "L", "l", "L", "l", "L",
    "l", "L", "l", "N", "n", "N", "n", "N", "n", "n", "N", "n", "O", "o", "O", "o",
    "O", "o", "OE", "oe", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s",
    "S", "s", "T", "t", "T", "t", "T", "t", "U", "u", "U", "u", "U", "u", "U", "u",
    "U", "u", "U", "u", "W", "w", "Y", "y", "Y", "Z", "z", "Z", "z", "Z", "z", "s"};

}  // namespace

std::string FoldAccents(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Only two-byte sequences (U+0080..U+07FF) can hold what is folded.
    if ((c & 0xe0) == 0xc0 && i + 1 < text.size() &&
        (static_cast<unsigned char>(text[i + 1]) & 0xc0) == 0x80) {
      const unsigned code = ((c & 0x1fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3fu);
      const char *base = nullptr;
      if (code >= 0xc0 && code < 0x100) base = kLatin1Fold[code - 0xc0];
      else if (code >= 0x100 && code < 0x180) base = kExtendedAFold[code - 0x100];
      else if (code >= 0x300 && code < 0x370) base = "";  // a combining accent
      if (base && (base[0] != 0 || code >= 0x300)) {
        out += base;
        i += 2;
        continue;
      }
      out.append(text.substr(i, 2));
      i += 2;
      continue;
    }
    out.push_back(text[i]);
    ++i;
  }
  return out;
}

std::string Lower(std::string_view text) {
  // ASCII, most of what is lowered, needs no Unicode tables.
  if (std::all_of(text.begin(), text.end(),
                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(text);
    for (char &c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  }
  return Xapian::Unicode::tolower(std::string(text));
}

}  // namespace trawlix::searchd
