// What `cmake --install` gives: a program the desktop's menu lists, with the search service, the
// command line's modules, the systemd units and the data that come with it where they are looked
// for.

#include "app/SearchServiceLauncher.h"
#include "app/Startup.h"
#include "peers/LoopbackHttpServer.h"
#include "peers/LoopbackSmtpServer.h"
#include "platform/mail/MailSettings.h"
#include "platform/settings/SettingsStore.h"
#include "support/CliProcess.h"
#include "support/FakeDialogs.h"
#include "support/Files.h"
#include "ui/ProgramState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace trawlix {
namespace {

// Installs this build tree under prefix, as a user would.
::testing::AssertionResult InstallInto(const QString &prefix) {
  // Runs cmake --install on the build folder with the given prefix. The two output channels are
  // merged, so a failure reports all of install's output.
  QProcess install;
  install.setProcessChannelMode(QProcess::MergedChannels);
  install.start(QStringLiteral(TRAWLIX_CMAKE_COMMAND),
                {QStringLiteral("--install"), QStringLiteral(TRAWLIX_BUILD_DIR),
                 QStringLiteral("--prefix"), prefix});
  // A hang is reported as a failure rather than waited on.
  if (!install.waitForFinished(60000)) return ::testing::AssertionFailure() << "install hangs";
  if (install.exitStatus() != QProcess::NormalExit || install.exitCode() != 0)
    return ::testing::AssertionFailure() << install.readAll().toStdString();
  return ::testing::AssertionSuccess();
}

TEST(Install, GivesADesktopEntryAndThePrograms) {
  QTemporaryDir prefix;
  // Each test installs into its own temporary prefix, so nothing outside it is written.
  ASSERT_TRUE(InstallInto(prefix.path()));

  const QDir root(prefix.path());
  for (const char *program : {"bin/trawlix", "bin/trawlix-cli"}) {
    SCOPED_TRACE(program);
    EXPECT_TRUE(QFileInfo(root.filePath(QString::fromUtf8(program))).isExecutable());
  }
  // The command line's modules must be under lib/trawlix; the next check finds no shared objects
  // left in bin.
  for (const char *module : {"lib/trawlix/trawlix-archive.so", "lib/trawlix/trawlix-mail.so"}) {
    SCOPED_TRACE(module);
    EXPECT_TRUE(QFileInfo::exists(root.filePath(QString::fromUtf8(module))));
  }
  EXPECT_TRUE(QDir(root.filePath(QStringLiteral("bin")))
                  .entryList({QStringLiteral("*.so")}, QDir::Files)
                  .isEmpty());
  for (const char *file : {"share/icons/hicolor/scalable/apps/trawlix.svg",
                           "share/metainfo/io.github.trawlix.Trawlix.metainfo.xml"}) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(QFileInfo::exists(root.filePath(QString::fromUtf8(file))));
  }

  // The desktop entry is read as an INI file. Exec and Icon are bare names, not paths inside the
  // prefix.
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
  // With default hosts and no settings, the plan should run trawlix-searchd from the installed bin
  // folder.
  const auto plan = PlanSearchService(ServiceHosts{}, settings, bin, config.path().toStdString());
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->program, bin + "/trawlix-searchd");
  EXPECT_TRUE(QFileInfo(QString::fromStdString(plan->program)).isExecutable());

  // The units are written for the prefix installed to: they start the programs installed there.
  const std::string prefixPath = prefix.path().toStdString();
  // Each unit must hold an ExecStart line with the prefix's absolute path. The system unit's line
  // goes on with more arguments after serve, so only its start is matched.
  const struct {
    const char *unit;
    std::string start;
  } units[] = {
      {"lib/systemd/user/trawlix-searchd.service",
       "ExecStart=" + prefixPath + "/lib/trawlix/trawlix-searchd-user\n"},
      {"lib/systemd/system/trawlix-group-searchd.service",
       "ExecStart=" + prefixPath + "/bin/trawlix-searchd serve "},
  };
  for (const auto &unit : units) {
    SCOPED_TRACE(unit.unit);
    EXPECT_NE(test::readBytes(root.filePath(QString::fromUtf8(unit.unit)).toStdString())
                  .find(unit.start),
              std::string::npos);
  }
  // The program the user unit starts must itself be installed and executable.
  EXPECT_TRUE(QFileInfo(root.filePath(QStringLiteral("lib/trawlix/trawlix-searchd-user")))
                  .isExecutable());
#endif
}

