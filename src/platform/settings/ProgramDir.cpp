#include "platform/settings/ProgramDir.h"

#include "platform/files/PrivateFiles.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <unistd.h>

namespace trawlix {

namespace {
std::string withSeparator(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder.push_back('/');
  return folder;
}
}  // namespace

std::string ProgramDirFor(const std::string &programFolder, const std::string &userDataFolder) {
  if (!programFolder.empty() && ::access(programFolder.c_str(), W_OK | X_OK) == 0)
    return withSeparator(programFolder);
  // The user's data are theirs alone; a folder that cannot be made shows when a file is written.
  std::string reason;
  MakePrivateFolder(userDataFolder, reason);
  return withSeparator(userDataFolder);
}

std::string FindProgramDir() {
  return ProgramDirFor(QCoreApplication::applicationDirPath().toStdString(), UserDataFolder());
}

std::string UserDataFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString() +
         "/trawlix";
}

}  // namespace trawlix
