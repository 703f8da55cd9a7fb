/*
 * Tests word culling. GetWord and IsWordDelimiter cut text into runs of ASCII letters, braces and
 * bar; WordOrderLess and WordKey order and compare such words while ignoring the case of A to Z.
 * WordCuller reads a text in timed slices and hands the words it found to a CulledWordList, which
 * merges them in order and keeps the check marks of its rows. WordCullStream takes text in pieces
 * and has to give what a whole culling gives, and the cull helper is the reference it is held to.
 */
#include "text/WordCulling.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace trawlix {
namespace {

using Words = std::vector<std::string>;

// Drops the check marks, so lists compare as plain word vectors.
std::vector<std::string> entries(const CulledWordList &list) {
  std::vector<std::string> words;
  for (const CulledWord &entry : list) words.push_back(entry.word);
  return words;
}

// The words a culling of text adds to list, with no events and no confirmation.
CulledWordList cull(const std::string &text, const Words &common, CulledWordList list = {}) {
  // The list is passed in so the culler can leave out words the list already holds; new words are
  // merged only after the run ends, and the copy passed by value is what comes back.
  WordCuller culler(text, common, list);
  culler.runToEnd();
  list.insertWords(culler.takeNewWords());
  return list;
}

TEST(GetWord, TakesTheNextRunOfWordCharactersAndTrimsTheRest) {
  struct Case {
    std::string text;
    std::string word;
    std::string rest;
  };
  // Digits, apostrophes, hyphens, NUL and bytes above 127 all end a word, so "mp3" gives "mp" and
  // the UTF-8 "caf\xc3\xa9" gives "caf"; the delimiters after the word are trimmed off the rest,
  // which then starts at the next word.
  const std::vector<Case> cases = {
      {"  hello, world  ", "hello", "world"},
      {"hello", "hello", ""},
      {"", "", ""},
      {" ,.;:!?-_[]^`~ \t\r\n0123456789", "", ""},
      {"mp3 player", "mp", "player"},
      {"{abc}|x", "{abc}|x", ""},
      {"don't", "don", "t"},
      {"well-known", "well", "known"},
      {"caf\xc3\xa9 au lait", "caf", "au lait"},
      {"na\xc3\xafve", "na", "ve"},
      {"a\x01" "b", "a", "b"},
      {std::string("x\0y", 3), "x", "y"},
  };
  for (const Case &c : cases) {
    std::string_view rest = c.text;
    EXPECT_EQ(GetWord(rest), c.word) << c.text;
    EXPECT_EQ(rest, c.rest) << c.text;
  }
}

TEST(GetWord, DelimitersAreEverythingButLettersAndBracesAndBar) {
  // Of all 256 byte values, only the 52 ASCII letters and "{", "|" and "}" are word characters.
  for (int c = 0; c < 256; ++c) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '{' ||
                        c == '|' || c == '}';
    EXPECT_EQ(IsWordDelimiter(static_cast<unsigned char>(c)), !letter) << c;
  }
}

TEST(WordOrder, IgnoresCaseOfAToZOnlyAndPutsShorterFirst) {
  // A word sorts before the longer words it starts ("ab" before "abc"), and "_" comes after "zz":
  // letters compare as upper case (A to Z are 65 to 90, "_" is 95, "{" is 123), whereas folding to
  // lower case (97 to 122) would put "_" first.
  Words words = {"b", "zz", "|x", "", "Cats", "cat", "A", "ab", "{", "Z", "abc", "_"};
  std::sort(words.begin(), words.end(), WordOrderLess);
  EXPECT_EQ(words, (Words{"", "A", "ab", "abc", "b", "cat", "Cats", "Z", "zz", "_", "{", "|x"}));
  // Words that differ only in letter case are equivalent: neither is less.
  EXPECT_FALSE(WordOrderLess("Cat", "cAT"));
  EXPECT_FALSE(WordOrderLess("cAT", "Cat"));
}

TEST(IsInTheList, FindsEveryEntryLetterCaseIgnored) {
  const Words list = {"AND", "OF", "THE", "ZEBRA"};
  for (const char *word : {"and", "Of", "THE", "zebra", "ZeBrA"})
    EXPECT_TRUE(IsInTheList(list, word)) << word;
  // Misses include the empty word and words that start an entry or extend one, such as "AN" and
  // "ANDS".
  for (const char *word : {"", "AN", "ANDS", "ZEBRAS", "aardvark", "zz"})
    EXPECT_FALSE(IsInTheList(list, word)) << word;
  EXPECT_FALSE(IsInTheList({}, "the"));
}

