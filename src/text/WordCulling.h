#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace trawlix {

// True for the bytes that end a word: everything but the ASCII letters and the three characters
// { | }. Bytes of non-ASCII characters end words too, so an accented letter splits a word.
bool IsWordDelimiter(unsigned char c);

// The next word of rest, which is shortened past it: leading delimiters are skipped, the word is
// the run of word characters that follows, and rest keeps what comes after the run, trimmed of
// blanks at both ends and of delimiters at the front. Empty when rest holds no word.
std::string_view GetWord(std::string_view &rest);

// The order of the word lists: by the text with a to z upper-cased, byte by byte, a word before
// the longer words it starts. The empty word comes first.
bool WordOrderLess(std::string_view a, std::string_view b);

// word with a to z upper-cased: the form in which words count as the same.
std::string WordKey(std::string_view word);

// Whether list, held in word order, has an entry equal to word when letter case is ignored.
bool IsInTheList(const std::vector<std::string> &list, std::string_view word);

// One entry of the culled-words list.
struct CulledWord {
  std::string word;  // in the letter case in which it was first met
  bool checked = false;
};

// The culled words of a page, always in word order, each with its check mark. Empty entries, one
// per culling, stand at the front.
class CulledWordList {
public:
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const CulledWord &operator[](std::size_t row) const { return entries_[row]; }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

  void setChecked(std::size_t row, bool checked) { entries_[row].checked = checked; }
  void clearChecks();
  void clear() { entries_.clear(); }

  // Binary search: whether an entry equals word, letter case ignored.
  bool contains(std::string_view word) const;
  // The row where insert puts word: after the entries equal to it.
  std::size_t placeOf(std::string_view word) const;
  // Inserts word, unchecked, at its place; returns its row.
  std::size_t insert(std::string word);
  // Merges words, in word order and distinct, into the list in one pass; a word the list already
  // holds is left out. Returns, for each row the list had, the row it has now.
  std::vector<std::size_t> insertWords(std::vector<std::string> words);

private:
  std::vector<CulledWord> entries_;
};

// Culls the distinct words of a text against the common words and a culled-words list, in slices,
// so that a window can let its events run between them. It works on its own copies of the text
// and the common words: whatever happens to the page, the memo or the common-words list
// meanwhile, it culls the text as it was when it started. The words it finds are handed out in
// batches, which the caller merges into the list.
class WordCuller {
public:
  // commonWords in any order and form (they are upper-cased and trimmed here); existing holds the
  // words culled so far, which are not found again.
  WordCuller(std::string text, const std::vector<std::string> &commonWords,
             const CulledWordList &existing);

  // Reads words until the text ends or the deadline has passed; true when the text has ended.
  bool run(std::chrono::steady_clock::time_point deadline);
  // Reads the whole text.
  void runToEnd();
  bool done() const { return rest_.empty(); }
  // How much of the text has been read, 0 to 1.
  double progress() const;

  // The new words found since the last call, in word order, for CulledWordList::insertWords.
  std::vector<std::string> takeNewWords();

private:
  // Reads words until the text ends or `words` of them have been read.
  void read(std::size_t words);
  // Adds word to known_; false when it was there already.
  bool remember(std::string_view word);

  std::string text_;
  std::string_view rest_;
  std::string ownKeys_;  // the common words and the words culled before, one after the other
  // The common words, the words culled before (in ownKeys_) and the words found so far (where
  // they stand in text_), letter case ignored: open addressing, at most half full, empty rows
  // null. No word costs an allocation of its own.
  std::vector<std::string_view> known_;
  std::size_t knownCount_ = 0;
  std::vector<std::string> found_;
};

// The culling of a text that arrives in pieces, for the command line: hands out exactly the words
// that WordCuller, run to the end, adds to an empty list, in the list's order. It keeps no copy of
// the text and no table of every word: each word goes, once per occurrence, into a bucket of the
// word order by its first letters, and a bucket too large to sort in one go is split by its next
// letter; so memory stays near the size of the text and time linear in it, while every sort works
// on a bucket small enough to stay in the cache.
class WordCullStream {
public:
  // commonWords as for WordCuller. Buckets of up to leafWords words are sorted as they are (tests
  // make it small to reach the splitting with small texts).
  explicit WordCullStream(const std::vector<std::string> &commonWords,
                          std::size_t leafWords = std::size_t{1} << 16);
  ~WordCullStream();
  WordCullStream(const WordCullStream &) = delete;
  WordCullStream &operator=(const WordCullStream &) = delete;

  // The next piece of the text; a word may run on from one piece into the next.
  void feed(std::string_view piece);
  // The end of the text: calls emitWord with each new word, in word order, in the spelling first met.
  void finish(const std::function<void(std::string_view)> &emitWord);

  // Word characters that can follow a common prefix: none (the word ends), A-Z, then { | }.
  static constexpr std::size_t kBranches = 30;

private:
  struct Bucket;
  void add(std::string_view word);
  void sortBucket(Bucket &bucket, std::size_t depth,
                  const std::function<void(std::string_view)> &emitWord);
  void sortLeaf(Bucket &bucket, std::size_t depth,
                const std::function<void(std::string_view)> &emitWord);

  std::unordered_set<std::string> common_;  // the keys of the common words
  std::size_t longestCommon_ = 0;
  std::size_t leafWords_;
  std::string partial_;  // a word the last piece ended in the middle of
  std::string key_;      // reused for every lookup
  std::unique_ptr<std::array<Bucket, kBranches>> top_;  // by first letter
};

}  // namespace trawlix
