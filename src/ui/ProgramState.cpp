#include "ui/ProgramState.h"

#include "platform/ProgramDatabase.h"
#include "text/CommonWords.h"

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

void ProgramState::LoadCommonWords(bool normalized) {
  std::optional<std::vector<std::string>> lines = ReadCommonWordsFile(dataFile(kCommonWordsFile));
  if (!lines) return;
  if (normalized) lines = NormalizeCommonWords(std::move(*lines));
  CommonWords.clear();
  for (const std::string &line : *lines) CommonWords.append(QString::fromStdString(line));
  emit commonWordsChanged();
}

}  // namespace trawlix
