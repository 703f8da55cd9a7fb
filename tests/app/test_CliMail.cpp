/*
 * Runs trawlix-cli mail against a loopback SMTP peer, with XDG_CONFIG_HOME pointed at a temporary
 * folder so that the mail settings come only from what the fixture writes. configure must run
 * before run for the command to find the peer. The peer keeps what it received, so the tests can
 * check the sender, the recipients and the parsed subject, body and attachment.
 */
#include "peers/LoopbackSmtpServer.h"
#include "platform/mail/MailSettings.h"
#include "support/Files.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace trawlix {
namespace {

using namespace test;

// The exit code of a normal exit, or -1 otherwise. Only standard error is kept, because it carries
// both the status line and the error messages.
struct MailRun {
  int status = -1;
  std::string err;
};

// trawlix-cli mail with a settings folder of its own.
class CliMailTest : public ::testing::Test {
protected:
  QTemporaryDir home;
  // Where configure saves the settings: the trawlix folder inside the folder that run exports as
  // XDG_CONFIG_HOME.
  std::string configFolder = home.filePath(QStringLiteral("config/trawlix")).toStdString();

  MailRun run(const QStringList &args, const std::string &body) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(TRAWLIX_CLI_PATH), QStringList{QStringLiteral("mail")} + args);
    // The body is written and the write channel closed before waiting, so the command sees the end
    // of its input and can finish reading the body.
    process.write(body.data(), static_cast<qint64>(body.size()));
    process.closeWriteChannel();
    // A command still running after 60 seconds is killed, so a hang cannot stall the test run.
    if (!process.waitForFinished(60000)) process.kill();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardError().toStdString()};
  }
  // Saves settings naming the loopback peer's port and a sender address. Until this has run, the
  // command fails with the missing ini file message.
  void configure(int port) {
    MailSettings settings;
    settings.MySMPTServer = "127.0.0.1";
    settings.Port = port;
    settings.MyMailAddress = "me@example.test";
    MailIni(configFolder).SaveMailInfo(settings);
  }
};

TEST_F(CliMailTest, SendsStandardInputWithTheAttachmentThroughTheIniServer) {
  LoopbackSmtpServer peer;
  configure(peer.port());
  const std::string attachment = home.filePath(QStringLiteral("page.mht")).toStdString();
  writeBytes(attachment, "archive bytes");
  // --cc takes a comma-separated list; with --to this gives three recipients, in that order.
  const MailRun result = run({"--to", "a@example.test", "--cc", "b@example.test, c@example.test",
                              "--subject", "Über", "--attach", QString::fromStdString(attachment)},
                             "Hello there\n");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.err.find("Status: 250"), std::string::npos) << result.err;
  const std::vector<ReceivedMail> got = peer.received();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].sender, "me@example.test");
  EXPECT_EQ(got[0].recipients,
            (std::vector<std::string>{"a@example.test", "b@example.test", "c@example.test"}));
  const ParsedMail mail = ParseMail(got[0].data);
  EXPECT_EQ(mail.subject, "Über");
  // The body's line ending arrives as CRLF.
  EXPECT_EQ(mail.body, "Hello there\r\n");
  ASSERT_EQ(mail.attachments.size(), 1u);
  EXPECT_EQ(mail.attachments[0].bytes, "archive bytes");
}

TEST_F(CliMailTest, FailuresSayWhyAndExitWithOne) {
  LoopbackSmtpServer peer;
  struct Case {
    const char *name;
    QStringList args;
    bool configured;
    int status;
    const char *message;
  };
  // Only the missing --to case is a usage error (status 2); the others are failures (status 1).
  // The first case runs before any configure, so no settings file exists yet; the later configured
  // cases rewrite the same file.
  const Case cases[] = {
      {"no mail.ini", {"--to", "a@example.test"}, false, 1, "Can't find ini file: "},
      {"no --to", {"--subject", "x"}, true, 2, "mail needs --to"},
      {"missing attachment", {"--to", "a@example.test", "--attach", "/no/such/file"}, true, 1,
       "No such file to attach"},
      {"rejected recipient", {"--to", "reject@example.test"}, true, 1, "ERROR: "},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.configured) configure(peer.port());
    const MailRun result = run(c.args, "body");
    EXPECT_EQ(result.status, c.status);
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
  }
  // None of the failing cases may have delivered anything to the peer, including the one with the
  // refused recipient.
  EXPECT_TRUE(peer.received().empty());
}

}  // namespace
}  // namespace trawlix
