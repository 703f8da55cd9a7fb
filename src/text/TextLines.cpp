/*
 * Splits text into lines at CR, LF or CR LF, re-encoding as UTF-8 from Latin-1 any line that fails
 * the UTF-8 check.
 */
#include "text/TextLines.h"

namespace trawlix {

namespace {

bool isUtf8(const std::string &s) {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    if (c < 0x80) extra = 0;
    else if ((c & 0xE0) == 0xC0 && c >= 0xC2) extra = 1;
    else if ((c & 0xF0) == 0xE0) extra = 2;
    else if ((c & 0xF8) == 0xF0 && c <= 0xF4) extra = 3;
    else return false;
    // A lead byte needs all its continuation bytes inside the string, so a character cut off at
    // the end fails.
    if (extra > 0 && i + extra >= n) return false;
    for (std::size_t k = 1; k <= extra; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += extra + 1;
  }
  return true;
}

std::string latin1ToUtf8(const std::string &s) {
  std::string out;
  out.reserve(s.size() + s.size() / 4);
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out.push_back(ch);
    } else {
      // Each byte from 0x80 up becomes two bytes holding it as a code point: 0xE9 gives 0xC3 0xA9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace

std::vector<std::string> SplitTextLines(const std::string &text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    // CR then LF ends one line, not two: "a\r\nb" gives "a" and "b".
    if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // A trailing break leaves start at n, so no empty last line is added.
  if (start < n) lines.push_back(text.substr(start));
  for (std::string &line : lines)
    if (!isUtf8(line)) line = latin1ToUtf8(line);
  return lines;
}

std::string ToOneLine(std::string text) {
  for (char &c : text)
    if (c == '\r' || c == '\n') c = ' ';
  return text;
}

}  // namespace trawlix
