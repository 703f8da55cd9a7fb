#include "ui/ProgramState.h"

#include "platform/ProgramDatabase.h"

namespace trawlix {

ProgramState::ProgramState(SettingsStore &settings, Dialogs &dialogs, std::string programDir,
                           const std::string &databasePath)
    : accessKey(settings, dialogs), programDir_(std::move(programDir)) {
  if (!databasePath.empty()) database_ = std::make_unique<ProgramDatabase>(databasePath);
  masterList_ = std::make_unique<MasterList>(database_.get());
  connect(masterList_.get(), &MasterList::rowAdded, this, &ProgramState::masterListChanged);
}

ProgramState::~ProgramState() = default;

std::string ProgramState::databaseProblem() const {
  std::string problem = database_ ? database_->problem() : std::string();
  if (!masterList_->loadProblem().empty())
    problem += (problem.empty() ? "" : "\r") + masterList_->loadProblem();
  return problem;
}

}  // namespace trawlix
