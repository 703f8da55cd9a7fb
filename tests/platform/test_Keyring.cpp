#include "platform/secrets/Keyring.h"
#include "platform/mail/MailSettings.h"
#include "platform/settings/SettingsStore.h"
#include "peers/LoopbackSoapServer.h"
#include "search/AccessKey.h"
#include "support/CliProcess.h"
#include "support/FakeDialogs.h"
#include "support/Files.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace trawlix {
namespace {

using namespace test;

// The message the user reads about a secret kept in a keyring that is gone.
std::string unreachableText(const std::string &entry) {
  return "A password or key kept in the desktop's keyring (Trawlix, " + entry +
         ") cannot be read: no keyring service answers on the session bus. Start the keyring "
         "(GNOME Keyring or KWallet) and start Trawlix again, or enter it again: it is then kept "
         "sealed in the settings until the keyring is back.";
}

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
public:
  ScopedEnv(const char *name, const char *value) : name_(name) {
    if (const char *old = std::getenv(name)) old_ = old;
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

private:
  const char *name_;
  std::optional<std::string> old_;
};

// A settings folder of its own with the program's entry and the mail settings in it.
class SecretsFolder : public ::testing::Test {
protected:
  QTemporaryDir temp;
  std::string folder = temp.path().toStdString() + "/trawlix";
  SettingsStore store{folder};
  MailIni mail{folder};
  std::string error;

  std::string keyEntry() const { return Keyring::EntryName(store.filePath(), "Google", "TheKey"); }
  // What a run without a keyring left: the key and the mail password sealed in the files.
  void storeSealed(const std::string &key, const std::string &password) {
    ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    ASSERT_TRUE(store.setSecret("Google", "TheKey", key, error)) << error;
    MailSettings settings;
    settings.Password = password;
    mail.SaveMailInfo(settings);
    ASSERT_TRUE(SecretBox::IsSealed(store.value("Google", "TheKey").value_or("")));
  }
};

// Without a session bus the sealed file keeps the secrets, and finding that out is immediate.
TEST_F(SecretsFolder, NoSessionBusKeepsSecretsSealedInTheFile) {
  ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(Keyring::Available());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));

  ASSERT_TRUE(store.setSecret("Google", "TheKey", "key-no-bus", error)) << error;
  EXPECT_TRUE(SecretBox::IsSealed(store.value("Google", "TheKey").value_or("")));
  std::string problem;
  EXPECT_EQ(store.secret("Google", "TheKey", &problem), "key-no-bus");
  EXPECT_EQ(problem, "");
  EXPECT_EQ(readBytes(store.filePath()).find("key-no-bus"), std::string::npos);

  // A secret the file says is in a keyring reads as unreadable, and the user is told why.
  ASSERT_TRUE(store.setValue("Google", "TheKey", SecretKeeper::kInKeyring, error)) << error;
  EXPECT_EQ(store.secret("Google", "TheKey", &problem), SettingsStore::kUnreadableSecret);
  EXPECT_EQ(problem, unreachableText(keyEntry()));
}

// Against the real Secret Service of the private session that keyring_session.sh starts.
class KeyringSession : public SecretsFolder {
protected:
  void SetUp() override {
    if (std::getenv("TRAWLIX_KEYRING_SESSION") == nullptr)
      GTEST_SKIP() << "runs in a private keyring session: tests/platform/keyring_session.sh";
    ASSERT_TRUE(Keyring::Available()) << "no Secret Service on the private bus";
  }

  static std::string inKeyring(const std::string &entry) {
    std::string secret, failure;
    return Keyring::Read(entry, secret, failure) == Keyring::Found::Yes ? secret
                                                                        : "(none: " + failure + ")";
  }

