#pragma once

#include "platform/Dialogs.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;

namespace trawlix {

class MasterList;
class MasterListModel;
class ResultsStore;
class TGetPageDataForm;

// What the master-list panel needs from the program around it.
struct MasterListPanelContext {
  Dialogs &dialogs;
  MasterList &list;
  const ResultsStore &store;     // the search results, whose snippets describe pages
  FileDialogState &saveDialog;   // the main window's save dialog, shared with saving pages
  std::string programDir;        // with a trailing separator
  std::function<void(const std::string &)> navigate;  // shows an address in the main pane
  std::function<void(const std::string &)> preview;   // shows an address in the preview window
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

  MasterListPanel(MasterListPanelContext context, QWidget *parent = nullptr);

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

  MasterListPanelContext context_;
  MasterListModel *model_ = nullptr;
  QPointer<QWidget> pane_;
  std::vector<std::string> HTMLMemo;  // the last page or fragment made, line by line

  QLabel *MasterListGridLabel = nullptr;            // the panel's heading
  QPushButton *GetDescriptionsButton = nullptr;     // fills every description from the results
  QTableView *MasterListGrid = nullptr;             // headings, then one row per page
  QMenu *MasterListGridPopup = nullptr;             // the grid's context menu
  QAction *SearchforMasterlistDescriptions1 = nullptr;  // same as GetDescriptionsButton
  QPushButton *MakeMasterlistButton = nullptr;      // makes the page of links
  QPushButton *ClearMasterlistButton = nullptr;     // empties the list without asking
  QPushButton *AddDescriptionButton = nullptr;      // edits the current row's description
  QPushButton *MasterlistGridPreviewButton = nullptr;  // opens the current row in the preview
  QPushButton *MasterListCloseButton = nullptr;     // hides the panel
  TGetPageDataForm *GetPageDataForm_ = nullptr;     // asks for the page's title, size and colour
};

}  // namespace trawlix