TEST(CullWords, KeepsTheDistinctWordsThatAreNotCommon) {
  struct Case {
    std::string text;
    Words common;
    Words culled;
  };
  // The result comes back in WordOrderLess order with one spelling per word, the first one met:
  // "Dog dog DOG doG" gives "Dog".
  const std::vector<Case> cases = {
      {"The cat and THE dog", {"the", "and"}, {"cat", "dog"}},
      {"Dog dog DOG doG", {}, {"Dog"}},
      {"mp3 mp4 MP", {}, {"mp"}},
      {"x {abc} y", {"X", "Y"}, {"{abc}"}},
      {"zebra yak ant", {"ANT", "ZEBRA"}, {"yak"}},
      {"it's a well-known caf\xc3\xa9", {"A", "S"}, {"caf", "it", "known", "well"}},
      {"line one\r\nline two\rthree\nfour", {"ONE", "TWO"}, {"four", "line", "three"}},
      // Common words in the file's own form: lower case, blanks around them.
      {"The cat", {"  the \t"}, {"cat"}},
      {" \t\r\n.,;:0123456789-_~", {}, {}},
      {"", {}, {}},
  };
  for (const Case &c : cases) EXPECT_EQ(entries(cull(c.text, c.common)), c.culled) << c.text;
}

TEST(CullWords, ASecondCullingAddsOnlyWordsNotYetInTheList) {
  CulledWordList list;
  list.insert("");
  // After this culling the list is "", "apple", "pear", "Zoo", so index 3 is Zoo.
  list = cull("pear apple Zoo", {}, std::move(list));
  list.setChecked(3, true);  // Zoo, the last entry
  // insert adds a row even when an equal word is already there, so the list ends up with two empty
  // entries.
  list.insert("");
  list = cull("ZOO apple fig", {}, std::move(list));
  // "ZOO" and "apple" are already present and only "fig" is new; Zoo moves to index 5 with its
  // check kept.
  EXPECT_EQ(entries(list), (Words{"", "", "apple", "fig", "pear", "Zoo"}));
  EXPECT_TRUE(list[5].checked);
  // contains ignores letter case and matches whole words only.
  EXPECT_TRUE(list.contains("zoo"));
  EXPECT_TRUE(list.contains(""));
  EXPECT_FALSE(list.contains("zoos"));
}

TEST(CullWords, SlicesEndOnTimeAndGiveWhatOneRunGives) {
  std::string text;
  // Digits are delimiters, so "w12xm" gives "w" and "xm": 27 distinct words in all, 26 once XA is
  // left out as common.
  for (int i = 0; i < 20000; ++i) text += "w" + std::to_string(i) + "x" + char('a' + i % 26) + ' ';
  const CulledWordList whole = cull(text, {"XA"});

  CulledWordList list;
  WordCuller culler(text, {"XA"}, list);
  int slices = 0;
  // A deadline already passed still reads a few hundred words, so the culling always advances.
  while (!culler.run(std::chrono::steady_clock::now())) {
    ++slices;
    list.insertWords(culler.takeNewWords());
  }
  // Words found in the final slice are collected only here.
  list.insertWords(culler.takeNewWords());
  EXPECT_GT(slices, 10);
  EXPECT_EQ(entries(list), entries(whole));
  EXPECT_EQ(list.size(), 26u);  // "w" and "xa" to "xz", XA left out
  EXPECT_DOUBLE_EQ(culler.progress(), 1.0);
}

TEST(CullWords, MergingKeepsChecksAndReportsWhereOldRowsWent) {
  CulledWordList list;
  list.insert("");
  list.insert("beta");
  list.insert("delta");
  list.setChecked(2, true);
  // "BETA" merges into the existing "beta", which keeps its spelling; the old rows 0, 1 and 2 move
  // to 0, 2 and 4, and the check on delta goes with it.
  const std::vector<std::size_t> moved = list.insertWords({"alpha", "BETA", "charlie", "echo"});
  EXPECT_EQ(entries(list), (Words{"", "alpha", "beta", "charlie", "delta", "echo"}));
  EXPECT_EQ(moved, (std::vector<std::size_t>{0, 2, 4}));
  EXPECT_TRUE(list[4].checked);
  list.clearChecks();
  EXPECT_FALSE(list[4].checked);
}

