#include "ui/ProgramState.h"

#include <QFileInfo>

namespace trawlix {

ProgramState::ProgramState(SettingsStore &settings, Dialogs &dialogs, std::string programDir)
    : accessKey(settings, dialogs), programDir_(std::move(programDir)) {}

std::string ProgramState::CommonWordsFile() const {
  const std::string own = dataFile("CommonWords.txt");
  if (InstalledDataDir.empty() || QFileInfo::exists(QString::fromStdString(own))) return own;
  const std::string installed = InstalledDataDir + "CommonWords.txt";
  return QFileInfo::exists(QString::fromStdString(installed)) ? installed : own;
}

void ProgramState::AddToMasterList(const std::string &title, const std::string &url) {
  masterListRows_.push_back({title, url, std::string()});
  emit masterListChanged();
}

}  // namespace trawlix
