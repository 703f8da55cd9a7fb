#include "platform/ProgramDir.h"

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

}  // namespace
}  // namespace trawlix
