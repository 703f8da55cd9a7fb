#pragma once

#include "platform/Dialogs.h"
#include "search/AccessKey.h"
#include "search/MasterList.h"
#include "search/QueryHistory.h"
#include "search/ResultsStore.h"

#include <QObject>
#include <QStringList>

#include <string>
#include <vector>

namespace trawlix {

class SettingsStore;

// The program's state for one run, kept beside the main window: what the searches found, what
// the user collected, and the on/off states the commands flip (never saved). Start-up owns it;
// every window receives it through its constructor context, never through another window.
// Changes that more than one window shows are announced by signals.
class ProgramState : public QObject {
  Q_OBJECT
public:
  ProgramState(SettingsStore &settings, Dialogs &dialogs, std::string programDir);

  // The program's folder, with a trailing separator.
  const std::string &ProgramDir() const { return programDir_; }
  // A data file next to the program: ProgramDir followed by a bare name.
  std::string dataFile(const char *name) const { return programDir_ + name; }

  ResultsStore store;     // the numbered results of the last search, with their positions
  QueryHistory history;   // the phrases searched, as the search box lists them
  AccessKey accessKey;    // GoogleKey, sent with every search request
  // The common words the document window leaves out; reread at every activation of the main
  // window from "CommonWords.txt".
  QStringList CommonWords;

  // The pages collected so far, in order. Every place that adds a page calls AddToMasterList.
  const std::vector<MasterListRow> &MasterListRows() const { return masterListRows_; }
  void AddToMasterList(const std::string &title, const std::string &url);

  // The file dialogs every command that saves or opens a file shares, so each opens where the
  // last one left off.
  FileDialogState SaveDialog1;
  FileDialogState OpenDialog1;

  bool PreviewActive = false;  // the preview window is in use: a hovered link may load into it
  bool QuickLinkMode = false;  // "Quick Link": the preview follows the link under the pointer
  bool NoLinksOnPage = true;   // the last page listed had no links: the links slider previews none
  bool ResultsShown = false;   // the results window was last opened by the "Results" toggle
  bool PopupsBlocked = true;   // pages may not open windows of their own

signals:
  // A page was added to the master list.
  void masterListChanged();

private:
  std::string programDir_;
  std::vector<MasterListRow> masterListRows_;
};

}  // namespace trawlix
