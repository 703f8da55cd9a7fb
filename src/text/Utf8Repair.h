#pragma once

// Strict UTF-8: text from outside made valid before anything reads it, each ill-formed part
// replaced by U+FFFD and never decoded into a character it could be mistaken for (the overlong
// "C0 AF" is not "/"). Header-only, so that the search service, which is built without the
// program's libraries, repairs text exactly as the program does.

#include <cstddef>
#include <string>
#include <string_view>

namespace trawlix {

inline constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";  // U+FFFD

// How many bytes of text, from at, make one well-formed UTF-8 character (1 to 4), or, when
// they make none, the negated length of the longest start of one there (-1 to -3): the "maximal
// subpart" that the Unicode standard replaces by one U+FFFD. Overlong forms, surrogates and code
// points past U+10FFFF are not well-formed, so their first byte is a subpart of its own.
inline int Utf8CharacterAt(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) return 1;
  int length = 0;
  unsigned char low = 0x80;  // the range of the second byte, which rules out the bad forms
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong below U+0800
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong below U+10000
    if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
  } else {
    return -1;  // a continuation byte, C0, C1 or F5 to FF: nothing starts here
  }
  for (int k = 1; k < length; ++k) {
    if (at + static_cast<std::size_t>(k) >= text.size()) return -k;
    const unsigned char next = byte(at + static_cast<std::size_t>(k));
    const unsigned char from = k == 1 ? low : 0x80;
    const unsigned char to = k == 1 ? high : 0xBF;
    if (next < from || next > to) return -k;
  }
  return length;
}

// Whether text is well-formed UTF-8 throughout.
inline bool IsValidUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const int n = Utf8CharacterAt(text, at);
    if (n < 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

// text with each maximal ill-formed subpart replaced by one U+FFFD; well-formed text comes back
// unchanged.
inline std::string RepairUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const int n = Utf8CharacterAt(text, at);
    if (n > 0) {
      out.append(text.substr(at, static_cast<std::size_t>(n)));
      at += static_cast<std::size_t>(n);
    } else {
      out.append(kReplacementCharacter);
      at += static_cast<std::size_t>(-n);
    }
  }
  return out;
}

// Repairs a stream that arrives in pieces, as RepairUtf8 repairs it whole: a character split
// between two pieces waits for the rest of it.
class Utf8StreamRepair {
public:
  // The repaired text of piece, less the start of a character it ends in, kept for the next.
  std::string feed(std::string_view piece) {
    held_.append(piece);
    std::size_t keep = held_.size();
    // The start of an unfinished character is at most 3 bytes from the end.
    for (std::size_t back = 1; back <= 3 && back <= held_.size(); ++back) {
      const std::size_t at = held_.size() - back;
      const auto lead = static_cast<unsigned char>(held_[at]);
      if (lead < 0x80) break;
      if (lead < 0xC0) continue;  // a continuation byte: its lead is further back
      // Well-formed so far, and cut short only by the end of the piece.
      if (lead >= 0xC2 && lead <= 0xF4 && Utf8CharacterAt(held_, at) == -static_cast<int>(back))
        keep = at;
      break;
    }
    std::string out = RepairUtf8(std::string_view(held_).substr(0, keep));
    held_.erase(0, keep);
    return out;
  }
  // What is left at the end of the stream: an unfinished character, as U+FFFD.
  std::string finish() {
    std::string out = RepairUtf8(held_);
    held_.clear();
    return out;
  }

private:
  std::string held_;
};

}  // namespace trawlix
