#include "platform/SettingsStore.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>


namespace trawlix {
namespace {

// The real program starts and keeps running on a display: offscreen, and under a virtual X
// server when one is installed. A stored key keeps the start-up prompt away.
TEST(Startup, TheProgramStartsAndStaysUp) {
  const char *program = TRAWLIX_PROGRAM_PATH;
  QTemporaryDir home;
  SettingsStore settings(home.filePath(QStringLiteral("config/trawlix")).toStdString());
  std::string error;
  ASSERT_TRUE(settings.setSecret("Google", "TheKey", "k", error)) << error;
  // The local search service has tests of its own; here it would only index in the background.
  ASSERT_TRUE(settings.setValue("SearchService", "AutoStart", "false", error)) << error;

  struct Display {
    const char *name;
    QString launcher;
    QStringList prefix;
  };
  std::vector<Display> displays{{"offscreen", QString::fromUtf8(program), {}}};
  const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
  if (!xvfb.isEmpty())
    displays.push_back({"xcb", xvfb, {QStringLiteral("-a"), QString::fromUtf8(program)}});

  for (const Display &display : displays) {
    SCOPED_TRACE(display.name);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromUtf8(display.name));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A group of its own, so that the program goes with its launcher: xvfb-run does not pass a
    // termination on to the program it runs.
    process.setChildProcessModifier([] { ::setsid(); });
    process.start(display.launcher, display.prefix);
    ASSERT_TRUE(process.waitForStarted(10000));
    // Still running after a while: it built its windows and entered its event loop.
    EXPECT_FALSE(process.waitForFinished(3000)) << process.readAll().toStdString();
    const pid_t group = static_cast<pid_t>(process.processId());
    ::kill(-group, SIGTERM);
    if (!process.waitForFinished(5000)) ::kill(-group, SIGKILL);
    process.waitForFinished(5000);
    // Whatever is left of the group (the program under xvfb-run) ends too.
    ::kill(-group, SIGKILL);
  }
}

}  // namespace
}  // namespace trawlix
