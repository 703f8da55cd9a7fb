#include "text/PicturePage.h"

#include "text/AsciiCase.h"
#include "text/HtmlEscape.h"
#include "text/Trim.h"

namespace trawlix {

std::string GetURLString(const std::string &text) {
  const std::size_t first = text.find('"');
  if (first == std::string::npos) return {};
  const std::size_t second = text.find('"', first + 1);
  if (second == std::string::npos) return {};
  return text.substr(first + 1, second - first - 1);
}

std::string MakeRootstring(const std::string &address) {
  const std::size_t slash = address.rfind('/');
  std::string root = TrimBlanks(slash == std::string::npos ? address : address.substr(0, slash));
  if (EndsWithNoCase(root, ".htm") || EndsWithNoCase(root, ".html")) {
    // A Windows path ending in a page: its folder, backslash kept. Web addresses never get here
    // with a backslash, and are shown as they are.
    const std::size_t backslash = root.rfind('\\');
    if (backslash != std::string::npos) root.erase(backslash + 1);
  }
  return root;
}

std::vector<std::string> PicturePageLines(const std::vector<std::string> &addresses) {
  std::vector<std::string> lines;
  lines.reserve(addresses.size());
  for (const std::string &address : addresses)
    lines.push_back("<IMG SRC=\"" + EscapeHtml(address) + "\" loading=\"lazy\">");
  if (!lines.empty()) lines.front().insert(0, "\xEF\xBB\xBF");
  return lines;
}

std::string ShortenForLabel(const std::string &text, std::size_t maxChars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Count lead bytes only, so a cut never splits a character.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (chars++ == maxChars) return text.substr(0, i) + "\xE2\x80\xA6";
  }
  return text;
}

}  // namespace trawlix
