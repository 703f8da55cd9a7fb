#include "text/WordCulling.h"

#include "text/Trim.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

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

// Defined with the streamed culling below.
std::uint64_t caseFreeHash(std::string_view word);

std::string_view skipDelimiters(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && kDelimiters[static_cast<unsigned char>(text[i])]) ++i;
  return text.substr(i);
}

}  // namespace

bool IsWordDelimiter(unsigned char c) { return kDelimiters[c]; }

std::string_view GetWord(std::string_view &rest) {
  rest = skipDelimiters(rest);
  std::size_t end = 0;
  while (end < rest.size() && !kDelimiters[static_cast<unsigned char>(rest[end])]) ++end;
  const std::string_view word = rest.substr(0, end);
  rest = skipDelimiters(BlankTrimmed(rest.substr(end)));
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
  // The keys go into one string first, so that the views of them taken after stay valid.
  std::vector<std::size_t> sizes;
  sizes.reserve(commonWords.size() + existing.size());
  for (const std::string &word : commonWords) {
    ownKeys_ += BlankTrimmed(word);
    sizes.push_back(BlankTrimmed(word).size());
  }
  for (const CulledWord &entry : existing) {
    ownKeys_ += entry.word;
    sizes.push_back(entry.word.size());
  }
  known_.resize(std::bit_ceil(std::max<std::size_t>(1024, 2 * sizes.size() + 2)));
  std::size_t at = 0;
  for (const std::size_t size : sizes) {
    // An empty key would match only the empty word, which is never looked up.
    if (size > 0) remember(std::string_view(ownKeys_).substr(at, size));
    at += size;
  }
}

bool WordCuller::remember(std::string_view word) {
  if (2 * (knownCount_ + 1) > known_.size()) {
    std::vector<std::string_view> old(known_.size() * 2);
    old.swap(known_);
    const std::size_t mask = known_.size() - 1;
    for (const std::string_view key : old) {
      if (key.data() == nullptr) continue;
      std::size_t row = caseFreeHash(key) & mask;
      while (known_[row].data() != nullptr) row = (row + 1) & mask;
      known_[row] = key;
    }
  }
  const std::size_t mask = known_.size() - 1;
  std::size_t row = caseFreeHash(word) & mask;
  for (; known_[row].data() != nullptr; row = (row + 1) & mask)
    if (compareWords(known_[row], word) == 0) return false;
  known_[row] = word;
  ++knownCount_;
  return true;
}

