// What `cmake --install` gives: a program the desktop's menu lists, with the search service and
// the data that come with it where the program looks for them.

#include "app/SearchServiceLauncher.h"
#include "app/Startup.h"
#include "platform/SettingsStore.h"
#include "support/FakeDialogs.h"
#include "support/Files.h"
#include "ui/ProgramState.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace trawlix {
namespace {

TEST(Install, GivesADesktopEntryAndThePrograms) {
  QTemporaryDir prefix;
  QProcess install;
  install.setProcessChannelMode(QProcess::MergedChannels);
  install.start(QStringLiteral(TRAWLIX_CMAKE_COMMAND),
                {QStringLiteral("--install"), QStringLiteral(TRAWLIX_BUILD_DIR),
                 QStringLiteral("--prefix"), prefix.path()});
  ASSERT_TRUE(install.waitForFinished(60000));
  ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();

  const QDir root(prefix.path());
  for (const char *program : {"bin/trawlix", "bin/trawlix-cli"}) {
    SCOPED_TRACE(program);
    EXPECT_TRUE(QFileInfo(root.filePath(QString::fromUtf8(program))).isExecutable());
  }
  EXPECT_TRUE(QFileInfo::exists(root.filePath(QStringLiteral("bin/trawlix-archive.so"))));
  EXPECT_TRUE(QFileInfo::exists(
      root.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/trawlix.svg"))));

  QSettings entry(root.filePath(QStringLiteral("share/applications/trawlix.desktop")),
                  QSettings::IniFormat);
  entry.beginGroup(QStringLiteral("Desktop Entry"));
  EXPECT_EQ(entry.value(QStringLiteral("Type")).toString(), QStringLiteral("Application"));
  EXPECT_EQ(entry.value(QStringLiteral("Exec")).toString(), QStringLiteral("trawlix"));
  EXPECT_EQ(entry.value(QStringLiteral("Icon")).toString(), QStringLiteral("trawlix"));
  EXPECT_EQ(entry.value(QStringLiteral("Name")).toString(), QStringLiteral("Trawlix"));

#ifdef TRAWLIX_SEARCHD_PATH
  // The installed program starts the installed search service.
  QTemporaryDir config;
  SettingsStore settings(config.path().toStdString());
  const std::string bin = root.filePath(QStringLiteral("bin")).toStdString();
  const auto plan = PlanSearchService(ServiceHosts{}, settings, bin, config.path().toStdString());
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->program, bin + "/trawlix-searchd");
  EXPECT_TRUE(QFileInfo(QString::fromStdString(plan->program)).isExecutable());
#endif
}

// The user's own common words win; without them the installed list is read.
TEST(Install, CommonWordsComeFromTheUserElseFromTheInstalledData) {
  QTemporaryDir prefix;
  const QDir root(prefix.path());
  ASSERT_TRUE(root.mkpath(QStringLiteral("bin")));
  const std::string bin = root.filePath(QStringLiteral("bin")).toStdString();
  EXPECT_EQ(InstalledDataFolder(bin), "");
  ASSERT_TRUE(root.mkpath(QStringLiteral("share/trawlix")));
  const std::string data = InstalledDataFolder(bin);
  EXPECT_EQ(data, QFileInfo(root.filePath(QStringLiteral("share/trawlix"))).canonicalFilePath()
                          .toStdString() + "/");

  QTemporaryDir programDir, config;
  SettingsStore settings(config.path().toStdString());
  test::FakeDialogs dialogs;
  ProgramState state(settings, dialogs, programDir.path().toStdString() + "/");
  const std::string own = state.dataFile("CommonWords.txt");
  EXPECT_EQ(state.CommonWordsFile(), own);  // nothing installed known: the user's, missing
  state.InstalledDataDir = data;
  EXPECT_EQ(state.CommonWordsFile(), own);  // nothing installed there either
  test::writeBytes(data + "CommonWords.txt", "the\r\n");
  EXPECT_EQ(state.CommonWordsFile(), data + "CommonWords.txt");
  test::writeBytes(own, "mine\r\n");
  EXPECT_EQ(state.CommonWordsFile(), own);
}

}  // namespace
}  // namespace trawlix
