#include "searchd/Snippet.h"

#include "searchd/Text.h"

#include <algorithm>
#include <map>
#include <vector>

namespace trawlix::searchd {

namespace {

constexpr std::size_t kMaxMatchesWeighed = 10000;

// The words of a text as byte ranges, split as Xapian's term generator splits them.
template <typename Visit> void forEachWord(std::string_view text, Visit visit) {
  Xapian::Utf8Iterator it(text.data(), text.size());
  const Xapian::Utf8Iterator end;
  const char *base = text.data();
  while (it != end) {
    while (it != end && !Xapian::Unicode::is_wordchar(*it)) ++it;
    if (it == end) break;
    const std::size_t begin = static_cast<std::size_t>(it.raw() - base);
    while (it != end && Xapian::Unicode::is_wordchar(*it)) ++it;
    const std::size_t stop = it == end ? text.size() : static_cast<std::size_t>(it.raw() - base);
    if (!visit(begin, stop)) return;
  }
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
    } else if (!(first >= 'A' && first <= 'Z')) {
      words_.insert(t);  // prefixed terms (site: and the like) are no words of the text
    }
  }
}

std::string Highlighter::matchKey(std::string_view word) const {
  if (words_.empty() && stems_.empty()) return {};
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
    out += EscapeHtml(text.substr(written, begin - written));
    out += "<b>" + EscapeHtml(word) + "</b>";
    written = end;
    return true;
  });
  out += EscapeHtml(text.substr(written, to - written));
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
