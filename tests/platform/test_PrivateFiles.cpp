// What the program keeps is its user's alone: older trees tightened without following links or
// touching what is not the program's, and files written into the program's folders made 0600
// while files saved elsewhere keep the usual modes.

#include "platform/files/PrivateFiles.h"
#include "platform/files/TextFile.h"

#include "support/Files.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace trawlix {
namespace {

using test::modeOf;
using test::ScopedUmask;
using test::writeBytes;

mode_t linkMode(const std::string &path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

class PrivateFilesTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(temp.isValid()); }
  void TearDown() override { ForgetPrivateFolders(); }

  std::string at(const std::string &name) const { return temp.path().toStdString() + "/" + name; }
  void folder(const std::string &name, mode_t mode) const {
    std::filesystem::create_directories(at(name));
    ASSERT_EQ(::chmod(at(name).c_str(), mode), 0);
  }
  void file(const std::string &name, mode_t mode) const {
    writeBytes(at(name), "x");
    ASSERT_EQ(::chmod(at(name).c_str(), mode), 0);
  }

  QTemporaryDir temp;
};

TEST_F(PrivateFilesTest, AnOlderTreeIsTightenedWithoutFollowingLinksOrEnteringTheProgramsFolder) {
  folder("data", 0755);
  folder("data/browser/cache", 0755);
  folder("data/bin", 0755);  // the program's own folder, inside by chance
  file("data/trawlix.db", 0644);
  file("data/notes.rtf", 0664);
  file("data/browser/cache/entry", 0644);
  file("data/tool", 0755);
  file("data/bin/trawlix", 0755);
  // Links lead to what the user keeps elsewhere: neither they nor their targets change.
  folder("shared", 0755);
  file("shared/list.txt", 0644);
  ASSERT_EQ(::symlink(at("shared").c_str(), at("data/shared").c_str()), 0);
  ASSERT_EQ(::symlink(at("shared/list.txt").c_str(), at("data/list.txt").c_str()), 0);
  const mode_t linkBefore = linkMode(at("data/list.txt"));

  EXPECT_EQ(TightenPrivateTree(at("data"), at("data/bin")), 7);

  for (const char *name : {"data", "data/browser", "data/browser/cache", "data/tool"})
    EXPECT_EQ(modeOf(at(name)), 0700u) << name;
  for (const char *name : {"data/trawlix.db", "data/notes.rtf", "data/browser/cache/entry"})
    EXPECT_EQ(modeOf(at(name)), 0600u) << name;
  EXPECT_EQ(modeOf(at("data/bin")), 0755u);
  EXPECT_EQ(modeOf(at("data/bin/trawlix")), 0755u);
  EXPECT_EQ(modeOf(at("shared")), 0755u);
  EXPECT_EQ(modeOf(at("shared/list.txt")), 0644u);
  EXPECT_EQ(linkMode(at("data/list.txt")), linkBefore);
  // Once tight, nothing more to do.
  EXPECT_EQ(TightenPrivateTree(at("data"), at("data/bin")), 0);
}

TEST_F(PrivateFilesTest, ARootThatIsALinkIsLeftAlone) {
  folder("elsewhere", 0755);
  file("elsewhere/f", 0644);
  ASSERT_EQ(::symlink(at("elsewhere").c_str(), at("data").c_str()), 0);
  EXPECT_EQ(TightenPrivateTree(at("data")), 0);
  EXPECT_EQ(modeOf(at("elsewhere")), 0755u);
  EXPECT_EQ(modeOf(at("elsewhere/f")), 0644u);
  EXPECT_EQ(TightenPrivateTree(at("missing")), 0);
}

TEST_F(PrivateFilesTest, FoldersAreMadeForTheOwnerAloneWhateverTheUmask) {
  for (const mode_t mask : {mode_t{0}, mode_t{022}}) {
    const ScopedUmask umask(mask);
    const std::string made = at("m" + std::to_string(mask) + "/a/b");
    std::string reason;
    ASSERT_TRUE(MakePrivateFolder(made, reason)) << reason;
    EXPECT_EQ(modeOf(at("m" + std::to_string(mask))), 0700u);
    EXPECT_EQ(modeOf(made), 0700u);
  }
}

// Files written into the program's folders (notes, lists, data files) are the user's alone, new
// or not; a file the user saves elsewhere gets the usual mode, or keeps its own.
TEST_F(PrivateFilesTest, WrittenFilesArePrivateOnlyInTheProgramsFolders) {
  const ScopedUmask umask(022);
  folder("data/lists", 0700);
  folder("Documents", 0755);
  KeepFilesPrivateIn(at("data"));
  file("data/searches.txt", 0644);
  file("Documents/kept.txt", 0640);

  const struct {
    const char *name;
    mode_t mode;
  } cases[] = {
      {"data/notes.rtf", 0600},    {"data/lists/testpage.htm", 0600}, {"data/searches.txt", 0600},
      {"Documents/notes.rtf", 0644}, {"Documents/kept.txt", 0640},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    WriteFileAtomically(at(c.name), "text");
    EXPECT_EQ(modeOf(at(c.name)), c.mode);
  }
  // The same folder by another way of writing it.
  WriteFileAtomically(at("data/../data/./other.txt"), "text");
  EXPECT_EQ(modeOf(at("data/other.txt")), 0600u);
  EXPECT_FALSE(IsInPrivateFolder(at("database")));
  EXPECT_TRUE(IsInPrivateFolder(at("data/x")));
}

}  // namespace
}  // namespace trawlix
