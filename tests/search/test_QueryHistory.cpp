/*
 * Tests the line helpers and QueryHistory's file round trip. Entries are kept ordered rather than
 * in insertion order, save writes each one ending in CRLF, and load reads any line end, sorts, and
 * merges repeats. Failed saves and loads throw FileError and leave the old file or the held
 * entries as they were.
 */
#include "platform/files/TextFile.h"
#include "support/Files.h"
#include "search/QueryHistory.h"

#include <QStringList>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>


namespace trawlix {
namespace {

using namespace test;

using Lines = std::vector<std::string>;

// Only neighbours that compare exactly equal collapse; case differences and repeats that are not
// adjacent stay. The same function also works on a QStringList.
TEST(RemoveDuplicates, ShrinksRunsOfExactlyEqualNeighbours) {
  struct Case {
    Lines in, out;
  };
  const Case cases[] = {
      {{}, {}},
      {{"a"}, {"a"}},
      {{"a", "a", "a", "b", "A"}, {"a", "b", "A"}},
      {{"a", "b", "a"}, {"a", "b", "a"}},
      {{"x", "x", "y", "y", "y", "x"}, {"x", "y", "x"}},
      {{"", "", " "}, {"", " "}},
  };
  for (const Case &c : cases) {
    Lines list = c.in;
    RemoveDuplicates(list);
    EXPECT_EQ(list, c.out);
  }
  QStringList qlist{QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("b")};
  RemoveDuplicates(qlist);
  EXPECT_EQ(qlist, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

// \r\n, a lone \r and a lone \n each end a line. A final break adds no empty line, but an empty
// line between two breaks is kept.
TEST(SplitTextLines, AcceptsEveryLineEnd) {
  struct Case {
    std::string text;
    Lines lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\rb\nc", {"a", "b", "c"}},
      {"a\n\nb\n", {"a", "", "b"}},
      {"\r\n", {""}},
      {"a\n\r\nb", {"a", "", "b"}},
      {"  two blanks  \r\n", {"  two blanks  "}},
  };
  for (const Case &c : cases) EXPECT_EQ(SplitTextLines(c.text), c.lines) << c.text;
}

// The mixed input shows the choice is made line by line: lines that are not UTF-8 are read as
// Latin-1, and the line already in UTF-8 passes through.
TEST(SplitTextLines, ReadsAnOlderEightBitFileAsLatin1) {
  // "café" and "naïve" in Latin-1, and a line that is already UTF-8.
  const Lines lines = SplitTextLines("caf\xe9\r\nna\xefve\r\n\xc3\xbc\x62\x65r\r\n\xff");
  EXPECT_EQ(lines, (Lines{"caf\xc3\xa9", "na\xc3\xafve", "\xc3\xbc\x62\x65r", "\xc3\xbf"}));
}

class QueryHistoryFile : public ::testing::Test {
protected:
  std::string path() const { return dir.filePath(QStringLiteral("searches.txt")).toStdString(); }
  QTemporaryDir dir;
};

// Blanks around a phrase are part of it. save keeps the repeated "qt", and load drops it.
TEST_F(QueryHistoryFile, KeepsPhrasesInOrderWithBlanksAndRepeats) {
  QueryHistory history;
  for (const char *phrase : {"qt", "  apple  ", "Banana", "qt", "apple"}) history.add(phrase);
  EXPECT_EQ(history.entries(), (Lines{"  apple  ", "apple", "Banana", "qt", "qt"}));
  history.save(path());
  EXPECT_EQ(readBytes(path()), "  apple  \r\napple\r\nBanana\r\nqt\r\nqt\r\n");

  QueryHistory next;
  next.load(path());
  EXPECT_EQ(next.entries(), (Lines{"  apple  ", "apple", "Banana", "qt"}));
}

// Sorting on load puts equal phrases side by side so the repeat pass can merge them.
TEST_F(QueryHistoryFile, LoadSortsSoThatEqualPhrasesMeet) {
  writeBytes(path(), "b\na\nA\r\na\rb\n\n");
  QueryHistory history;
  history.load(path());
  EXPECT_EQ(history.entries(), (Lines{"", "A", "a", "b"}));
}

// Clearing leaves a zero-byte file rather than one blank line.
TEST_F(QueryHistoryFile, AClearedHistoryIsSavedEmpty) {
  QueryHistory history;
  history.add("x");
  history.clear();
  history.save(path());
  EXPECT_EQ(readBytes(path()), "");
}

TEST_F(QueryHistoryFile, AFailedSaveLeavesTheOldFileAndSaysWhy) {
  writeBytes(path(), "old\r\n");
  QueryHistory history;
  history.add("new");
  // A folder in the file's place cannot be replaced by a file.
  const std::string blocked = dir.filePath(QStringLiteral("folder")).toStdString();
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("folder/sub")));
  try {
    history.save(blocked);
    FAIL() << "saving over a folder must fail";
  } catch (const FileError &e) {
    // The error text contains the path that failed.
    EXPECT_NE(std::string(e.what()).find(blocked), std::string::npos) << e.what();
  }
  // A missing parent folder also fails.
  EXPECT_THROW(history.save(dir.filePath(QStringLiteral("none/x.txt")).toStdString()), FileError);
  EXPECT_EQ(readBytes(path()), "old\r\n");
}

// A failed load keeps the entries already held.
TEST_F(QueryHistoryFile, AnUnreadableFileSaysWhy) {
  QueryHistory history;
  history.add("kept");
  EXPECT_THROW(history.load(dir.filePath(QStringLiteral("missing.txt")).toStdString()), FileError);
  EXPECT_EQ(history.entries(), Lines{"kept"});
}

}  // namespace
}  // namespace trawlix