void WordCuller::read(std::size_t words) {
  for (; words > 0 && !rest_.empty(); --words) {
    const std::string_view word = BlankTrimmed(GetWord(rest_));
    if (!word.empty() && remember(word)) found_.emplace_back(word);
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

// --- WordCullStream ------------------------------------------------------------------------------

namespace {

// Bucket chunks are small enough that the partly filled last chunk of every bucket alive at once
// costs little, large enough that their bookkeeping costs nothing.
constexpr std::size_t kChunkBytes = 64 * 1024;
// Past this many common leading letters a bucket is sorted whatever its size: its words are
// long, so the table of its distinct words is small beside them, and no word is copied more
// than this many times.
constexpr std::size_t kMaxDepth = 32;

// The branch of a word character in word order: A-Z (either case) 1 to 26, { | } 27 to 29.
inline std::size_t branchOf(char c) {
  const unsigned char u = upper(static_cast<unsigned char>(c));
  return u <= 'Z' ? static_cast<std::size_t>(u - 'A' + 1) : static_cast<std::size_t>(u - '{' + 27);
}

// A hash of a word that ignores letter case. Clearing bit 5 folds a-z onto A-Z and moves { | }
// onto [ \ ], which no word character is: for word characters it is the same test as WordKey.
std::uint64_t caseFreeHash(std::string_view word) {
  constexpr std::uint64_t kFold = 0xDFDFDFDFDFDFDFDFull;
  constexpr std::uint64_t kMul = 0x9E3779B97F4A7C15ull;
  std::uint64_t h = word.size() * kMul;
  std::size_t i = 0;
  for (; i + 8 <= word.size(); i += 8) {
    std::uint64_t v;
    std::memcpy(&v, word.data() + i, 8);
    h = (h ^ (v & kFold)) * kMul;
    h ^= h >> 29;
  }
  if (i < word.size()) {
    std::uint64_t v = 0;
    std::memcpy(&v, word.data() + i, word.size() - i);
    h = (h ^ (v & kFold)) * kMul;
  }
  return h ^ (h >> 32);
}

constexpr std::uint64_t kFold8 = 0xDFDFDFDFDFDFDFDFull;

// Up to 8 bytes of word from `from` on, folded as for caseFreeHash, in an integer that orders as
// the bytes do; a word that ends sooner is padded with zero bytes, which come before any word
// character, as a shorter word comes before the longer words it starts.
std::uint64_t foldedPrefix(std::string_view word, std::size_t from) {
  std::uint64_t v = 0;
  if (from < word.size()) std::memcpy(&v, word.data() + from, std::min<std::size_t>(8, word.size() - from));
  v &= kFold8;
  if constexpr (std::endian::native == std::endian::little) v = __builtin_bswap64(v);
  return v;
}

// compareWords for words (word characters only) that agree up to `from`. Folded, a-z and A-Z
// are the same and { | } come after Z in their own order, as with upper-casing.
int compareWordsFrom(std::string_view a, std::string_view b, std::size_t from) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = from; i < n; i += 8) {
    const std::uint64_t x = foldedPrefix(a, i), y = foldedPrefix(b, i);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

}  // namespace

// Words of one stretch of the word order, in the order met, each followed by a line feed (never
// part of a word), in chunks that are freed as soon as they have been read.
struct WordCullStream::Bucket {
  struct Chunk {
    std::unique_ptr<char[]> data;
    std::size_t used = 0;
    std::size_t size = 0;
  };
  std::vector<Chunk> chunks;
  std::size_t words = 0;

  void add(std::string_view word) {
    if (chunks.empty() || chunks.back().size - chunks.back().used <= word.size()) {
      const std::size_t size = std::max(kChunkBytes, word.size() + 1);
      chunks.push_back(Chunk{std::make_unique_for_overwrite<char[]>(size), 0, size});
    }
    Chunk &chunk = chunks.back();
    char *at = chunk.data.get() + chunk.used;
    std::memcpy(at, word.data(), word.size());
    at[word.size()] = '\n';
    chunk.used += word.size() + 1;
    ++words;
  }

  // Calls f with every word in turn; freeChunks: each chunk goes once read.
  template <typename F>
  void forEach(F &&f, bool freeChunks) {
    for (Chunk &chunk : chunks) {
      const char *p = chunk.data.get();
      const char *const end = p + chunk.used;
      while (p < end) {
        const char *const stop =
            static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        f(std::string_view(p, static_cast<std::size_t>(stop - p)));
        p = stop + 1;
      }
      if (freeChunks) chunk.data.reset();
    }
    if (freeChunks) clear();
  }

  void clear() {
    std::vector<Chunk>().swap(chunks);
    words = 0;
  }
};

WordCullStream::WordCullStream(const std::vector<std::string> &commonWords, std::size_t leafWords)
    : leafWords_(std::max<std::size_t>(leafWords, 1)),
      top_(std::make_unique<std::array<Bucket, kBranches>>()) {
  for (const std::string &word : commonWords) {
    std::string key = WordKey(BlankTrimmed(word));
    longestCommon_ = std::max(longestCommon_, key.size());
    common_.insert(std::move(key));
  }
}

WordCullStream::~WordCullStream() = default;

void WordCullStream::add(std::string_view word) {
  if (word.size() <= longestCommon_) {
    key_.assign(word);
    for (char &c : key_) c = static_cast<char>(upper(static_cast<unsigned char>(c)));
    if (common_.contains(key_)) return;
  }
  (*top_)[branchOf(word.front())].add(word);
}

void WordCullStream::feed(std::string_view piece) {
  const char *p = piece.data();
  const char *const end = p + piece.size();
  const auto runEnd = [end](const char *from) {
    while (from < end && !kDelimiters[static_cast<unsigned char>(*from)]) ++from;
    return from;
  };
  if (!partial_.empty()) {
    const char *const stop = runEnd(p);
    partial_.append(p, stop);
    if (stop == end) return;
    add(partial_);
    partial_.clear();
    p = stop;
  }
  while (true) {
    while (p < end && kDelimiters[static_cast<unsigned char>(*p)]) ++p;
    if (p == end) return;
    const char *const stop = runEnd(p);
    if (stop == end) {
      partial_.assign(p, stop);
      return;
    }
    add(std::string_view(p, static_cast<std::size_t>(stop - p)));
    p = stop;
  }
}

void WordCullStream::finish(const std::function<void(std::string_view)> &emitWord) {
  if (!partial_.empty()) add(partial_);
  partial_ = {};
  for (Bucket &bucket : *top_) sortBucket(bucket, 1, emitWord);
}

// Every word of bucket has the same first depth letters, letter case aside, and more letters.
void WordCullStream::sortBucket(Bucket &bucket, std::size_t depth,
                                const std::function<void(std::string_view)> &emitWord) {
  if (bucket.words == 0) return;
  if (bucket.words <= leafWords_ || depth >= kMaxDepth) {
    sortLeaf(bucket, depth, emitWord);
    return;
  }
  // Split by the next letter. The words that end here are all the same word: the first one met
  // is kept, and it comes before every longer word.
  std::array<Bucket, kBranches> branches;
  std::string ended;
  bool hasEnded = false;
  bucket.forEach(
      [&](std::string_view word) {
        if (word.size() > depth) branches[branchOf(word[depth])].add(word);
        else if (!hasEnded) {
          hasEnded = true;
          ended.assign(word);
        }
      },
      true);
  if (hasEnded) emitWord(ended);
  for (std::size_t b = 1; b < kBranches; ++b) sortBucket(branches[b], depth + 1, emitWord);
}

// The distinct words of bucket, each in the spelling met first, sorted. They all agree up to
// depth, so each is sorted by its next 8 bytes first, held beside it: most comparisons never
// reach the words themselves.
void WordCullStream::sortLeaf(Bucket &bucket, std::size_t depth,
                              const std::function<void(std::string_view)> &emitWord) {
  struct Entry {
    std::uint64_t next8;
    std::string_view word;
  };
  std::vector<Entry> distinct;
  // Open addressing, half full at most: a row holds 1 + the index of a word in distinct, 0 none.
  std::vector<std::uint32_t> rows(std::bit_ceil(std::max<std::size_t>(
      16, 2 * std::min(bucket.words, std::max<std::size_t>(leafWords_, 1024)))));
  std::size_t mask = rows.size() - 1;
  const auto freeRow = [&](std::string_view word) {
    std::size_t row = caseFreeHash(word) & mask;
    while (rows[row] != 0) row = (row + 1) & mask;
    return row;
  };
  bucket.forEach(
      [&](std::string_view word) {
        std::size_t row = caseFreeHash(word) & mask;
        for (; rows[row] != 0; row = (row + 1) & mask)
          if (compareWordsFrom(distinct[rows[row] - 1].word, word, depth) == 0) return;
        distinct.push_back(Entry{foldedPrefix(word, depth), word});
        rows[row] = static_cast<std::uint32_t>(distinct.size());
        if (2 * distinct.size() <= rows.size()) return;
        rows.assign(rows.size() * 2, 0);
        mask = rows.size() - 1;
        for (std::size_t i = 0; i < distinct.size(); ++i)
          rows[freeRow(distinct[i].word)] = static_cast<std::uint32_t>(i + 1);
      },
      false);
  rows = {};
  std::sort(distinct.begin(), distinct.end(), [depth](const Entry &a, const Entry &b) {
    if (a.next8 != b.next8) return a.next8 < b.next8;
    return compareWordsFrom(a.word, b.word, depth + 8) < 0;
  });
  for (const Entry &entry : distinct) emitWord(entry.word);
  bucket.clear();
}

}  // namespace trawlix
