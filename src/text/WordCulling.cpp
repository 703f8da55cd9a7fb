#include "text/WordCulling.h"

#include "text/Trim.h"

#include <algorithm>
#include <array>

namespace trawlix {

namespace {

// Word characters: A-Z, a-z and codes 123-125. Code 0 counts as a delimiter too: it never
// belongs in a word, and text from outside can carry it.
constexpr std::array<bool, 256> kDelimiters = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c)
    table[c] = !((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 123 && c <= 125));
  return table;
}();

inline unsigned char upper(unsigned char c) {
  return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// <0, 0 or >0 as a is before, equal to or after b in word order.
int compareWords(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = upper(static_cast<unsigned char>(a[i]));
    const unsigned char y = upper(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

std::string_view skipDelimiters(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && kDelimiters[static_cast<unsigned char>(text[i])]) ++i;
  return text.substr(i);
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && IsBlankByte(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlankByte(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

bool IsWordDelimiter(unsigned char c) { return kDelimiters[c]; }

std::string_view GetWord(std::string_view &rest) {
  rest = skipDelimiters(rest);
  std::size_t end = 0;
  while (end < rest.size() && !kDelimiters[static_cast<unsigned char>(rest[end])]) ++end;
  const std::string_view word = rest.substr(0, end);
  rest = skipDelimiters(trimmed(rest.substr(end)));
  return word;
}

bool WordOrderLess(std::string_view a, std::string_view b) { return compareWords(a, b) < 0; }

std::string WordKey(std::string_view word) {
  std::string key(word);
  for (char &c : key) c = static_cast<char>(upper(static_cast<unsigned char>(c)));
  return key;
}

bool IsInTheList(const std::vector<std::string> &list, std::string_view word) {
  const auto at = std::lower_bound(list.begin(), list.end(), word,
                                   [](const std::string &entry, std::string_view w) {
                                     return compareWords(entry, w) < 0;
                                   });
  return at != list.end() && compareWords(*at, word) == 0;
}

// --- CulledWordList ------------------------------------------------------------------------------

void CulledWordList::clearChecks() {
  for (CulledWord &entry : entries_) entry.checked = false;
}

bool CulledWordList::contains(std::string_view word) const {
  const auto at = std::lower_bound(entries_.begin(), entries_.end(), word,
                                   [](const CulledWord &entry, std::string_view w) {
                                     return compareWords(entry.word, w) < 0;
                                   });
  return at != entries_.end() && compareWords(at->word, word) == 0;
}

std::size_t CulledWordList::placeOf(std::string_view word) const {
  const auto at = std::upper_bound(entries_.begin(), entries_.end(), word,
                                   [](std::string_view w, const CulledWord &entry) {
                                     return compareWords(w, entry.word) < 0;
                                   });
  return static_cast<std::size_t>(at - entries_.begin());
}

std::size_t CulledWordList::insert(std::string word) {
  const std::size_t row = placeOf(word);
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(row),
                  CulledWord{std::move(word), false});
  return row;
}

std::vector<std::size_t> CulledWordList::insertWords(std::vector<std::string> words) {
  std::vector<std::size_t> oldToNew(entries_.size());
  if (words.empty()) {
    for (std::size_t row = 0; row < oldToNew.size(); ++row) oldToNew[row] = row;
    return oldToNew;
  }
  std::vector<CulledWord> merged;
  merged.reserve(entries_.size() + words.size());
  std::size_t row = 0;
  auto word = words.begin();
  while (row < entries_.size() || word != words.end()) {
    const int order = row == entries_.size()    ? 1
                      : word == words.end()     ? -1
                                                : compareWords(entries_[row].word, *word);
    if (order <= 0) {
      if (order == 0) ++word;  // already in the list
      oldToNew[row] = merged.size();
      merged.push_back(std::move(entries_[row++]));
    } else {
      merged.push_back(CulledWord{std::move(*word++), false});
    }
  }
  entries_ = std::move(merged);
  return oldToNew;
}

// --- WordCuller ----------------------------------------------------------------------------------

WordCuller::WordCuller(std::string text, const std::vector<std::string> &commonWords,
                       const CulledWordList &existing)
    : text_(std::move(text)), rest_(text_) {
  known_.reserve(commonWords.size() + existing.size() + 1024);
  for (const std::string &word : commonWords) known_.insert(WordKey(trimmed(word)));
  for (const CulledWord &entry : existing) known_.insert(WordKey(entry.word));
  // An empty word matches the empty entry every culling starts with.
  known_.insert(std::string());
}

void WordCuller::read(std::size_t words) {
  for (; words > 0 && !rest_.empty(); --words) {
    const std::string_view word = trimmed(GetWord(rest_));
    key_.assign(word);
    for (char &c : key_) c = static_cast<char>(upper(static_cast<unsigned char>(c)));
    if (known_.insert(key_).second) found_.emplace_back(word);
  }
}

bool WordCuller::run(std::chrono::steady_clock::time_point deadline) {
  // The clock is read every few hundred words: often enough to keep a slice within a
  // millisecond of its deadline, rarely enough to cost nothing.
  constexpr std::size_t kWordsPerClockCheck = 512;
  while (!rest_.empty()) {
    read(kWordsPerClockCheck);
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  return rest_.empty();
}

void WordCuller::runToEnd() { read(text_.size() + 1); }

double WordCuller::progress() const {
  return text_.empty() ? 1.0
                       : 1.0 - static_cast<double>(rest_.size()) / static_cast<double>(text_.size());
}

std::vector<std::string> WordCuller::takeNewWords() {
  std::vector<std::string> words = std::move(found_);
  found_.clear();
  std::sort(words.begin(), words.end(),
            [](const std::string &a, const std::string &b) { return compareWords(a, b) < 0; });
  return words;
}

}  // namespace trawlix
