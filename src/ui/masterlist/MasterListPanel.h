#pragma once

#include "platform/desktop/Dialogs.h"

#include <QPointer>
#include <QWidget>

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;

namespace trawlix {

class KeptCopies;
class MasterList;
class MasterListModel;
class ResultsStore;
class SettingsStore;
class TGetPageDataForm;
class VisitedPageSender;
enum class ListFormat;

// Whether and how the program keeps a copy of each page added to the master list.
struct KeptCopySettings {
  std::string folder;  // where copies are kept; empty: nowhere, none are kept
  bool takeOnAdd = true;  // [MasterList] KeepCopies: a copy is taken as a row is added
  std::size_t maxBytes = 16u << 20;  // [MasterList] KeptCopyMaxKiB: the largest copy kept
};
// The settings for kept copies in the user's data folder, from [MasterList] in settings.
KeptCopySettings ReadKeptCopySettings(const SettingsStore &settings);

// What the master-list panel needs from the program around it.
struct MasterListPanelContext {
  Dialogs &dialogs;
  MasterList &list;
  const ResultsStore &store;     // the search results, whose snippets describe pages
  FileDialogState &saveDialog;   // the main window's save dialog, shared with saving pages
  std::string programDir;        // with a trailing separator
  std::function<void(const std::string &)> navigate;  // shows an address in the main pane
  std::function<void(const std::string &)> preview;   // shows an address in the preview window
  KeptCopySettings keptCopies = {};  // no folder: no copies are kept
  // The user's own search service, which learns each kept copy's text; nullptr: none.
  VisitedPageSender *searchIndex = nullptr;
};

// The master list panel: lies over the main window's browser pane on demand and shows the pages
// the user collected in a grid, with the commands that describe them and make a page of links
// or an HTML fragment of them. Created hidden.
class MasterListPanel : public QWidget {
  Q_OBJECT
public:
  static constexpr const char *kEmptyList = "Sorry, Master list is empty!";
  static constexpr const char *kSaveQuestion = "Save this as a webpage?";
  static constexpr const char *kCopyQuestion = "Copy HTML to Clipboard?";
  static constexpr const char *kFragmentCopied = "HTML Copied to Clipboard and ready to Paste";
  static constexpr const char *kPageFileName = "testpage.htm";
  static constexpr const char *kNoKeptCopy = "No copy of this page is kept.";
  static constexpr const char *kNothingImported = "Nothing was imported: ";
  // Put before the date a copy was taken, in the title the search index gets for it.
  static constexpr const char *kCollectedMark = "[Collected ";
  // The fragment that keeps a collected page's entry in the index apart from its visits.
  static constexpr const char *kCollectedFragment = "trawlix-collected";

  MasterListPanel(MasterListPanelContext context, QWidget *parent = nullptr);
  ~MasterListPanel() override;

  // Keeps the panel over pane (a sibling in the same parent), following its size and place.
  void placeOver(QWidget *pane);

  void OpenMasterList();
  void CloseMasterList();
  // Closes the panel while it is shown, even behind the pane; opens it otherwise.
  void MasterListMenuItemClick();
  // Makes the page of links, shows it in the main pane, and offers to save and copy it.
  void LMDButton2Click();
  // Puts the list on the clipboard as an HTML fragment.
  void CopyMasterListButtonClick();

  // The one page-data dialog of the run.
  TGetPageDataForm *GetPageDataForm() const { return GetPageDataForm_; }

  // Whether a copy is taken as each page is added (the setting [MasterList] KeepCopies at start).
  void setTakeCopiesOnAdd(bool take) { context_.keptCopies.takeOnAdd = take; }
  // The kept copies of the rows' pages; nullptr when none are kept.
  KeptCopies *keptCopies() const { return kept_.get(); }
  // The live page at url failed to load (why: the reason, for the user): when a row of that
  // address has a kept copy, offers to show it and shows it on Yes. False when there was none
  // to offer or the user said No.
  bool offerKeptCopy(const std::string &url, const std::string &why);
  // The row with a kept copy whose page is url (the newest such row); -1 when none.
  int rowWithKeptCopyOf(const std::string &url) const;

