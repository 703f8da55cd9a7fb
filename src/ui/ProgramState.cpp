#include "ui/ProgramState.h"

namespace trawlix {

ProgramState::ProgramState(SettingsStore &settings, Dialogs &dialogs, std::string programDir)
    : accessKey(settings, dialogs), programDir_(std::move(programDir)) {}

void ProgramState::AddToMasterList(const std::string &title, const std::string &url) {
  masterListRows_.push_back({title, url, std::string()});
  emit masterListChanged();
}

}  // namespace trawlix
