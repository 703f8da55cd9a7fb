/*
 * Builds one run's shared state in a fixed order: the database when a path is given, then the
 * master list and URL history over it, then the visit recorder over the history and the
 * visited-page sender. Two settings are read with their own defaults. CommonWords is reloaded from
 * the resolved file and announced by signal. Database problems are joined into one message.
 */
#include "ui/ProgramState.h"

#include "platform/files/CommonWordsFile.h"
#include "platform/store/ProgramDatabase.h"
#include "platform/settings/SettingsStore.h"
#include "platform/store/UrlHistory.h"
#include "platform/net/VisitedPageSender.h"
#include "ui/history/VisitRecorder.h"

#include <QDateTime>

#include <QFileInfo>

namespace trawlix {

ProgramState::ProgramState(SettingsStore &settings, Dialogs &dialogs, std::string programDir,
                           const std::string &databasePath)
    : accessKey(settings, dialogs, hosts), programDir_(std::move(programDir)) {
  // An empty path leaves database_ null, so the master list and URL history below are handed
  // nullptr.
  if (!databasePath.empty()) database_ = std::make_unique<ProgramDatabase>(databasePath);
  masterList_ = std::make_unique<MasterList>(database_.get());
  connect(masterList_.get(), &MasterList::rowAdded, this, &ProgramState::masterListChanged);
  urlHistory_ = std::make_unique<UrlHistory>(database_.get(), HistoryRetentionDays(settings));
  urlHistory_->purgeExpired(QDateTime::currentSecsSinceEpoch());
  // Needs urlHistory_ built first; being declared after it, the recorder is also destroyed before
  // the history it refers to.
  visitRecorder_ = std::make_unique<VisitRecorder>(*urlHistory_);
  visitedPages_ = std::make_unique<VisitedPageSender>();
  visitedPages_->setEnabled(IndexVisitedPages(settings));
}

std::string ProgramState::CommonWordsFile() const {
  const std::string own = dataFile("CommonWords.txt");
  // With no installed folder the own path is returned even if the file is missing; the installed
  // copy is used only when the own file is absent and the installed one exists.
  if (InstalledDataDir.empty() || QFileInfo::exists(QString::fromStdString(own))) return own;
  const std::string installed = InstalledDataDir + "CommonWords.txt";
  return QFileInfo::exists(QString::fromStdString(installed)) ? installed : own;
}

ProgramState::~ProgramState() = default;

int HistoryRetentionDays(const SettingsStore &settings) {
  // How long a visit is kept; a missing or unusable value keeps the default.
  static const SettingValue<int> kRetentionDays{"History", "RetentionDays",
                                                UrlHistory::kDefaultRetentionDays,
                                                [](const int &days) { return days > 0; }};
  return settings.read(kRetentionDays);
}

bool IndexVisitedPages(const SettingsStore &settings) {
  // On unless it says otherwise.
  static const SettingValue<bool> kIndexVisitedPages{"History", "IndexVisitedPages", true};
  return settings.read(kIndexVisitedPages);
}

std::string ProgramState::databaseProblem() const {
  std::string problem = database_ ? database_->problem() : std::string();
  if (!masterList_->loadProblem().empty())
    problem += (problem.empty() ? "" : "\r") + masterList_->loadProblem();
  return problem;
}

void ProgramState::LoadCommonWords(bool normalized) {
  std::optional<std::vector<std::string>> lines = ReadCommonWordsFile(CommonWordsFile());
  // A missing or unreadable file leaves CommonWords unchanged and sends no signal.
  if (!lines) return;
  if (normalized) lines = NormalizeCommonWords(std::move(*lines));
  CommonWords.clear();
  for (const std::string &line : *lines) CommonWords.append(QString::fromStdString(line));
  emit commonWordsChanged();
}

}  // namespace trawlix

#include "moc_ProgramState.cpp"
