#pragma once

#include "platform/desktop/Dialogs.h"
#include "platform/mail/MailSettings.h"
#include "platform/net/ServiceHosts.h"
#include "search/AccessKey.h"
#include "search/MasterList.h"
#include "search/QueryHistory.h"
#include "search/ResultsStore.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace trawlix {

class ProgramDatabase;
class SettingsStore;
class UrlHistory;
class VisitRecorder;
class VisitedPageSender;

// The program's state for one run, kept beside the main window: what the searches found, what
// the user collected, and the on/off states the commands flip (never saved). Start-up owns it;
// every window receives it through its constructor context, never through another window.
// Changes that more than one window shows are announced by signals.
class ProgramState : public QObject {
  Q_OBJECT
public:
  // databasePath: the program's database file; empty keeps what the user collects in memory.
  ProgramState(SettingsStore &settings, Dialogs &dialogs, std::string programDir,
               const std::string &databasePath = {});
  ~ProgramState() override;

  // The program's folder, with a trailing separator.
  const std::string &ProgramDir() const { return programDir_; }
  // A data file next to the program: ProgramDir followed by a bare name.
  std::string dataFile(const char *name) const { return programDir_ + name; }
  // The folder of the read-only data installed with the program (with a trailing separator), or
  // empty when the program runs from where it was built.
  std::string InstalledDataDir;
  // The common-words file: the user's own next to the program, else the list installed with the
  // program, else the user's (missing) one.
  std::string CommonWordsFile() const;

  // Where the outside services are for this run: start-up fills them from the settings and moves
  // them to where the program's own service answers, again whenever that service is started
  // anew. Everything that asks a service reads them here, on the user-interface thread, when it
  // asks.
  ServiceHosts hosts;
  ResultsStore store;     // the numbered results of the last search, with their positions
  QueryHistory history;   // the phrases searched, as the search box lists them
  AccessKey accessKey;    // GoogleKey, sent with every search request
  // The common words the document window leaves out; reread at every activation of the main
  // window from "CommonWords.txt".
  QStringList CommonWords;
  // Replaces CommonWords with the lines of "CommonWords.txt", as they stand or (normalized)
  // upper-cased, trimmed and sorted. A missing or unreadable file leaves the list as it is, and
  // is not reported.
  void LoadCommonWords(bool normalized);

  // The program's database, kept between runs; nullptr when there is none.
  ProgramDatabase *database() { return database_.get(); }
  // What went wrong opening the database or reading the list from it, for the user; empty
  // when nothing did.
  std::string databaseProblem() const;

  // The pages collected so far, in order, kept in the database. Every place that adds a page
  // calls AddToMasterList.
  MasterList &masterList() { return *masterList_; }
  const std::vector<MasterListRow> &MasterListRows() const { return masterList_->rows(); }
  void AddToMasterList(const std::string &title, const std::string &url) {
    masterList_->AddToMasterList(title, url);
  }

  // The pages the program's browsers visited, kept in the database; every window gives visits()
  // to the browser controls it creates, which report their visits to it.
  UrlHistory &urlHistory() { return *urlHistory_; }
  VisitRecorder &visits() { return *visitRecorder_; }
  // The pages read in the browser pane, on their way to the local search index when the setting
  // [History] IndexVisitedPages allows (it does unless set false); nothing goes out until
  // start-up names the program's own service.
  VisitedPageSender &visitedPages() { return *visitedPages_; }

  // The file dialogs every command that saves or opens a file shares, so each opens where the
  // last one left off.
  FileDialogState SaveDialog1;
  FileDialogState OpenDialog1;

  bool PreviewActive = false;  // the preview window is in use: a hovered link may load into it
  bool QuickLinkMode = false;  // "Quick Link": the preview follows the link under the pointer
  bool NoLinksOnPage = true;   // the last page listed had no links: the links slider previews none
  bool ResultsShown = false;   // the results window was last opened by the "Results" toggle
  bool PopupsBlocked = true;   // pages may not open windows of their own

  // The mail window's server, sender and recipients: read from "mail.ini" at start, written back
  // whenever the mail window closes.
  MailSettings mailSettings;

signals:
  // A page was added to the master list.
  void masterListChanged();
  // CommonWords was reloaded.
  void commonWordsChanged();

private:
  std::string programDir_;
  std::unique_ptr<ProgramDatabase> database_;
  std::unique_ptr<MasterList> masterList_;
  std::unique_ptr<UrlHistory> urlHistory_;
  std::unique_ptr<VisitRecorder> visitRecorder_;
  std::unique_ptr<VisitedPageSender> visitedPages_;
};

// How many days the URL history keeps a visit, from the settings.
int HistoryRetentionDays(const SettingsStore &settings);
// Whether the pages read in the browser pane go to the local search index, from the settings.
bool IndexVisitedPages(const SettingsStore &settings);

}  // namespace trawlix