  // Stops the keyring daemon and waits until its name is gone from the bus.
  static void stopKeyring() {
    QProcess ask;
    ask.start("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus",
                            "/org/freedesktop/DBus",
                            "org.freedesktop.DBus.GetConnectionUnixProcessID",
                            "string:org.freedesktop.secrets"});
    ASSERT_TRUE(ask.waitForFinished(30000));
    // The reply's last line: "   uint32 PID".
    const QString reply = QString::fromUtf8(ask.readAllStandardOutput()).trimmed();
    const auto pid = static_cast<pid_t>(reply.section(QLatin1Char(' '), -1).toInt());
    ASSERT_GT(pid, 0) << reply.toStdString();
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    waitFor(false);
  }

  // Starts the daemon again with the session's unlock password, as a desktop login would.
  static void startKeyring() {
    QProcess daemon;
    daemon.start("gnome-keyring-daemon", {"--unlock", "--components=secrets"});
    ASSERT_TRUE(daemon.waitForStarted());
    daemon.write(std::getenv("TRAWLIX_KEYRING_UNLOCK"));
    daemon.closeWriteChannel();
    ASSERT_TRUE(daemon.waitForFinished(30000));
    waitFor(true);
  }

  static void waitFor(bool available) {
    QDeadlineTimer deadline(30000);
    while (Keyring::Available() != available && !deadline.hasExpired()) QThread::msleep(20);
    ASSERT_EQ(Keyring::Available(), available);
  }
};

TEST_F(KeyringSession, StoredSecretsLandInTheKeyringAndNotInTheFiles) {
  ASSERT_TRUE(store.setSecret("Google", "TheKey", "key-in-ring", error)) << error;
  MailSettings settings;
  settings.MySMPTServer = "smtp.example.test";
  settings.Password = "mail-in-ring";
  mail.SaveMailInfo(settings);

  EXPECT_EQ(store.value("Google", "TheKey"), SecretKeeper::kInKeyring);
  EXPECT_EQ(inKeyring(keyEntry()), "key-in-ring");
  EXPECT_EQ(inKeyring(mail.passwordEntry()), "mail-in-ring");
  for (const std::string &file : {store.filePath(), mail.path()}) {
    const std::string text = readBytes(file);
    EXPECT_EQ(text.find("-in-ring"), std::string::npos) << file;
    EXPECT_EQ(text.find(SecretBox::kPrefix), std::string::npos) << file;
  }
  EXPECT_NE(readBytes(mail.path()).find("Password=keyring:v1"), std::string::npos);
  EXPECT_FALSE(exists(folder + "/" + SecretBox::kKeyFileName));  // nothing was sealed

  // The callers read them as before, in another run.
  EXPECT_EQ(SettingsStore(folder).secret("Google", "TheKey"), "key-in-ring");
  EXPECT_EQ(MailIni(folder).GetMailInfo().Password, "mail-in-ring");
  // Two settings folders never share an entry.
  QTemporaryDir other;
  SettingsStore elsewhere(other.path().toStdString());
  ASSERT_TRUE(elsewhere.setSecret("Google", "TheKey", "other-key", error)) << error;
  EXPECT_EQ(store.secret("Google", "TheKey"), "key-in-ring");

  // An emptied mail password leaves the keyring too.
  settings.Password.clear();
  mail.SaveMailInfo(settings);
  EXPECT_EQ(mail.GetMailInfo().Password, "");
  std::string secret;
  EXPECT_EQ(Keyring::Read(mail.passwordEntry(), secret, error), Keyring::Found::No);
}

TEST_F(KeyringSession, SealedSecretsMoveToTheKeyringAtStartAndLeaveTheFiles) {
  storeSealed("key-was-sealed", "mail-was-sealed");
  // A sealed value that no longer opens (its key is lost) cannot move: it stays, nothing lost.
  const std::string foreign =
      std::string(SecretBox::kPrefix) + "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
  ASSERT_TRUE(store.setValue("Other", "Token", foreign, error)) << error;

  SettingsStore nextRun(folder);
  EXPECT_TRUE(nextRun.CheckAtStart().empty());

  EXPECT_EQ(nextRun.value("Google", "TheKey"), SecretKeeper::kInKeyring);
  EXPECT_EQ(nextRun.value("Other", "Token"), foreign);
  EXPECT_EQ(inKeyring(keyEntry()), "key-was-sealed");
  EXPECT_EQ(inKeyring(mail.passwordEntry()), "mail-was-sealed");
  const std::string mailText = readBytes(mail.path());
  EXPECT_EQ(mailText.find(SecretBox::kPrefix), std::string::npos);
  EXPECT_NE(mailText.find("Password=keyring:v1"), std::string::npos);
  EXPECT_EQ(modeOf(mail.path()), 0600u);
  EXPECT_EQ(nextRun.secret("Google", "TheKey"), "key-was-sealed");
  EXPECT_EQ(mail.GetMailInfo().Password, "mail-was-sealed");
}

