// trawlix-cli suggest and sets: the window's lines on standard output, hosts from the settings.
#include "OwnService.h"

#include "peers/LoopbackHttpServer.h"
#include "platform/settings/SettingsStore.h"
#include "searchd/SearchdFixture.h"
#include "support/CliProcess.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace trawlix {
namespace {

// The exit code of a normal exit, or -1 otherwise, with both output streams kept.
struct CliOutput {
  int status = -1;
  std::string out;
  std::string err;
};

// Runs trawlix-cli with a settings folder of its own whose suggestion hosts name port.
class CliSuggestTest : public ::testing::Test {
protected:
  void hostsAt(int port) {
    SettingsStore settings(home.filePath(QStringLiteral("config/trawlix")).toStdString());
    std::string error;
    for (const char *name : {"Suggest", "Sets"})
      ASSERT_TRUE(settings.setValue("Hosts", name, "127.0.0.1:" + std::to_string(port), error))
          << error;
  }

  // Sets XDG_CONFIG_HOME and XDG_DATA_HOME to folders inside home, writes nothing to standard
  // input, and kills the command after 60 seconds.
  CliOutput run(const QStringList &args) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TRAWLIX_CLI_PATH), args);
    if (!process.waitForFinished(60000)) process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
  }

  // Shared by hostsAt and run: the settings that hostsAt writes are the ones that run's child
  // reads.
  QTemporaryDir home;
};

TEST_F(CliSuggestTest, PrintsTheLinesOfEachService) {
  test::LoopbackHttpServer server;
  hostsAt(server.port());
  // The second array holds the completions and the third their counts; the output pairs them line
  // by line as completion => count.
  server.setPage("/complete/search",
                 "sendRPCDone(frameElement, \"a\", new Array(\"ab\", \"ac\"), new Array(\"1,000 "
                 "results\", \"2 results\"), new Array(\"\"));");
  // Items are taken from between center tags, and &amp; is expected decoded to &.
  server.setPage("/sets", "<center>x</center></a></font><center>y &amp; z</center></a></font>");
  const CliOutput suggest = run({QStringLiteral("suggest"), QStringLiteral("a b")});
  EXPECT_EQ(suggest.status, 0) << suggest.err;
  EXPECT_EQ(suggest.out, "ab => 1,000 results\nac => 2 results\n");
  const CliOutput sets = run({QStringLiteral("sets"), QStringLiteral("x, y")});
  EXPECT_EQ(sets.status, 0) << sets.err;
  // The page is HTML: its character references are the item's text.
  EXPECT_EQ(sets.out, "x\ny & z\n");
  // The query's space is sent as %20. Sets sends each comma-separated item as q1, q2 and so on,
  // and the second keeps its leading space, so " y" goes out as %20y.
  EXPECT_EQ(server.requestedPaths(),
            (std::vector<std::string>{"/complete/search?hl=en&js=true&qu=a%20b",
                                      "/sets?hl=en&q1=x;q2=%20y;&btn=Large%20Set"}));
}

TEST_F(CliSuggestTest, AsksTheLocalSearchService) {
  // Indexes a fixture corpus and serves it with trawlix-searchd, so the command must read that
  // service's answers as well as the test server's.
  test::FixtureCorpus corpus;
  ASSERT_EQ(corpus.index().exitCode, 0);
  test::SearchdProcess service(corpus.db());
  hostsAt(service.port());
  EXPECT_EQ(run({QStringLiteral("suggest"), QStringLiteral("green te")}).out,
            "green tea => 1 result\n");
  const CliOutput sets = run({QStringLiteral("sets"), QStringLiteral("zebra,giraffe")});
  // rfind at position 0 only tests that the output begins with the two given items; more lines may
  // follow.
  EXPECT_EQ(sets.out.rfind("zebra\ngiraffe\n", 0), 0u) << sets.out;
}

TEST_F(CliSuggestTest, NoAnswerPrintsNothingAndWrongArgumentsAreUsageErrors) {
  {
    // The server is gone when the block ends, so the settings name a port on which nothing
    // answers.
    test::LoopbackHttpServer gone;
    hostsAt(gone.port());
  }
  for (const char *command : {"suggest", "sets"}) {
    const CliOutput quiet = run({QString::fromUtf8(command), QStringLiteral("x")});
    // No answer is not an error: status 0 and empty output.
    EXPECT_EQ(quiet.status, 0) << command;
    EXPECT_EQ(quiet.out, "") << command;
    // No operand at all and two operands are both usage errors with status 2.
    for (const QStringList &extra : {QStringList{}, QStringList{"a", "b"}}) {
      const CliOutput wrong = run(QStringList{QString::fromUtf8(command)} + extra);
      EXPECT_EQ(wrong.status, 2) << command;
      EXPECT_NE(wrong.err.find(std::string("usage: trawlix-cli ") + command), std::string::npos)
          << wrong.err;
    }
  }
}

// Without a Suggest or Sets host of the user's choosing, the user's own service answers, found
// through its record; what cannot prove it is the user's is asked nothing, and the user is told.
TEST(CliSuggestOwnService, AsksOnlyTheUsersOwnService) {
  // OwnServiceHome supplies the config home, the environment and the service record; AutoStart
  // false keeps the command from starting a service itself.
  test::OwnServiceHome home;
  home.setting("AutoStart", "false");
  const auto run = [&home](const char *command, const char *operand) {
    return test::RunCli({QString::fromUtf8(command), QString::fromUtf8(operand)}, {},
                        home.configHome(), home.env());
  };
  const auto service = home.serve();
  // The record names the address where the served instance answers, and no Hosts setting is
  // written, so only the record can lead the command there.
  home.record("127.0.0.1:" + std::to_string(service->port()));
  test::CliRun r = run("suggest", "green te");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "green tea => 1 result\n");
  r = run("sets", "zebra,giraffe");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("zebra\ngiraffe\n", 0), 0u) << r.out;

  // No record, and another account's program on the default address.
  ASSERT_EQ(::unlink(home.recordFile().c_str()), 0);
  // An impostor on the default port answers the challenge with anything but cannot prove itself.
  // If the port is already taken, the rest of the test is skipped.
  test::Impostor onDefault(test::Impostor::claimsAnything(), 47613);
  if (!onDefault.listening()) GTEST_SKIP() << "something else holds 127.0.0.1:47613";
  for (const auto &[command, setting] : {std::pair{"suggest", "Suggest"}, {"sets", "Sets"}}) {
    r = run(command, "zebra");
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_EQ(r.out, "") << command;
    // The message names the address, says it was sent nothing, explains the AutoStart setting and
    // names the Hosts setting for this command.
    EXPECT_EQ(r.err, std::string("trawlix-cli: Something else answers at 127.0.0.1:47613 and "
                                 "cannot prove that it is your own search service; it was sent "
                                 "nothing. No search service of yours answers, and the setting "
                                 "SearchService/AutoStart keeps one from being started.\n"
                                 "To ask another service, set ") +
                         setting + " in section Hosts of the settings.\n");
  }
  // The operand must never have reached the impostor.
  EXPECT_EQ(onDefault.received().find("zebra"), std::string::npos) << onDefault.received();
}

}  // namespace
}  // namespace trawlix
