/*
 * Chooses the program's data folder: the program's own folder when it is writable and searchable,
 * else the user data folder, made when missing.
 */
#include "platform/ProgramDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

#include <unistd.h>

namespace trawlix {

namespace {
// Appends '/' only when absent: "/opt/x" becomes "/opt/x/", while "/opt/x/" stays as it is.
std::string withSeparator(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}
}  // namespace

std::string ProgramDirFor(const std::string &programFolder, const std::string &userDataFolder) {
  if (!programFolder.empty() && ::access(programFolder.c_str(), W_OK | X_OK) == 0)
    return withSeparator(programFolder);
  QDir().mkpath(QString::fromStdString(userDataFolder));
  return withSeparator(userDataFolder);
}

std::string FindProgramDir() {
  const QString data =
      QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/trawlix");
  return ProgramDirFor(QCoreApplication::applicationDirPath().toStdString(), data.toStdString());
}

}  // namespace trawlix