TEST_F(KeyringSession, PlainSecretOfAnEarlyVersionMovesWhenRead) {
  ASSERT_TRUE(store.setValue("Google", "TheKey", "plain-old-key", error)) << error;
  EXPECT_EQ(store.secret("Google", "TheKey"), "plain-old-key");
  EXPECT_EQ(store.value("Google", "TheKey"), SecretKeeper::kInKeyring);
  EXPECT_EQ(readBytes(store.filePath()).find("plain-old-key"), std::string::npos);
  EXPECT_EQ(inKeyring(keyEntry()), "plain-old-key");
}

// The command-line tool reads the key the same way: from the keyring, or told why it cannot.
TEST_F(KeyringSession, CommandLineToolReadsTheKeyFromTheKeyring) {
  if (!exists(TRAWLIX_CLI_PATH)) GTEST_SKIP() << "trawlix-cli is not built";
  QTemporaryDir home;
  SettingsStore settings(home.filePath(QStringLiteral("config/trawlix")).toStdString());
  ASSERT_TRUE(settings.setSecret("Google", "TheKey", "key-for-cli", error)) << error;
  ASSERT_EQ(settings.value("Google", "TheKey"), SecretKeeper::kInKeyring);

  test::LoopbackSoapServer server;
  const QStringList search{QStringLiteral("search"), QStringLiteral("--endpoint"),
                           QString::fromStdString(server.endpoint()), QStringLiteral("qt")};
  const test::CliRun r = test::RunCli(search, {}, home.filePath(QStringLiteral("config")));
  EXPECT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].key, "key-for-cli");

  const test::CliRun noBus = test::RunCli(search, {}, home.filePath(QStringLiteral("config")),
                                          {{QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), {}}});
  const std::string entry = Keyring::EntryName(settings.filePath(), "Google", "TheKey");
  EXPECT_NE(noBus.err.find(unreachableText(entry)), std::string::npos) << noBus.err;
}

// The keyring goes away while the program runs: what the file holds still reads, a secret kept
// in the keyring reads as unreadable with the reason shown, new secrets go to the sealed file,
// and once the keyring is back they move there, the newer one winning.
TEST_F(KeyringSession, KeyringGoingAwayMidRunFallsBackToTheSealedFile) {
  storeSealed("sealed-before", "mail-sealed-before");
  ASSERT_TRUE(store.setSecret("Google", "TheKey", "key-in-ring", error)) << error;
  ASSERT_EQ(store.value("Google", "TheKey"), SecretKeeper::kInKeyring);
  // Left sealed, as a keyring that failed a write would have left it.
  {
    ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", nullptr);
    ASSERT_TRUE(store.setSecret("Other", "Sealed", "kept-sealed", error)) << error;
  }

  stopKeyring();
  if (HasFatalFailure()) return;

  std::string problem;
  EXPECT_EQ(store.secret("Google", "TheKey", &problem), SettingsStore::kUnreadableSecret);
  EXPECT_EQ(problem, unreachableText(keyEntry()));
  EXPECT_EQ(store.secret("Other", "Sealed"), "kept-sealed");
  EXPECT_EQ(mail.GetMailInfo().Password, "mail-sealed-before");

  // The program's start tells the user, and the key reads "unassigned".
  FakeDialogs dialogs;
  const ServiceHosts hosts;
  AccessKey key(store, dialogs, hosts);
  key.StartupStep();
  EXPECT_EQ(key.GoogleKey(), AccessKey::kUnassigned);
  ASSERT_EQ(dialogs.errors.size(), 1u);
  EXPECT_EQ(dialogs.errors[0], unreachableText(keyEntry()));

  ASSERT_TRUE(store.setSecret("Google", "TheKey", "entered-while-gone", error)) << error;
  EXPECT_TRUE(SecretBox::IsSealed(store.value("Google", "TheKey").value_or("")));
  EXPECT_EQ(store.secret("Google", "TheKey"), "entered-while-gone");

  startKeyring();
  if (HasFatalFailure()) return;
  EXPECT_EQ(store.secret("Google", "TheKey"), "entered-while-gone");
  EXPECT_EQ(store.value("Google", "TheKey"), SecretKeeper::kInKeyring);
  EXPECT_EQ(inKeyring(keyEntry()), "entered-while-gone");
}

}  // namespace
}  // namespace trawlix