  // The main window's HTML menu carries these: the list written as RIS, CSL-JSON or bookmarks,
  // and the rows of a bookmark or RIS file added to it.
  QMenu *ExportMasterListMenu() const { return ExportMasterListMenu_; }
  QAction *ImportMasterListMenuItem() const { return ImportMasterListMenuItem_; }
  void ExportMasterList(ListFormat format);
  void ImportMasterListMenuItemClick();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void GetDescriptionsButtonClick();
  void SearchforMasterlistDescriptions1Click() { GetDescriptionsButtonClick(); }
  void ClearMasterlistButtonClick();
  void AddDescriptionButtonClick();
  void MasterlistGridPreviewButtonClick();
  void MasterListCloseButtonClick() { CloseMasterList(); }
  void MasterListGridSelectCell(int col, int row);
  // The grid's current row: 0, the heading row, until the user selects a page row.
  int currentRow() const;
  void selectHeading();
  // Writes the page to path, naming the file in the error shown when it cannot. False on failure.
  bool writePage(const std::string &path);
  // The grid row under the pointer becomes the current one; the menu's items fit that row.
  void showGridPopup(const QPoint &at);
  void OpenKeptCopyMenuItemClick();
  void TakeKeptCopyMenuItemClick();
  void RemoveRowMenuItemClick();
  // A copy was taken or failed, on this thread: the row learns it, the search index the text.
  void copyDone(const std::string &copyName, const std::string &url, bool kept,
                std::int64_t keptAt, const std::string &title, const std::string &text,
                const std::string &problem);
  void showKeptCopy(int index);

  MasterListPanelContext context_;
  MasterListModel *model_ = nullptr;
  QPointer<QWidget> pane_;
  std::vector<std::string> HTMLMemo;  // the last page or fragment made, line by line
  std::unique_ptr<KeptCopies> kept_;
  std::set<std::string> askedFor_;  // copies the user asked for, whose failure is told
  FileDialogState exportDialog_;    // where the last export went
  FileDialogState importDialog_;    // where the last import came from

  QLabel *MasterListGridLabel = nullptr;            // the panel's heading
  QPushButton *GetDescriptionsButton = nullptr;     // fills every description from the results
  QTableView *MasterListGrid = nullptr;             // headings, then one row per page
  QMenu *MasterListGridPopup = nullptr;             // the grid's context menu
  QAction *SearchforMasterlistDescriptions1 = nullptr;  // same as GetDescriptionsButton
  QAction *OpenKeptCopyMenuItem = nullptr;     // shows the row's kept copy in the main pane
  QAction *TakeKeptCopyMenuItem = nullptr;     // takes a new copy of the row's page
  QAction *RemoveRowMenuItem = nullptr;        // removes the row and its copy, once confirmed
  QMenu *ExportMasterListMenu_ = nullptr;      // HTML > Export Master List: one item per format
  QAction *ExportRisMenuItem = nullptr;        // writes the list as RIS
  QAction *ExportCslJsonMenuItem = nullptr;    // writes the list as CSL-JSON
  QAction *ExportBookmarksMenuItem = nullptr;  // writes the list as a bookmark file
  QAction *ImportMasterListMenuItem_ = nullptr;  // adds the rows of a bookmark or RIS file
  QPushButton *MakeMasterlistButton = nullptr;      // makes the page of links
  QPushButton *ClearMasterlistButton = nullptr;     // empties the list without asking
  QPushButton *AddDescriptionButton = nullptr;      // edits the current row's description
  QPushButton *MasterlistGridPreviewButton = nullptr;  // opens the current row in the preview
  QPushButton *MasterListCloseButton = nullptr;     // hides the panel
  TGetPageDataForm *GetPageDataForm_ = nullptr;     // asks for the page's title, size and colour
};

}  // namespace trawlix
