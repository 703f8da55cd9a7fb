#include "ui/ProgramState.h"

#include "text/CommonWords.h"

namespace trawlix {

ProgramState::ProgramState(SettingsStore &settings, Dialogs &dialogs, std::string programDir)
    : accessKey(settings, dialogs), programDir_(std::move(programDir)) {}

void ProgramState::AddToMasterList(const std::string &title, const std::string &url) {
  masterListRows_.push_back({title, url, std::string()});
  emit masterListChanged();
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
