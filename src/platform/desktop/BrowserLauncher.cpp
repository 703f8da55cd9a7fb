#include "platform/desktop/BrowserLauncher.h"

#include "platform/desktop/Dialogs.h"
#include "platform/net/DocumentAddress.h"

#include <QProcess>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

namespace trawlix {

namespace {
// xdg-mime is a shell script that reads a few files; anything slower means the desktop is broken.
constexpr int kQueryTimeoutMs = 5000;
// How long an opener's failure still counts as failing to open the address. A browser that
// refuses to start does so within moments; an opener that runs the browser itself runs on, and
// what it says when the browser ends much later is not about opening this address.
constexpr int kWatchMs = 10000;
// How often an opener is looked at where the kernel has no process descriptors to wait on.
constexpr int kPollMs = 100;

// Starts program (looked up on PATH) with address as its only argument, no shell in between,
// reading nothing; -1 when it cannot be started.
pid_t spawnOpener(const std::string &program, const std::string &address) {
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attributes;
  ::posix_spawnattr_init(&attributes);
  // The browser starts with the signals as a fresh program has them, whatever this one blocks
  // or ignores.
  sigset_t none;
  sigset_t all;
  ::sigemptyset(&none);
  ::sigfillset(&all);
  ::posix_spawnattr_setsigmask(&attributes, &none);
  ::posix_spawnattr_setsigdefault(&attributes, &all);
  ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  std::string programArgument = program;
  std::string addressArgument = address;
  char *argv[] = {programArgument.data(), addressArgument.data(), nullptr};
  pid_t pid = -1;
  const int error = ::posix_spawnp(&pid, program.c_str(), &actions, &attributes, argv, environ);
  ::posix_spawnattr_destroy(&attributes);
  ::posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// Watches one opener without blocking: reports how it went within the watch time, and reaps it
// whenever it ends, so that no finished opener lingers. Never stops it: when the watch goes with
// its context, the opener runs on by itself.
class OpenerWatch : public QObject {
public:
  OpenerWatch(pid_t pid, std::function<void(bool)> outcome, QObject *context)
      : QObject(context), pid_(pid), outcome_(std::move(outcome)) {
    pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd_ >= 0) {
      // Readable once the process has ended.
      notifier_ = new QSocketNotifier(static_cast<qintptr>(pidfd_), QSocketNotifier::Read, this);
      connect(notifier_, &QSocketNotifier::activated, this, &OpenerWatch::check);
    } else {
      poll_ = new QTimer(this);
      connect(poll_, &QTimer::timeout, this, &OpenerWatch::check);
      poll_->start(kPollMs);
    }
    QTimer::singleShot(kWatchMs, this, [this] {
      if (poll_) poll_->setInterval(10 * kPollMs);  // only to reap it now
      report(true);
    });
  }
  ~OpenerWatch() override {
    if (pidfd_ >= 0) ::close(pidfd_);
  }
  OpenerWatch(const OpenerWatch &) = delete;
  OpenerWatch &operator=(const OpenerWatch &) = delete;

private:
  void check() {
    if (ended_) return;
    int status = 0;
    const pid_t found = ::waitpid(pid_, &status, WNOHANG);
    if (found == 0) return;
    ended_ = true;
    if (notifier_) notifier_->setEnabled(false);
    if (poll_) poll_->stop();
    // Reaped by someone else (found < 0): how it went is unknown, so nothing is claimed.
    report(found < 0 || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
    deleteLater();
  }

  // Tells the outcome once; a message box it shows may run the event loop, so it is taken first.
  void report(bool opened) {
    if (!outcome_) return;
    const std::function<void(bool)> outcome = std::exchange(outcome_, nullptr);
    outcome(opened);
  }

  pid_t pid_;
  int pidfd_ = -1;
  QSocketNotifier *notifier_ = nullptr;  // the process descriptor, where the kernel has them
  QTimer *poll_ = nullptr;               // a look now and then, where it has not
  bool ended_ = false;
  std::function<void(bool)> outcome_;
};

}  // namespace

bool BrowseURL(const std::string &address, const BrowserPrograms &programs, QObject *context,
               std::function<void(bool opened)> outcome) {
  QProcess query;
  query.setProcessChannelMode(QProcess::SeparateChannels);
  query.setStandardInputFile(QProcess::nullDevice());
  query.start(QString::fromStdString(programs.mimeQuery),
              {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/html")});
  if (!query.waitForStarted(kQueryTimeoutMs)) return false;
  if (!query.waitForFinished(kQueryTimeoutMs)) {
    query.kill();
    query.waitForFinished(kQueryTimeoutMs);
    return false;
  }
  if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) return false;
  if (query.readAllStandardOutput().trimmed().isEmpty()) return false;

  if (!context) {
    QProcess::startDetached(QString::fromStdString(programs.opener),
                            {QString::fromStdString(address)});
    return true;
  }
  const pid_t pid = spawnOpener(programs.opener, address);
  if (pid < 0) {
    // Told from the event loop, as a failure of a started opener would be.
    QTimer::singleShot(0, context, [outcome = std::move(outcome)] {
      if (outcome) outcome(false);
    });
    return true;
  }
  new OpenerWatch(pid, std::move(outcome), context);
  return true;
}

std::string NoBrowserMessage(const std::string &address) {
  return "No web browser is set up on this computer.\rOpen this address in a web browser "
         "yourself:\r\r" +
         address;
}

std::string BrowserFailedMessage(const std::string &address) {
  return "The web browser could not open this address.\rOpen it in a web browser yourself:\r\r" +
         address;
}

DesktopBrowser::DesktopBrowser(Dialogs &dialogs, BrowserPrograms programs, QObject *parent)
    : QObject(parent), dialogs_(dialogs), programs_(std::move(programs)) {}

bool DesktopBrowser::browse(const std::string &shown) {
  // A document of the local search service has an address only this program can open; the
  // desktop's browser gets the file it stands for.
  const std::string address =
      IsDocumentAddress(shown) ? WrappedAddress(shown).value_or(shown) : shown;
  // The outcome always comes later, from the event loop.
  const bool registered = BrowseURL(address, programs_, this, [this, address](bool opened) {
    --watched_;
    if (!opened) dialogs_.showMessage(BrowserFailedMessage(address));
  });
  if (registered) ++watched_;
  return registered;
}

}  // namespace trawlix
