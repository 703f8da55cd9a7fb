#pragma once

#include "search/SearchDriver.h"
#include "ui/ToolWindow.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <string>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QPushButton;
class QShortcut;
class QVBoxLayout;
class QWebEngineProfile;

namespace trawlix {

class BrowserPane;
class Dialogs;
class EnterKeyRelay;
class FocusTrail;
class IndexBuildWatcher;
struct IndexBuildProgress;
class MasterListPanel;
class NotesPanel;
class ProgramState;
class SearchPanel;
class SettingsStore;
class TArrayListForm;
class TForm3;
class TDocumentForm;
class TImagesForm;
class TMailerForm;
class TForm4;
class TPreviewForm;
class WindowPlaces;

// What the main window needs from the program around it.
struct MainWindowContext {
  ProgramState &state;
  Dialogs &dialogs;
  SettingsStore &settings;
  std::function<bool(const std::string &)> browse;        // opens an address outside the program
  std::function<void(const std::function<void()> &)> runBlocking;  // waits for a request
  QWebEngineProfile *browserProfile = nullptr;  // nullptr: the program's shared profile
  // Run before each search; a text to show the user when the search service cannot be had.
  std::function<std::string()> beforeSearch = nullptr;
  // How far the local search service has come with its first index; nullptr: no service of ours.
  IndexBuildWatcher *indexBuild = nullptr;
  // Run after the user stored other web sources: the program's service takes them up (it is
  // started again); a text to show the user when it could not, or what else they should know.
  std::function<std::string()> sourcesChanged = nullptr;
};

// The main window: composes the search panel and the browser panel, builds the menu bar, creates
// the tool windows with their context, runs the program's start-up and shutdown steps, and
// carries a page load's news from the pane to every window that follows it.
class TForm1 : public QMainWindow,
               public MainPane,
               private SearchMessages,
               private SearchResultLists {
  Q_OBJECT
public:
  static constexpr const char *kCaption = "Corvel's Trawlix 3";
  static constexpr const char *kAdvancedHelpMessage = "Advanced Help will go here";
  // A navigation of the pane that ended without a page (a download, a refused address).
  static constexpr const char *kPageNotShownMessage =
      "This page cannot be shown here. \"Open in IE\" opens it in your web browser:\r\r";
  // A search that found nothing while the local index is still being built.
  static constexpr const char *kIndexStillBuildingMessage =
      "Nothing was found yet: the local search index is still being built, and a search finds "
      "more once it is done.\r\r";

  explicit TForm1(MainWindowContext context, QWidget *parent = nullptr);
  ~TForm1() override;

  // The window's activation steps, run as it becomes the active window and stops being it.
  void FormActivate();
  void FormDeactivate();

  // --- MainPane: what tool windows ask of this window ---
  BrowserControl &Webbrowser1() override;
  void FillLinksList() override;
  void PreviewURL(const std::string &address) override;
  void closePreview() override;
  int resultPosition() const override;
  void setResultPosition(int n) override;
  int resultMinimum() const override;
  int resultMaximum() const override;
  void ShowArrayListButtonClick() override;
  void NewWindow2(NewWindowRequest &request) override;

protected:
  void changeEvent(QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  // --- SearchMessages: what a search tells the user, in the program's boxes ---
  void showMessage(const std::string &text) override;
  void showFailure(const std::string &text, const std::string &cause) override;
  void showSearchComments(const std::string &text) override;
  void browseURL(const std::string &url) override;
  // --- SearchResultLists: the lists that show the store, and the pane ---
  void clearResultLists() override;
  void updateArrayListForm() override;
  void updateArrayListBox() override;
  void selectFirstLink() override;
  void navigate(const std::string &url) override;

  // --- Commands, named after their controls ---
  void DoSearchButtonClick();
  void DoSearchFromButtonClick();
  void BasicHelpMenuItemClick();
  void CloseProgButtonClick();
  void FormClose();
  void LinksMenuItemClick();
  // Opens the images window on the pane's page.
  void ImagesFormButtonClick();
  // While the local search index is built: how far it has come, in the status line.
  void showIndexBuilding(const IndexBuildProgress &progress);
  // File > Search Sources: the dialog of the web sources the search service asks.
  void SearchSourcesMenuItemClick();
  // The pane's events that reach beyond the pane.
  void Webbrowser1NavigateComplete2();
  void Webbrowser1StatusTextChange(const std::string &text);
  void Webbrowser1NavigateError(const std::string &url);

  // Whether a search may go out: the local service, if the program runs one, answers.
  bool searchServiceReady();
  // After a search that went through: when it found nothing because the index is still being
  // built, the user is told so.
  void tellIfIndexStillBuilding();
  void buildIndexStatus();
  // The status line takes room only while one of its labels has something to say.
  void updateStatusLine();
  void buildTopRow(QVBoxLayout *column);
  // Adds a button of a feature to the column at the top right, under "License Key".
  void addTopRowButton(QWidget *button);
  void buildBottomRowButtons();
  void buildPreviewMenu();
  void buildNotes();
  void buildMenus();
  void buildMasterList();
  void connectPanels();
  void createToolWindows();
  void showResultOnView(int n);
  QStringList resultLines() const;
  void FormCreate();
  void loadCommonWords();
  // Puts every window where it was at the end of the last run; savePlaces keeps them for the next.
  void restorePlaces();
  void savePlaces();

  MainWindowContext context_;
  ProgramState &state_;
  // Made with the search panel, which the search reads and shows its progress on.
  std::unique_ptr<SearchDriver> driver_;
  EnterKeyRelay *enterKeyRelay_ = nullptr;
  // Where the focus was before this window became active: the key warning is for a user coming
  // to the program, not for one coming back from its own boxes and windows.
  FocusTrail *focusTrail_ = nullptr;
  bool activatedBefore_ = false;        // the first activation, at the first showing, is an arrival
  bool activatedFromOutside_ = true;    // what the latest activation was
  // The windows' places between runs, in their own settings file beside the program's.
  std::unique_ptr<SettingsStore> placesStore_;
  WindowPlaces *places_ = nullptr;
  QVBoxLayout *topButtons_ = nullptr;

  // Panels.
  SearchPanel *searchPanel_ = nullptr;   // search box, result on view, index values, progress
  BrowserPane *browserPane_ = nullptr;   // address row, browser pane and its bottom row
  // The pages collected so far, shown over the browser pane on demand.
  MasterListPanel *MasterListPanel_ = nullptr;
  // The notes, over the lower part of the browser pane when brought in front.
  NotesPanel *RichEditPanel = nullptr;

  // Buttons of the top row and of the browser pane's bottom row that are not the pane's own.
  QPushButton *KeyButton = nullptr;        // "License Key": asks for the access key
  QPushButton *DocumentButton = nullptr;   // "Document"; its right-click menu sets the preview
  QPushButton *ResultsButton = nullptr;    // "Result SHOW/HIDE": the results window, no toggle
  QPushButton *ImagesFormButton = nullptr; // "Images": the pictures of the pane's page
  QPushButton *CloseProgButton = nullptr;  // "EXIT PROGRAM": ends at once, saving nothing
  QPushButton *MemoButton = nullptr;       // "Memo": the notes in front of the pane or behind it
  QPushButton *SourceButton = nullptr;     // hidden "Source": shows the document window
  QPushButton *SendpageButton = nullptr;   // "Send Page", hidden: HTML > Email Current Page...
  QMenu *PreviewButtonPopup = nullptr;     // the "Document" button's right-click menu
  QActionGroup *PreviewModeGroup = nullptr;  // one of the two below is checked, or neither yet
  QAction *QuickLink1 = nullptr;           // "Quick Link": the preview follows the pointer
  QAction *Clicktolink1 = nullptr;         // "Click to Link": the preview waits for a click
  // Ctrl+L anywhere in the program while this window is active: Window > Links on Current Page.
  QShortcut *HotKey = nullptr;

  // Menu items: each is the one action of its command.
  QAction *AddPageMenuItem = nullptr;       // HTML > Add Page to Master List
  QAction *MakePageMasterListMenuItem = nullptr;  // HTML > Make Web Page of Master List
  QAction *CopyMasterListButton = nullptr;  // HTML > Copy Master List HTML to Clipboard
  QAction *MasterListMenuItem = nullptr;    // Window > Master List of URLs: opens or closes it
  QPushButton *UpperAddButton = nullptr;    // "Add Current Page to Master List"
  QPushButton *LMDButton1 = nullptr;        // hidden: adds the page in the pane, as the menu does
  QPushButton *LMDButton2 = nullptr;        // hidden: makes the page of links, as the menu does
  QAction *EmailPageMenuItem = nullptr;     // HTML > Email Current Page as MHT Attachment
  QAction *ResultsMenuItem = nullptr;       // Window > Results: the results toggle
  QAction *LinksMenuItem = nullptr;         // Window > Links on Current Page (also Ctrl+L)
  QAction *DocumentMenuItem = nullptr;      // Window > Document: shows or hides the document
  // Window > Google Search Suggestions; the search panel's "Suggestions" triggers it too.
  QAction *SuggestionsMenuItem = nullptr;
  QAction *HistoryMenuItem = nullptr;       // Window > URL History: the history window
  QLabel *IndexStatusLabel = nullptr;  // the status line: how far the first local index has come
  // The status line: which web sources the last search asked and which were left out.
  QLabel *SearchCommentsLabel = nullptr;
  QAction *SearchSourcesMenuItem = nullptr;  // File > Search Sources...: the sources dialog
  QPushButton *HistoryButton = nullptr;     // "History": the same command, at the top right
  QAction *MemoMenuItem = nullptr;          // Window > Memo: the notes toggle
  QAction *OpenMemoMenuItem = nullptr;      // File > Open Memo: loads a file into the notes
  QAction *SaveMemoPlainMenuItem = nullptr; // File > Save Memo Plain Text
  QAction *SaveMemoRichMenuItem = nullptr;  // File > Save Memo Rich Text
  QAction *BasicHelpMenuItem = nullptr;     // Help > Basics: the guide in the desktop's browser
  QAction *AdvancedHelpMenuItem = nullptr;  // Help > Advanced
  QAction *GetKeyMenuItem = nullptr;        // Help > Get Google Licence Key
  QAction *ImagesMenuItem = nullptr;        // Window > Images: the images window

  // The program's other windows, created hidden after the main window's start-up steps.
  TMailerForm *MailerForm = nullptr;
  TArrayListForm *ArrayListForm = nullptr;
  TPreviewForm *PreviewForm = nullptr;
  TForm3 *Form3 = nullptr;  // the suggestions window
  TDocumentForm *DocumentForm = nullptr;
  // Wires the "Document" button, its menu item and the "Source" button to the document window.
  void connectDocumentWindow();
  TImagesForm *ImagesForm = nullptr;        // the pictures of the pane's page, modal
  TForm4 *Form4 = nullptr;  // the URL history window, modal
};

}  // namespace trawlix
