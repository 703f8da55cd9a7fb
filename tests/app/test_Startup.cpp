#include "app/SearchServiceLauncher.h"
#include "platform/settings/SettingsStore.h"
#include "support/Files.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/types.h>
#include <thread>
#include <utility>
#include <unistd.h>


namespace trawlix {
namespace {

// The environment of a run of the program whose settings and data live in home.
QProcessEnvironment EnvironmentIn(const QTemporaryDir &home, const QString &platform) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
  return env;
}

// Starts the real program offscreen with its settings and data in home.
void StartOffscreen(QProcess &process, const QTemporaryDir &home) {
  process.setProcessEnvironment(EnvironmentIn(home, QStringLiteral("offscreen")));
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(QString::fromUtf8(TRAWLIX_PROGRAM_PATH), {});
}

// The process of the program itself in a process group: the launcher's own under xvfb-run, which
// passes no signal on to it. 0 while there is none.
pid_t ProgramIn(pid_t group) {
  const std::filesystem::path program = std::filesystem::canonical(TRAWLIX_PROGRAM_PATH);
  std::error_code error;
  for (const auto &entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code gone;
    if (std::filesystem::read_symlink(entry.path() / "exe", gone) != program || gone) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (::getpgid(pid) == group) return pid;
  }
  return 0;
}

// The real program starts and keeps running on a display: offscreen, and under a virtual X
// server when one is installed. A stored key keeps the start-up prompt away.
TEST(Startup, TheProgramStartsAndStaysUp) {
  const char *program = TRAWLIX_PROGRAM_PATH;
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
    QTemporaryDir home;
    SettingsStore settings(home.filePath(QStringLiteral("config/trawlix")).toStdString());
    std::string error;
    ASSERT_TRUE(settings.setSecret("Google", "TheKey", "k", error)) << error;
    // The local search service has tests of its own; here it would only index in the background.
    ASSERT_TRUE(settings.setValue("SearchService", "AutoStart", "false", error)) << error;
    const std::string profile = home.filePath(QStringLiteral("data/trawlix/browser")).toStdString();

    QProcess process;
    process.setProcessEnvironment(EnvironmentIn(home, QString::fromUtf8(display.name)));
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A group of its own, so that the program goes with its launcher: xvfb-run does not pass a
    // termination on to the program it runs.
    process.setChildProcessModifier([] { ::setsid(); });
    process.start(display.launcher, display.prefix);
    ASSERT_TRUE(process.waitForStarted(10000));
    const pid_t group = static_cast<pid_t>(process.processId());
    // The browser has its profile once the main window has its pane: the windows are built.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    pid_t pid = 0;
    while (!(test::exists(profile) && (pid = ProgramIn(group)) != 0) &&
           process.state() == QProcess::Running && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const bool up = pid != 0 && test::exists(profile) && process.state() == QProcess::Running;
    EXPECT_TRUE(up) << process.readAll().toStdString();
    if (up) {
      // A stop signal reaches the program only through its event loop (the handler writes a
      // byte to a pipe that the loop reads): a normal end with 0 shows the loop was running.
      ::kill(pid, SIGTERM);
      EXPECT_TRUE(process.waitForFinished(20000));
      EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
      EXPECT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
    }
    ::kill(-group, SIGTERM);
    if (!process.waitForFinished(5000)) ::kill(-group, SIGKILL);
    process.waitForFinished(5000);
    // Whatever is left of the group (the program under xvfb-run) ends too.
    ::kill(-group, SIGKILL);
  }
}

// What the program keeps is its user's alone after a run under the usual umask: what it makes
// (the data folder, the database and its journal, the browser profile) and what an older version
// left open (settings, notes, a folder of lists). Links out of its folders are not followed, and
// the program's own folder is left as it is.
TEST(Startup, TheUsersFilesAreTheirsAloneAfterARun) {
  const test::ScopedUmask umask(022);
  QTemporaryDir home;
  const std::string config = home.filePath(QStringLiteral("config/trawlix")).toStdString();
  const std::string data = home.filePath(QStringLiteral("data/trawlix")).toStdString();
  const std::string outside = home.filePath(QStringLiteral("outside")).toStdString();
  SettingsStore settings(config);
  std::string error;
  ASSERT_TRUE(settings.setSecret("Google", "TheKey", "k", error)) << error;
  ASSERT_TRUE(settings.setValue("SearchService", "AutoStart", "false", error)) << error;
  // As an older version left them.
  std::filesystem::create_directories(data + "/lists");
  std::filesystem::create_directories(outside);
  test::writeBytes(data + "/notes.rtf", "{\\rtf1 notes}");
  test::writeBytes(data + "/lists/mine.htm", "<p>list</p>");
  test::writeBytes(outside + "/shared.txt", "shared");
  for (const auto &[path, mode] : std::initializer_list<std::pair<std::string, mode_t>>{
           {config, 0755}, {config + "/trawlix.ini", 0644}, {data, 0755},
           {data + "/lists", 0755}, {data + "/lists/mine.htm", 0644}, {data + "/notes.rtf", 0644},
           {outside, 0755}, {outside + "/shared.txt", 0644}})
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
  ASSERT_EQ(::symlink(outside.c_str(), (data + "/outside").c_str()), 0);
  const std::string programFolder =
      std::filesystem::path(TRAWLIX_PROGRAM_PATH).parent_path().string();
  const mode_t programFolderMode = test::modeOf(programFolder);

  QProcess process;
  StartOffscreen(process, home);
  ASSERT_TRUE(process.waitForStarted(10000));
  // The database has its journal once its schema is written, and the browser its profile once
  // the main window has its pane.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!(test::exists(data + "/trawlix.db-wal") && test::exists(data + "/browser")) &&
         process.state() == QProcess::Running && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const bool running = process.state() == QProcess::Running;
  const std::string output = running ? std::string() : process.readAll().toStdString();
  EXPECT_TRUE(running) << output;

  for (const std::string &folder : {config, data, data + "/lists", data + "/browser"})
    EXPECT_EQ(test::modeOf(folder), 0700u) << folder;
  for (const std::string &file :
       {config + "/trawlix.ini", config + "/master.key", data + "/notes.rtf",
        data + "/lists/mine.htm", data + "/trawlix.db", data + "/trawlix.db-wal"})
    EXPECT_EQ(test::modeOf(file), 0600u) << file;
  if (test::exists(data + "/trawlix.db-shm")) {
    EXPECT_EQ(test::modeOf(data + "/trawlix.db-shm"), 0600u);
  }
  EXPECT_EQ(test::modeOf(outside), 0755u);
  EXPECT_EQ(test::modeOf(outside + "/shared.txt"), 0644u);
  EXPECT_EQ(test::modeOf(programFolder), programFolderMode);

  process.terminate();
  if (!process.waitForFinished(10000)) process.kill();
  process.waitForFinished(5000);
}

// A settings file of random bytes and a damaged master key: the program starts (and waits on
// the box that tells the user), with both kept aside whole and a new private key in place; the
// settings start from nothing, so no file of garbage is written over.
TEST(Startup, DamagedSettingsAndKeyAreSetAsideAtStart) {
  QTemporaryDir home;
  const std::string config = home.filePath(QStringLiteral("config/trawlix")).toStdString();
  SettingsStore settings(config);
  std::string error;
  ASSERT_TRUE(settings.setSecret("Google", "TheKey", "k", error)) << error;
  std::string garbage;
  for (int i = 0; i < 256; ++i) garbage.push_back(static_cast<char>((i * 167 + 13) & 0xff));
  test::writeBytes(config + "/trawlix.ini", garbage);
  test::writeBytes(config + "/master.key", "damaged");

  QProcess process;
  StartOffscreen(process, home);
  ASSERT_TRUE(process.waitForStarted(10000));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!(test::exists(config + "/trawlix.ini.damaged") &&
           test::exists(config + "/master.key.damaged")) &&
         process.state() == QProcess::Running && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const bool running = process.state() == QProcess::Running;
  EXPECT_TRUE(running) << (running ? std::string() : process.readAll().toStdString());

  EXPECT_EQ(test::readBytes(config + "/trawlix.ini.damaged"), garbage);
  EXPECT_EQ(test::readBytes(config + "/master.key.damaged"), "damaged");
  EXPECT_FALSE(test::exists(config + "/trawlix.ini"));
  EXPECT_EQ(test::readBytes(config + "/master.key").size(), 32u);
  EXPECT_EQ(test::modeOf(config + "/master.key"), 0600u);

  process.terminate();
  if (!process.waitForFinished(10000)) process.kill();
  process.waitForFinished(5000);
}

// A stop signal (a desktop logging out, a user's kill) ends the program as closing its window
// does: it exits normally and stops the search service it started, whose address record goes.
TEST(Startup, AStopSignalEndsTheProgramAndItsService) {
  QTemporaryDir home;
  SettingsStore settings(home.filePath(QStringLiteral("config/trawlix")).toStdString());
  std::string error;
  ASSERT_TRUE(settings.setSecret("Google", "TheKey", "k", error)) << error;
  ASSERT_TRUE(settings.setValue("SearchService", "Seed", "", error)) << error;
  const std::string record =
      home.filePath(QStringLiteral("data/trawlix/searchd/searchd.address")).toStdString();

  QProcess process;
  StartOffscreen(process, home);
  ASSERT_TRUE(process.waitForStarted(10000));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!test::exists(record) && process.state() == QProcess::Running &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(test::exists(record)) << process.readAll().toStdString();
  // Where the service answers, as the program recorded it: ADDRESS:PORT.
  const std::string where = test::readBytes(record);
  const int port = std::stoi(where.substr(where.rfind(':') + 1));
  ASSERT_TRUE(SomethingAnswers("127.0.0.1", port));

  ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
  ASSERT_TRUE(process.waitForFinished(20000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << process.readAll().toStdString();
  EXPECT_EQ(process.exitCode(), 0);
  EXPECT_FALSE(test::exists(record));
  EXPECT_FALSE(SomethingAnswers("127.0.0.1", port));
}

// A stop signal while the first start asks for the access key (no main window yet) ends the
// program too, normally, once the start-up's boxes have given way.
TEST(Startup, AStopSignalDuringTheFirstStartsKeyPromptEndsTheProgram) {
  QTemporaryDir home;
  SettingsStore settings(home.filePath(QStringLiteral("config/trawlix")).toStdString());
  std::string error;
  ASSERT_TRUE(settings.setValue("SearchService", "AutoStart", "false", error)) << error;
  const std::string database =
      home.filePath(QStringLiteral("data/trawlix/trawlix.db")).toStdString();

  QProcess process;
  StartOffscreen(process, home);
  ASSERT_TRUE(process.waitForStarted(10000));
  // The database comes before the main window, whose first step asks for the key.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!test::exists(database) && process.state() == QProcess::Running &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_FALSE(process.waitForFinished(2000)) << process.readAll().toStdString();

  ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
  ASSERT_TRUE(process.waitForFinished(20000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << process.readAll().toStdString();
  EXPECT_EQ(process.exitCode(), 0);
}

}  // namespace
}  // namespace trawlix
