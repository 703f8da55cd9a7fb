/*
 * Checks the common-words list from file to usable list: reading a file into raw lines,
 * normalizing them, and copying the shipped list into the user's folder. Reading yields lines
 * exactly as written, or nothing at all for a path that cannot be read as a file. Normalizing
 * turns those lines into the sorted, upper-case form the word culling compares against. Providing
 * copies the shipped file only when the user's folder has no list yet. The last test loads the
 * real shipped list from beside the built program and checks that its words are fit to cull by.
 */
#include "platform/files/CommonWordsFile.h"

#include "support/Files.h"
#include "text/WordCulling.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace trawlix {
namespace {

using test::exists;
using test::readBytes;
using test::writeBytes;

class CommonWordsFileTest : public ::testing::Test {
protected:
  std::string path(const char *name) const { return dir.filePath(QString::fromLatin1(name)).toStdString(); }
  std::string programDir() const { return dir.path().toStdString() + "/"; }
  QTemporaryDir dir;
};

TEST_F(CommonWordsFileTest, ReadsLinesAsTheyStandAndNothingWhenMissingOrUnreadable) {
  // Line ends of "\r\n", lone "\r" and "\n" all split the same way; the blank line from "\n\n" and
  // the last line without an end both survive.
  writeBytes(path("CommonWords.txt"), "the\r\n  And \rof\n\nzebra");
  EXPECT_EQ(ReadCommonWordsFile(path("CommonWords.txt")),
            (std::vector<std::string>{"the", "  And ", "of", "", "zebra"}));
  // Normalizing trims and upper-cases each line ("  And " becomes "AND") and sorts the result, so
  // the empty line comes first.
  EXPECT_EQ(NormalizeCommonWords(*ReadCommonWordsFile(path("CommonWords.txt"))),
            (std::vector<std::string>{"", "AND", "OF", "THE", "ZEBRA"}));
  EXPECT_EQ(ReadCommonWordsFile(path("missing.txt")), std::nullopt);
  // A folder at the path reads as nothing, just as a missing file does.
  std::filesystem::create_directory(path("folder.txt"));
  EXPECT_EQ(ReadCommonWordsFile(path("folder.txt")), std::nullopt);
}

TEST_F(CommonWordsFileTest, TheShippedListGoesOnlyWhereTheUserHasNone) {
  writeBytes(path("shipped.txt"), "the\nand\n");
  std::filesystem::create_directory(path("user"));
  const std::string userDir = path("user") + "/";

  EXPECT_TRUE(ProvideCommonWordsFile(userDir, path("shipped.txt")));
  EXPECT_EQ(readBytes(userDir + "CommonWords.txt"), "the\nand\n");

  // The user's own file, edited or emptied, always wins.
  writeBytes(userDir + "CommonWords.txt", "");
  // An existing list, even an empty one, makes this return false and leaves the file untouched.
  EXPECT_FALSE(ProvideCommonWordsFile(userDir, path("shipped.txt")));
  EXPECT_EQ(readBytes(userDir + "CommonWords.txt"), "");

  // No shipped list, or a folder that cannot take the file: nothing happens.
  EXPECT_FALSE(ProvideCommonWordsFile(programDir(), path("nothing.txt")));
  // The temporary folder has no shipped list, so no CommonWords.txt may appear in it.
  EXPECT_FALSE(exists(path("CommonWords.txt")));
  EXPECT_FALSE(ProvideCommonWordsFile(path("no-such-folder") + "/", path("shipped.txt")));
}

TEST(ShippedCommonWords, AreFoundBesideTheProgramAndMakeAUsefulList) {
  const std::string programFolder =
      std::filesystem::path(TRAWLIX_CLI_PATH).parent_path().string();
  const std::string shipped = ShippedDataFile(programFolder, "CommonWords.txt");
  ASSERT_TRUE(exists(shipped)) << shipped;
  const std::optional<std::vector<std::string>> lines = ReadCommonWordsFile(shipped);
  ASSERT_TRUE(lines);
  const std::vector<std::string> words = NormalizeCommonWords(*lines);
  // The shipped list must have at least 400 words, none repeated and none empty. No word may hold
  // a delimiter character, so each one matches a single word of text.
  EXPECT_GE(words.size(), 400u);
  EXPECT_EQ(std::set<std::string>(words.begin(), words.end()).size(), words.size());
  for (const std::string &word : words) {
    ASSERT_FALSE(word.empty());
    for (const char c : word) EXPECT_FALSE(IsWordDelimiter(static_cast<unsigned char>(c))) << word;
  }
  for (const char *word : {"THE", "AND", "OF", "YOU", "WHICH", "S", "T"})
    EXPECT_TRUE(IsInTheList(words, word)) << word;
  // Outside the build folder, a program in /usr/bin takes its data from the share folder beside
  // bin.
  EXPECT_EQ(ShippedDataFile("/usr/bin", "x.txt"), "/usr/share/trawlix/x.txt");
}

}  // namespace
}  // namespace trawlix