TEST(CullWords, BinaryJunkGivesItsRunsOfLetters) {
  // NUL-free bytes from a fixed generator; the runs of word characters are found by hand.
  std::string junk;
  unsigned state = 7;
  for (int i = 0; i < 200000; ++i) {
    state = state * 1103515245u + 12345u;
    // Bytes run from 1 to 255, so the junk never holds a NUL.
    junk.push_back(static_cast<char>(1 + (state >> 16) % 255));
  }
  Words expected;
  std::string run;
  // The blank added at the end closes the last run.
  for (const char c : junk + ' ') {
    if (!IsWordDelimiter(static_cast<unsigned char>(c))) {
      run.push_back(c);
    } else if (!run.empty()) {
      expected.push_back(run);
      run.clear();
    }
  }
  std::sort(expected.begin(), expected.end(), WordOrderLess);
  Words distinct;
  for (const std::string &word : expected)
    if (distinct.empty() || WordKey(distinct.back()) != WordKey(word)) distinct.push_back(word);
  const Words culled = entries(cull(junk, {}));
  ASSERT_EQ(culled.size(), distinct.size());
  for (std::size_t i = 0; i < culled.size(); ++i)
    EXPECT_EQ(WordKey(culled[i]), WordKey(distinct[i])) << i;
}

TEST(CullWords, OneLongLineOfOneWordAndOfDelimiters) {
  const std::string letters(5'000'000, 'q');
  // One word of five million letters, then five million delimiters that add nothing.
  const Words culled = entries(cull(letters + "\n" + std::string(5'000'000, '-'), {}));
  ASSERT_EQ(culled.size(), 1u);
  EXPECT_EQ(culled[0].size(), letters.size());
}

// What the command line's streamed culling gives for text cut into pieces of pieceSize bytes.
Words cullStream(const std::string &text, const Words &common, std::size_t pieceSize,
                 std::size_t leafWords) {
  WordCullStream stream(common, leafWords);
  // The last piece may be shorter, since substr stops at the end of the text; an empty text is
  // never fed at all.
  for (std::size_t at = 0; at < text.size(); at += pieceSize)
    stream.feed(std::string_view(text).substr(at, pieceSize));
  Words words;
  // finish hands each word to the callback, and the order of calls is the order compared against
  // cull.
  stream.finish([&words](std::string_view word) { words.emplace_back(word); });
  return words;
}

TEST(CullStream, GivesWhatTheWindowGivesWhereverPiecesEndAndBucketsSplit) {
  // Words from a fixed generator over a few letters, so that words repeat in other spellings,
  // start one another and share long beginnings: buckets split down to the depth where
  // splitting stops, and words straddle the ends of pieces.
  std::string generated;
  unsigned state = 11;
  const auto next = [&state](unsigned n) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % n;
  };
  const std::string letters = "aAbBzZ{|}";
  // The delimiters include a digit, an apostrophe, the two UTF-8 bytes of an accented letter and
  // \x01.
  const std::string delimiters = " ,\n\t-9'\xc3\xa9\x01";
  for (int i = 0; i < 6000; ++i) {
    // One time in four a run of 30 to 37 q or Q is added, so many words share long beginnings and
    // differ only in letter case.
    if (next(4) == 0) generated += std::string(30 + next(8), next(2) ? 'q' : 'Q');
    for (unsigned n = 1 + next(6); n > 0; --n) generated += letters[next(letters.size())];
    for (unsigned n = 1 + next(2); n > 0; --n) generated += delimiters[next(delimiters.size())];
  }
  struct Case {
    std::string text;
    Words common;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {" ,.;:0123456789\n\n", {}},
      {"word", {}},
      {"The cat and THE dog, the Cat", {"the", " AND "}},
      {"b ba B bA Ba a aB ab {x} |y} }z Z", {}},
      {"Zebra mp3 {abc} it's caf\xc3\xa9\r\nDog", {"zebra"}},
      {generated, {}},
      {generated, {"a", "AB", "zz", "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq"}},
  };
  for (const Case &c : cases) {
    const Words expected = entries(cull(c.text, c.common));
    // Each leaf size (1, 3 and 65536) meets each piece size: single bytes, five bytes, and the
    // whole text in one piece.
    for (const std::size_t leafWords : {std::size_t{1}, std::size_t{3}, std::size_t{1} << 16})
      for (const std::size_t piece : {std::size_t{1}, std::size_t{5}, c.text.size() + 1})
        EXPECT_EQ(cullStream(c.text, c.common, piece, leafWords), expected)
            << c.text.substr(0, 60) << " leaf " << leafWords << " piece " << piece;
  }
}

}  // namespace
}  // namespace trawlix
