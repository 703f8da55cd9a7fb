#include "ui/ProgramState.h"

#include "platform/ProgramDatabase.h"

#include <QFileInfo>

namespace trawlix {

ProgramState::ProgramState(SettingsStore &settings, Dialogs &dialogs, std::string programDir,
                           const std::string &databasePath)
    : accessKey(settings, dialogs), programDir_(std::move(programDir)) {
  if (!databasePath.empty()) database_ = std::make_unique<ProgramDatabase>(databasePath);
  masterList_ = std::make_unique<MasterList>(database_.get());
  connect(masterList_.get(), &MasterList::rowAdded, this, &ProgramState::masterListChanged);
}

std::string ProgramState::CommonWordsFile() const {
  const std::string own = dataFile("CommonWords.txt");
  if (InstalledDataDir.empty() || QFileInfo::exists(QString::fromStdString(own))) return own;
  const std::string installed = InstalledDataDir + "CommonWords.txt";
  return QFileInfo::exists(QString::fromStdString(installed)) ? installed : own;
}

ProgramState::~ProgramState() = default;

std::string ProgramState::databaseProblem() const {
  std::string problem = database_ ? database_->problem() : std::string();
  if (!masterList_->loadProblem().empty())
    problem += (problem.empty() ? "" : "\r") + masterList_->loadProblem();
  return problem;
}

}  // namespace trawlix
