#include "searchd/Snippet.h"

#include "searchd/Text.h"
#include "text/HtmlEscape.h"

#include <algorithm>
#include <map>
#include <vector>

namespace trawlix::searchd {

namespace {

constexpr std::size_t kMaxMatchesWeighed = 10000;

// Whether an ASCII byte is a word character as Xapian's term generator sees it: a letter, a digit
// or the underscore (a connector).
constexpr bool isAsciiWordByte(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The words of a text as byte ranges, split as Xapian's term generator splits them. A kept text
// runs to a megabyte and is mostly ASCII, so ASCII bytes are classified here and only the others
// are decoded.
template <typename Visit> void forEachWord(std::string_view text, Visit visit) {
  const std::size_t size = text.size();
  const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
  // The length of the character at i and whether it is a word character.
  auto at = [&](std::size_t i, bool &word) -> std::size_t {
    if (bytes[i] < 0x80) {
      word = isAsciiWordByte(bytes[i]);
      return 1;
    }
    Xapian::Utf8Iterator it(text.data() + i, size - i);
    word = Xapian::Unicode::is_wordchar(*it);
    ++it;
    const Xapian::Utf8Iterator end;
    return it == end ? size - i : static_cast<std::size_t>(it.raw() - text.data()) - i;
  };
  std::size_t i = 0;
  while (i < size) {
    bool word = false;
    while (i < size) {
      const std::size_t length = at(i, word);
      if (word) break;
      i += length;
    }
    if (i >= size) return;
    const std::size_t begin = i;
    while (i < size) {
      const std::size_t length = at(i, word);
      if (!word) break;
      i += length;
    }
    if (!visit(begin, i)) return;
  }
}

// The slot of a text's first two bytes in the starts table, ASCII letters lowered when asked.
std::size_t startOf(std::string_view text, bool lower = false) {
  auto byte = [&](std::size_t i) -> std::size_t {
    if (i >= text.size()) return 0;
    const auto c = static_cast<unsigned char>(text[i]);
    return lower && c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
  };
  return byte(0) << 8 | byte(1);
}

}  // namespace

Highlighter::Highlighter(const Xapian::Query &query, const Xapian::Stem &stem) : stem_(stem) {
  for (auto term = query.get_unique_terms_begin(); term != query.get_unique_terms_end(); ++term) {
    const std::string &t = *term;
    if (t.empty()) continue;
    const auto first = static_cast<unsigned char>(t[0]);
    if (t[0] == 'Z' && t.size() > 1 && !(t[1] >= 'A' && t[1] <= 'Z')) {
      stems_.insert(t.substr(1));
      stemStarts_.insert(t.substr(1, 2));
      starts_.set(startOf(std::string_view(t).substr(1)));
    } else if (!(first >= 'A' && first <= 'Z')) {
      words_.insert(t);  // prefixed terms (site: and the like) are no words of the text
      starts_.set(startOf(t));
    }
  }
}

std::string Highlighter::matchKey(std::string_view word) const {
  if (words_.empty() && stems_.empty()) return {};
  // Most words of a text match nothing: when the word starts with ASCII, whose folding and lower
  // case are its own, its first two bytes turn it away without building its index form.
  if (!word.empty() && static_cast<unsigned char>(word[0]) < 0x80 &&
      (word.size() == 1 || static_cast<unsigned char>(word[1]) < 0x80)) {
    if (!starts_.test(startOf(word, true))) return {};
  }
  std::string key = Lower(FoldAccents(word));
  if (words_.contains(key)) return key;
  if (!stems_.empty() && stemStarts_.contains(std::string_view(key).substr(0, 2))) {
    std::string stemmed = stem_(key);
    if (stems_.contains(stemmed)) return "Z" + stemmed;
  }
  return {};
}

std::string Highlighter::mark(std::string_view text, std::size_t from, std::size_t to) const {
  std::string out;
  std::size_t written = from;
  forEachWord(text.substr(from, to - from), [&](std::size_t begin, std::size_t end) {
    begin += from;
    end += from;
    const std::string_view word = text.substr(begin, end - begin);
    if (matchKey(word).empty()) return true;
    out += EscapeHtml(text.substr(written, begin - written), HtmlApostrophe::Escaped);
    out += "<b>" + EscapeHtml(word, HtmlApostrophe::Escaped) + "</b>";
    written = end;
    return true;
  });
  out += EscapeHtml(text.substr(written, to - written), HtmlApostrophe::Escaped);
  return out;
}

std::string Highlighter::markAll(std::string_view text) const { return mark(text, 0, text.size()); }

std::string Highlighter::snippet(std::string_view text, std::size_t bytes) const {
  if (text.size() <= bytes) return markAll(text);
  // Every match with the key it matched, in text order.
  struct Match {
    std::size_t begin;
    std::string key;
  };
  std::vector<Match> matches;
  forEachWord(text, [&](std::size_t begin, std::size_t end) {
    std::string key = matchKey(text.substr(begin, end - begin));
    if (!key.empty()) matches.push_back({begin, std::move(key)});
    return matches.size() < kMaxMatchesWeighed;
  });
  std::size_t from = 0;
  if (!matches.empty()) {
    // The window starting at a match that holds the most different keys.
    std::size_t best = 0, bestCount = 0;
    std::map<std::string_view, int> inWindow;
    std::size_t last = 0;  // one past the last match inside the window of `first`
    for (std::size_t first = 0; first < matches.size(); ++first) {
      const std::size_t limit = matches[first].begin + bytes * 3 / 4;
      while (last < matches.size() && matches[last].begin < limit) ++inWindow[matches[last++].key];
      if (inWindow.size() > bestCount) {
        bestCount = inWindow.size();
        best = first;
      }
      if (--inWindow[matches[first].key] == 0) inWindow.erase(matches[first].key);
    }
    // Some words of context before the first match, started at a word.
    const std::size_t at = matches[best].begin;
    from = at > bytes / 4 ? at - bytes / 4 : 0;
    if (from > 0) {
      std::size_t wordStart = at;
      forEachWord(text.substr(from, at - from), [&](std::size_t begin, std::size_t) {
        wordStart = from + begin;
        return false;
      });
      from = wordStart;
    }
  }
  std::size_t to = std::min(text.size(), from + bytes);
  if (to < text.size()) {
    // End at a word's end, never inside one or inside a character.
    std::size_t cut = from;
    forEachWord(text.substr(from, to - from), [&](std::size_t, std::size_t end) {
      if (from + end < to || to == text.size()) cut = from + end;
      return true;
    });
    to = cut > from ? cut : std::string_view(Utf8Prefix(text, to)).size();
  }
  std::string out = from > 0 ? "..." : "";
  out += mark(text, from, to);
  if (to < text.size()) out += "...";
  return out;
}

}  // namespace trawlix::searchd
