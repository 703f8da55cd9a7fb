// Hostile files for the indexer: markup nested far deeper than any page, indexed by the real
// program under a memory limit that the old parser's quadratic growth would break. And hostile
// files in the settings folder: a master key that leads to another user's file or that others
// can read, and settings that are random bytes, met by the real command line program.

#include "hostile/Probe.h"
#include "peers/LoopbackSoapServer.h"
#include "platform/settings/SettingsStore.h"
#include "searchd/SearchdFixture.h"
#include "support/CliProcess.h"

#include <QTemporaryDir>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace trawlix {
namespace {

using test::FixtureCorpus;

struct LimitedRun {
  int exitCode = -1;
  double peakMb = 0;
  std::string err;
};

// trawlix-searchd with its address space limited, waited for with its resource usage.
LimitedRun RunWithMemoryLimit(const std::vector<std::string> &args, rlim_t bytes,
                              const std::string &errFile) {
  std::vector<std::string> all{TRAWLIX_SEARCHD_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  LimitedRun run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const rlimit limit{bytes, bytes};
    if (!test::kSanitized) ::setrlimit(RLIMIT_AS, &limit);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(err, STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.err = test::readBytes(errFile);
  return run;
}

TEST(HostileFiles, DeeplyNestedHtmlIsIndexedInBoundedMemory) {
  for (const char *tag : {"div", "b", "table"}) {
    SCOPED_TRACE(tag);
    const long depth = test::ProbeSize(30000, 1000000);
    test::ServiceProbeReport report(std::string("nested <") + tag + "> page", depth);
    FixtureCorpus corpus;
    std::string html = "<html><body>";
    for (long i = 0; i < depth; ++i) html += std::string("<") + tag + ">";
    html += "abyssalword";
    corpus.write("deep/deep.html", html);
    const LimitedRun run = RunWithMemoryLimit(
        {"index", "--db", corpus.db(), corpus.path("deep")}, rlim_t(1) << 30,
        corpus.folder() + "/../err");
    report.peak(run.peakMb);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    test::SearchdProcess service(corpus.db());
    EXPECT_NE(test::HttpGet(service.port(), "/complete/search?qu=abyssal").body.find("abyssalword"),
              std::string::npos);
  }
}

// A settings folder that sealed the user's key, and a victim's folder whose key sealed theirs.
class HostileSettingsFiles : public ::testing::Test {
protected:
  QTemporaryDir home;
  std::string config = home.filePath(QStringLiteral("config/trawlix")).toStdString();
  std::string victim = home.filePath(QStringLiteral("victim")).toStdString();
  std::string keyFile = config + "/master.key";
  std::string victimKey = victim + "/master.key";
  std::string error;

  void SetUp() override {
    ASSERT_TRUE(SettingsStore(config).setSecret("Google", "TheKey", "users-key", error)) << error;
    ASSERT_TRUE(SettingsStore(victim).setSecret("Google", "TheKey", "victims-key", error));
  }

  // The last line trawlix-cli writes before its search, and the key that search sent.
  std::pair<std::string, std::string> search() {
    test::LoopbackSoapServer server;
    const test::CliRun run = test::RunCli(
        {QStringLiteral("search"), QStringLiteral("--endpoint"),
         QString::fromStdString(server.endpoint()), QStringLiteral("phrase")},
        {}, home.filePath(QStringLiteral("config")));
    const std::vector<test::RecordedRequest> requests = server.requests();
    return {run.err.substr(0, run.err.find('\n')),
            requests.empty() ? "<no request>" : requests[0].key};
  }
};

std::string refusedLine(const std::string &path, const std::string &reason) {
  return "trawlix-cli: The master key file " + path + " is not used: " + reason +
         ". Until it is a file of yours that only you can read, secrets kept with the settings "
         "(such as passwords and keys) can be neither read nor stored. Removing it lets a new one "
         "be made; the secrets must then be entered again.";
}

// What lstat sees, and the bytes behind it.
std::string described(const std::string &path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return "missing";
  return std::to_string(info.st_mode) + " " + std::to_string(info.st_uid) + " " +
         test::readBytes(path);
}

// A master key that is not the user's own private file opens no secret (the search goes out with
// no key), is never written through or replaced, and the user is told why at once.
TEST_F(HostileSettingsFiles, AMasterKeyNotPrivatelyTheUsersIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
  struct Case {
    const char *what;
    std::function<void()> plant;
    std::string told;
  };
  const Case cases[] = {
      {"link to another user's key that sealed the stored value",
       [&] {
         // The victim's sealed key in the user's settings: unsealing through the link would work.
         SettingsStore(config).setValue("Google", "TheKey",
                                        *SettingsStore(victim).value("Google", "TheKey"), error);
         ASSERT_EQ(::chown(victimKey.c_str(), 4242, 4242), 0);
         ASSERT_EQ(::unlink(keyFile.c_str()), 0);
         ASSERT_EQ(::symlink(victimKey.c_str(), keyFile.c_str()), 0);
       },
       refusedLine(keyFile, "it is a symbolic link")},
      {"another user's file in its place",
       [&] { ASSERT_EQ(::chown(keyFile.c_str(), 4242, 4242), 0); },
       refusedLine(keyFile, "it belongs to another user")},
      {"readable by everyone",
       [&] { ASSERT_EQ(::chmod(keyFile.c_str(), 0644), 0); },
       refusedLine(keyFile, "other users may read or change it (mode 0644)")},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(config);
    std::filesystem::remove_all(victim);
    SetUp();
    c.plant();
    if (HasFatalFailure()) return;
    const std::string keyBefore = described(keyFile);
    const std::string victimBefore = described(victimKey);

    const auto [told, sentKey] = search();
    EXPECT_EQ(told, c.told);
    EXPECT_EQ(sentKey, "unassigned");
    std::string notice;
    EXPECT_FALSE(SettingsStore(config).setSecret("Google", "TheKey", "new", error, &notice));
    EXPECT_EQ("trawlix-cli: " + error, c.told);
    EXPECT_EQ(described(keyFile), keyBefore);
    EXPECT_EQ(described(victimKey), victimBefore);
    EXPECT_EQ(described(keyFile + ".damaged"), "missing");
  }
}

// Settings of random bytes (these QSettings alone reads as settings, with one key of garbage)
// are set aside whole, the user is told, and the run goes on from the defaults with no key.
TEST_F(HostileSettingsFiles, RandomByteSettingsAreSetAsideAndTold) {
  std::mt19937 generator(1);
  std::string bytes;
  for (int i = 0; i < 64; ++i) bytes.push_back(static_cast<char>(generator() & 0xff));
  const std::string ini = config + "/trawlix.ini";
  test::writeBytes(ini, bytes);
  const auto [told, sentKey] = search();
  EXPECT_EQ(told, "trawlix-cli: The settings file " + ini + " is damaged. It was set aside as " +
                      ini + ".damaged, and the settings are back to their defaults.");
  EXPECT_EQ(sentKey, "unassigned");
  EXPECT_EQ(test::readBytes(ini + ".damaged"), bytes);
  // Set aside once: the next run starts from the defaults without a word.
  EXPECT_EQ(search().first.find("trawlix-cli: The settings file"), std::string::npos);
}

}  // namespace
}  // namespace trawlix
