/*
 * Inserts line breaks one line at a time: each line is scanned up to its line end or the byte
 * limit, copied whole when it fits, otherwise cut and continued as a new line.
 */
#include "text/LongLines.h"

namespace trawlix {

namespace {
bool continuesCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
bool endsLine(char c) { return c == '\n' || c == '\r'; }
}  // namespace

std::string BreakLongLines(std::string_view text, std::size_t maxLine) {
  if (maxLine == 0) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / maxLine + 1);
  std::size_t lineStart = 0;  // in text
  std::size_t pos = 0;
  while (pos < text.size()) {
    // The end of the current line, or the limit, whichever comes first.
    std::size_t end = pos;
    while (end < text.size() && !endsLine(text[end]) && end - lineStart < maxLine) ++end;
    if (end == text.size() || endsLine(text[end])) {
      // The line ends within the limit.
      while (end < text.size() && endsLine(text[end])) ++end;
      out.append(text.substr(pos, end - pos));
      pos = lineStart = end;
      continue;
    }
    std::size_t cut = end;
    // A blank is looked for only past the line's first half, so each piece is longer than half the
    // limit.
    for (std::size_t back = end; back > lineStart + maxLine / 2; --back)
      if (text[back - 1] == ' ' || text[back - 1] == '\t') {
        cut = back;
        break;
      }
    while (cut > lineStart + 1 && continuesCharacter(text[cut])) --cut;
    out.append(text.substr(pos, cut - pos));
    out.push_back('\n');
    pos = lineStart = cut;
  }
  return out;
}

}  // namespace trawlix
