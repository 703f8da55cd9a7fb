// What `cmake --install` gives: a program the desktop's menu lists, with the search service and
// the data that come with it where the program looks for them.

#include "app/SearchServiceLauncher.h"
#include "app/Startup.h"
#include "peers/LoopbackHttpServer.h"
#include "peers/LoopbackSmtpServer.h"
#include "platform/MailSettings.h"
#include "platform/SettingsStore.h"
#include "support/CliProcess.h"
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

// Installs this build tree under prefix, as a user would.
::testing::AssertionResult InstallInto(const QString &prefix) {
  QProcess install;
  install.setProcessChannelMode(QProcess::MergedChannels);
  install.start(QStringLiteral(TRAWLIX_CMAKE_COMMAND),
                {QStringLiteral("--install"), QStringLiteral(TRAWLIX_BUILD_DIR),
                 QStringLiteral("--prefix"), prefix});
  if (!install.waitForFinished(60000)) return ::testing::AssertionFailure() << "install hangs";
  if (install.exitStatus() != QProcess::NormalExit || install.exitCode() != 0)
    return ::testing::AssertionFailure() << install.readAll().toStdString();
  return ::testing::AssertionSuccess();
}

TEST(Install, GivesADesktopEntryAndThePrograms) {
  QTemporaryDir prefix;
  ASSERT_TRUE(InstallInto(prefix.path()));

  const QDir root(prefix.path());
  for (const char *program : {"bin/trawlix", "bin/trawlix-cli"}) {
    SCOPED_TRACE(program);
    EXPECT_TRUE(QFileInfo(root.filePath(QString::fromUtf8(program))).isExecutable());
  }
  for (const char *module : {"bin/trawlix-archive.so", "bin/trawlix-mail.so"}) {
    SCOPED_TRACE(module);
    EXPECT_TRUE(QFileInfo::exists(root.filePath(QString::fromUtf8(module))));
  }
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

// The installed command line finds the modules it loads beside itself: it saves web archives and
// sends mail.
TEST(Install, TheInstalledCommandLineSavesArchivesAndSendsMail) {
  QTemporaryDir prefix;
  ASSERT_TRUE(InstallInto(prefix.path()));
  const QString cli = QDir(prefix.path()).filePath(QStringLiteral("bin/trawlix-cli"));
  QTemporaryDir home;
  const QString config = home.filePath(QStringLiteral("config"));

  test::LoopbackHttpServer pages;
  pages.setPage("/page.html", "<title>T</title><p>installed</p>");
  const std::string archive = home.filePath(QStringLiteral("page.mht")).toStdString();
  test::CliRun r = test::RunCli({QStringLiteral("mht"), QString::fromStdString(pages.url("/page.html")),
                                 QString::fromStdString(archive)},
                                {}, config, {}, cli);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(test::readBytes(archive).find("Content-Type: multipart/related"), std::string::npos);

  test::LoopbackSmtpServer peer;
  MailSettings mail;
  mail.MySMPTServer = "127.0.0.1";
  mail.Port = peer.port();
  mail.MyMailAddress = "me@example.test";
  MailIni(home.filePath(QStringLiteral("config/trawlix")).toStdString()).SaveMailInfo(mail);
  r = test::RunCli({QStringLiteral("mail"), QStringLiteral("--to"), QStringLiteral("a@example.test"),
                    QStringLiteral("--attach"), QString::fromStdString(archive)},
                   "Hello from the installed program\n", config, {}, cli);
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<test::ReceivedMail> got = peer.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].recipients, std::vector<std::string>{"a@example.test"});
  const test::ParsedMail parsed = test::ParseMail(got[0].data);
  EXPECT_EQ(parsed.body, "Hello from the installed program\r\n");
  ASSERT_EQ(parsed.attachments.size(), 1u);
  EXPECT_EQ(parsed.attachments[0].bytes, test::readBytes(archive));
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
