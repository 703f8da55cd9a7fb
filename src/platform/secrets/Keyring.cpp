#include "platform/secrets/Keyring.h"

#include "platform/secrets/SecretMemory.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>
#include <QLibrary>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <atomic>
#include <clocale>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <utility>

namespace trawlix {

namespace {

// Set once a job ran out of time: the service is there but does not answer (a locked keyring
// waiting on a prompt, a hung daemon), and every later call would wait as long again.
std::atomic<bool> notAnswering{false};

// QtKeychain's jobs and the bus need an application object for their events. The program has
// one; the command-line tool and the tests get one here, made once and kept, with the C locale
// left as it was (QCoreApplication would set it from the environment).
void EnsureApplication() {
  if (QCoreApplication::instance() != nullptr) return;
  static int argc = 1;
  static char name[] = "trawlix";
  static char *argv[] = {name, nullptr};
  const char *current = std::setlocale(LC_ALL, nullptr);
  const std::string locale = current ? current : "C";
  static QCoreApplication *const application = new QCoreApplication(argc, argv);
  (void)application;
  std::setlocale(LC_ALL, locale.c_str());
}

// What a finished job left; shared with the job's finished handler, which may outlive the wait.
struct Outcome {
  bool finished = false;
  QKeychain::Error error = QKeychain::NoError;
  QString errorText;
  QString text;
};

// Runs job (which deletes itself when it finishes) and waits for it at most kJobMs. A job that
// runs out of time is left to finish on its own: the keyring may still call back into it.
Outcome RunJob(QKeychain::Job *job, bool wantText) {
  auto outcome = std::make_shared<Outcome>();
  QEventLoop loop;
  QTimer timer;
  timer.setSingleShot(true);
  QObject::connect(job, &QKeychain::Job::finished, &loop,
                   [&loop, outcome, wantText](QKeychain::Job *done) {
                     outcome->finished = true;
                     outcome->error = done->error();
                     outcome->errorText = done->errorString();
                     if (wantText && done->error() == QKeychain::NoError)
                       outcome->text = static_cast<QKeychain::ReadPasswordJob *>(done)->textData();
                     loop.quit();
                   });
  QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
  job->setAutoDelete(true);
  job->start();
  timer.start(Keyring::kJobMs);
  // The user's clicks wait: nothing of the window may run in the middle of reading a setting.
  if (!outcome->finished) loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (!outcome->finished) {
    notAnswering = true;
    outcome->error = QKeychain::OtherError;
    outcome->errorText = QStringLiteral("the keyring did not answer within %1 seconds")
                             .arg(Keyring::kJobMs / 1000);
  }
  return *outcome;
}

// libsecret (which QtKeychain uses for the Secret Service) keeps its connection to the service,
// with a session opened there, for the whole run. A keyring daemon that was stopped and started
// again knows nothing of that session, and every call would fail with "The session does not
// exist"; dropping the cached connection makes the next call open a new one.
void ForgetOldService(const QString &owner) {
  static std::mutex guard;
  static QString lastOwner;
  const std::lock_guard<std::mutex> lock(guard);
  if (!lastOwner.isEmpty() && owner != lastOwner) {
    using Disconnect = void (*)();
    if (const auto disconnect = reinterpret_cast<Disconnect>(
            QLibrary::resolve(QStringLiteral("secret-1"), 0, "secret_service_disconnect")))
      disconnect();
  }
  lastOwner = owner;
}

// Overwrites the characters of a text that held a secret.
void Wipe(QString &text) {
  text.fill(QLatin1Char('\0'));
  text.clear();
}

}  // namespace

bool Keyring::Available() {
  if (notAnswering) return false;
  // Without an address libdbus would try to start a bus of its own: no bus means no keyring.
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return false;
  EnsureApplication();
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return false;
  QDBusMessage ask = QDBusMessage::createMethodCall(
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
      QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
  ask << QStringLiteral("org.freedesktop.secrets");
  // An error reply (org.freedesktop.DBus.Error.NameHasNoOwner) means no service.
  const QDBusMessage reply = bus.call(ask, QDBus::Block, kProbeMs);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  const QString owner = reply.arguments().constFirst().toString();
  if (owner.isEmpty()) return false;
  ForgetOldService(owner);
  return true;
}

Keyring::Found Keyring::Read(const std::string &entry, std::string &secret, std::string &error) {
  EnsureApplication();
  auto *job = new QKeychain::ReadPasswordJob(QString::fromLatin1(kService));
  job->setKey(QString::fromStdString(entry));
  Outcome outcome = RunJob(job, true);
  if (outcome.error == QKeychain::EntryNotFound) return Found::No;
  if (outcome.error != QKeychain::NoError) {
    error = outcome.errorText.toStdString();
    return Found::Failed;
  }
  secret = outcome.text.toStdString();
  Wipe(outcome.text);
  return Found::Yes;
}

bool Keyring::Write(const std::string &entry, const std::string &secret, std::string &error) {
  EnsureApplication();
  auto *job = new QKeychain::WritePasswordJob(QString::fromLatin1(kService));
  job->setKey(QString::fromStdString(entry));
  QString text = QString::fromStdString(secret);
  job->setTextData(text);
  Wipe(text);
  const Outcome outcome = RunJob(job, false);
  if (outcome.error != QKeychain::NoError) {
    error = outcome.errorText.toStdString();
    return false;
  }
  // Only what comes back is known to be kept: a keyring may take a write and lose it (a
  // collection that is not stored, a text mangled on the way).
  std::string back;
  const Found found = Read(entry, back, error);
  const bool same = found == Found::Yes && back == secret;
  WipeString(back);
  if (found == Found::No) error = "the keyring does not return what was written";
  else if (found == Found::Yes && !same) error = "the keyring returns another text than written";
  return same;
}

bool Keyring::Remove(const std::string &entry, std::string &error) {
  EnsureApplication();
  auto *job = new QKeychain::DeletePasswordJob(QString::fromLatin1(kService));
  job->setKey(QString::fromStdString(entry));
  const Outcome outcome = RunJob(job, false);
  if (outcome.error == QKeychain::NoError || outcome.error == QKeychain::EntryNotFound)
    return true;
  error = outcome.errorText.toStdString();
  return false;
}

std::string Keyring::EntryName(const std::string &filePath, const std::string &section,
                               const std::string &name) {
  return filePath + ":" + section + "/" + name;
}

SecretKeeper::SecretKeeper(std::string folder) : box_(std::move(folder)) {}

std::string SecretKeeper::UnreachableMessage(const std::string &entry,
                                             const std::string &reason) {
  return "A password or key kept in the desktop's keyring (" + std::string(Keyring::kService) +
         ", " + entry + ") cannot be read: " + reason +
         ". Start the keyring (GNOME Keyring or KWallet) and start Trawlix again, or enter it "
         "again: it is then kept sealed in the settings until the keyring is back.";
}

std::string SecretKeeper::MissingEntryMessage(const std::string &entry) {
  return "A password or key kept in the desktop's keyring (" + std::string(Keyring::kService) +
         ", " + entry + ") is no longer there. Enter it again.";
}

std::optional<std::string> SecretKeeper::Open(const std::string &entry, const std::string &stored,
                                              std::string &problem) const {
  if (stored != kInKeyring) return box_.Unseal(stored);
  if (!Keyring::Available()) {
    problem = UnreachableMessage(entry, "no keyring service answers on the session bus");
    return std::nullopt;
  }
  std::string secret;
  std::string error;
  switch (Keyring::Read(entry, secret, error)) {
    case Keyring::Found::Yes:
      return secret;
    case Keyring::Found::No:
      problem = MissingEntryMessage(entry);
      return std::nullopt;
    case Keyring::Found::Failed:
      break;
  }
  problem = UnreachableMessage(entry, error);
  return std::nullopt;
}

std::string SecretKeeper::Keep(const std::string &entry, const std::string &secret,
                               std::string *notice) const {
  std::string error;
  if (Keyring::Available() && Keyring::Write(entry, secret, error)) return kInKeyring;
  // No keyring, or one that failed: the sealed file keeps it, as where none runs. A secret that
  // reached the keyring all the same is outdated by this one, which wins when it moves there.
  return box_.Seal(secret, notice);
}

std::optional<std::string> SecretKeeper::MoveToKeyring(const std::string &entry,
                                                       const std::string &stored) const {
  if (stored.empty() || stored == kInKeyring || !Keyring::Available()) return std::nullopt;
  std::optional<std::string> secret = box_.Unseal(stored);
  if (!secret) return std::nullopt;  // cannot be opened: it stays where it is, for the user
  std::string error;
  const bool kept = Keyring::Write(entry, *secret, error);
  WipeString(*secret);
  if (!kept) return std::nullopt;
  return std::string(kInKeyring);
}

}  // namespace trawlix
