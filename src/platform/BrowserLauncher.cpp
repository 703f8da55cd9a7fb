/*
 * Starts the user's browser in two steps: a query program asked for the default text/html handler
 * decides whether one exists, and only then is the opener started detached with the address.
 */
#include "platform/BrowserLauncher.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace trawlix {

namespace {
// xdg-mime is a shell script that reads a few files; anything slower means the desktop is broken.
constexpr int kQueryTimeoutMs = 5000;
}  // namespace

bool BrowseURL(const std::string &address, const BrowserPrograms &programs) {
  QProcess query;
  query.setProcessChannelMode(QProcess::SeparateChannels);
  query.setStandardInputFile(QProcess::nullDevice());
  query.start(QString::fromStdString(programs.mimeQuery),
              {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("text/html")});
  if (!query.waitForStarted(kQueryTimeoutMs)) return false;
  // Every wait is capped at kQueryTimeoutMs; a query that hangs is killed and reaped before giving
  // up.
  if (!query.waitForFinished(kQueryTimeoutMs)) {
    query.kill();
    query.waitForFinished(kQueryTimeoutMs);
    return false;
  }
  if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0) return false;
  if (query.readAllStandardOutput().trimmed().isEmpty()) return false;

  // The detached start's result is not checked, which is why true comes back even when no browser
  // appears.
  QProcess::startDetached(QString::fromStdString(programs.opener),
                          {QString::fromStdString(address)});
  return true;
}

std::string NoBrowserMessage(const std::string &address) {
  return "No web browser is set up on this computer.\rOpen this address in a web browser "
         "yourself:\r\r" +
         address;
}

}  // namespace trawlix
