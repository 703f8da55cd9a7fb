#include "platform/settings/ProgramDir.h"

#include "support/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace trawlix {
namespace {

TEST(ProgramDir, IsTheProgramFolderWhenWritableElseTheUserDataFolder) {
  QTemporaryDir dir;
  const std::string programFolder = dir.filePath(QStringLiteral("bin")).toStdString();
  const std::string dataFolder = dir.filePath(QStringLiteral("data/trawlix")).toStdString();
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(programFolder)));

  EXPECT_EQ(ProgramDirFor(programFolder, dataFolder), programFolder + "/");
  EXPECT_EQ(ProgramDirFor(programFolder + "/", dataFolder), programFolder + "/");
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(dataFolder)));

  // A folder the program cannot write to (here: one that is not there at all) sends the data to
  // the user's folder, which is made on the way.
  EXPECT_EQ(ProgramDirFor(dir.filePath(QStringLiteral("gone")).toStdString(), dataFolder),
            dataFolder + "/");
  EXPECT_TRUE(QFileInfo(QString::fromStdString(dataFolder)).isDir());
}

// The user's data folder, when the program makes it, is theirs alone whatever the umask; so is
// every folder made on the way.
TEST(ProgramDir, TheUserDataFolderIsMadeForTheOwnerAlone) {
  const test::ScopedUmask umask(022);
  QTemporaryDir dir;
  const std::string dataFolder = dir.filePath(QStringLiteral("share/trawlix")).toStdString();
  EXPECT_EQ(ProgramDirFor(dir.filePath(QStringLiteral("gone")).toStdString(), dataFolder),
            dataFolder + "/");
  EXPECT_EQ(test::modeOf(dataFolder), 0700u);
  EXPECT_EQ(test::modeOf(dir.filePath(QStringLiteral("share")).toStdString()), 0700u);
}

}  // namespace
}  // namespace trawlix