// trawlix-cli loads its modules from ../lib/trawlix when installed and from its own folder in the
// build tree; the installed ones win over a module an older installation left beside it.
TEST(Install, TheCommandLineFindsItsModulesInstalledOrBesideIt) {
  QTemporaryDir prefix;
  ASSERT_TRUE(InstallInto(prefix.path()));
  const QDir root(prefix.path());
  test::LoopbackHttpServer pages;
  pages.setPage("/page.html", "<title>T</title><p>found</p>");
  const QStringList modules = {QStringLiteral("trawlix-archive.so"),
                               QStringLiteral("trawlix-mail.so")};

  // Four layouts of a copied tree: the modules only in lib/trawlix, only beside the program in
  // bin, a file that is no module in bin with the real one in lib/trawlix, and none at all.
  enum class Layout { Installed, Beside, StaleBesideInstalled, Missing };
  const struct {
    const char *name;
    Layout layout;
    bool saves;
  } cases[] = {
      {"installed", Layout::Installed, true},
      {"beside the program", Layout::Beside, true},
      {"a stale copy beside, the real one installed", Layout::StaleBesideInstalled, true},
      {"missing", Layout::Missing, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir tree;
    const QDir top(tree.path());
    // A fresh tree for each case holds a copy of the installed trawlix-cli, so the modules are
    // looked for relative to where this copy lies.
    ASSERT_TRUE(top.mkpath(QStringLiteral("bin")) && top.mkpath(QStringLiteral("lib/trawlix")));
    const QString cli = top.filePath(QStringLiteral("bin/trawlix-cli"));
    ASSERT_TRUE(QFile::copy(root.filePath(QStringLiteral("bin/trawlix-cli")), cli));
    for (const QString &module : modules) {
      const QString installed = root.filePath(QStringLiteral("lib/trawlix/") + module);
      if (c.layout == Layout::Installed || c.layout == Layout::StaleBesideInstalled) {
        ASSERT_TRUE(QFile::copy(installed, top.filePath(QStringLiteral("lib/trawlix/") + module)));
      }
      if (c.layout == Layout::Beside) {
        ASSERT_TRUE(QFile::copy(installed, top.filePath(QStringLiteral("bin/") + module)));
      }
      // In StaleBesideInstalled the file in bin cannot be loaded. Because saving is still expected
      // to succeed, the lib/trawlix copy must be the one used.
      if (c.layout == Layout::StaleBesideInstalled)
        test::writeBytes(top.filePath(QStringLiteral("bin/") + module).toStdString(), "not a module");
    }
    const std::string archive = top.filePath(QStringLiteral("page.mht")).toStdString();
    // mht fetches the page from the loopback server and writes a web archive; the last argument
    // runs the copied program instead of the build's own.
    const test::CliRun r =
        test::RunCli({QStringLiteral("mht"), QString::fromStdString(pages.url("/page.html")),
                      QString::fromStdString(archive)},
                     {}, top.filePath(QStringLiteral("config")), {}, cli);
    if (c.saves) {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(test::readBytes(archive).find("Content-Type: multipart/related"), std::string::npos);
    } else {
      EXPECT_NE(r.status, 0);
      EXPECT_NE(r.err.find("trawlix-cli: cannot load the network module: "), std::string::npos)
          << r.err;
      EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(archive)));
    }
  }
}

// The installed command line finds the modules it loads in lib/trawlix: it saves web archives
// and sends mail.
TEST(Install, TheInstalledCommandLineSavesArchivesAndSendsMail) {
  QTemporaryDir prefix;
  ASSERT_TRUE(InstallInto(prefix.path()));
  const QString cli = QDir(prefix.path()).filePath(QStringLiteral("bin/trawlix-cli"));
  QTemporaryDir home;
  const QString config = home.filePath(QStringLiteral("config"));

  test::LoopbackHttpServer pages;
  pages.setPage("/page.html", "<title>T</title><p>installed</p>");
  const std::string archive = home.filePath(QStringLiteral("page.mht")).toStdString();
  // The archive saved here is attached to the mail below, so one installed program uses both of
  // its modules.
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
  // The mail settings go into config/trawlix under home, inside the config folder passed to
  // RunCli.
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
  // The attachment must arrive byte for byte as the saved archive.
  EXPECT_EQ(parsed.attachments[0].bytes, test::readBytes(archive));
}

// The user's own common words win; without them the installed list is read.
TEST(Install, CommonWordsComeFromTheUserElseFromTheInstalledData) {
  QTemporaryDir prefix;
  const QDir root(prefix.path());
  ASSERT_TRUE(root.mkpath(QStringLiteral("bin")));
  const std::string bin = root.filePath(QStringLiteral("bin")).toStdString();
  // With no share/trawlix next to bin the result is empty. Once that folder exists, the result is
  // its canonical path with a trailing slash.
  EXPECT_EQ(InstalledDataFolder(bin), "");
  ASSERT_TRUE(root.mkpath(QStringLiteral("share/trawlix")));
  const std::string data = InstalledDataFolder(bin);
  EXPECT_EQ(data, QFileInfo(root.filePath(QStringLiteral("share/trawlix"))).canonicalFilePath()
                          .toStdString() + "/");

  QTemporaryDir programDir, config;
  SettingsStore settings(config.path().toStdString());
  test::FakeDialogs dialogs;
  // The program folder is given with a trailing slash, like the installed data folder.
  ProgramState state(settings, dialogs, programDir.path().toStdString() + "/");
  const std::string own = state.dataFile("CommonWords.txt");
  // With InstalledDataDir unset, the user's own path is chosen even though that file does not
  // exist.
  EXPECT_EQ(state.CommonWordsFile(), own);  // nothing installed known: the user's, missing
  state.InstalledDataDir = data;
  // The installed folder is known but has no CommonWords.txt, so the user's path is still chosen.
  EXPECT_EQ(state.CommonWordsFile(), own);  // nothing installed there either
  test::writeBytes(data + "CommonWords.txt", "the\r\n");
  // The installed file exists and the user's does not, so the installed one is chosen.
  EXPECT_EQ(state.CommonWordsFile(), data + "CommonWords.txt");
  test::writeBytes(own, "mine\r\n");
  // Once the user's own file exists, it wins over the installed one.
  EXPECT_EQ(state.CommonWordsFile(), own);
}

}  // namespace
}  // namespace trawlix
