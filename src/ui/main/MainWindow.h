#pragma once

#include "search/SearchDriver.h"
#include "ui/ToolWindow.h"

#include <QMainWindow>

#include <functional>
#include <string>

class QAction;
class QMenu;
class QPushButton;
class QShortcut;
class QTableWidget;
class QVBoxLayout;
class QWebEngineProfile;

namespace trawlix {

class BrowserPane;
class Dialogs;
class EnterKeyRelay;
class ProgramState;
class SearchPanel;
class SettingsStore;
class TArrayListForm;
class TPreviewForm;

// What the main window needs from the program around it.
struct MainWindowContext {
  ProgramState &state;
  Dialogs &dialogs;
  SettingsStore &settings;
  std::function<bool(const std::string &)> browse;        // opens an address outside the program
  std::function<void(const std::function<void()> &)> runBlocking;  // waits for a request
  QWebEngineProfile *browserProfile = nullptr;  // nullptr: the program's shared profile
};

// The main window: composes the search panel and the browser panel, builds the menu bar, creates
// the tool windows with their context, runs the program's start-up and shutdown steps, and
// carries a page load's news from the pane to every window that follows it.
class TForm1 : public QMainWindow, public MainPane, private SearchView {
  Q_OBJECT
public:
  static constexpr const char *kCaption = "Corvel's Trawlix 3";
  static constexpr const char *kAdvancedHelpMessage = "Advanced Help will go here";
  // A navigation of the pane that ended without a page (a download, a refused address).
  static constexpr const char *kPageNotShownMessage =
      "This page cannot be shown here. \"Open in IE\" opens it in your web browser:\r\r";

  explicit TForm1(MainWindowContext context, QWidget *parent = nullptr);
  ~TForm1() override;

  // The panels and tool windows, for the code that wires features together.
  SearchPanel &searchPanel() { return *searchPanel_; }
  BrowserPane &browserPane() { return *browserPane_; }
  TArrayListForm &resultsWindow() { return *ArrayListForm; }
  TPreviewForm &previewWindow() { return *PreviewForm; }
  SearchDriver &driver() { return driver_; }
  // Adds a button of a feature to the column at the top right, under "License Key".
  void addTopRowButton(QWidget *button);
  // The search's view of this window: what a search reads from and shows on it.
  SearchView &searchView() { return *this; }

  // --- Commands, named after their controls ---
  void DoSearchButtonClick();
  void DoSearchFromButtonClick();
  void KeyButtonClick();
  void GetKeyMenuItemClick();
  void BasicHelpMenuItemClick();
  void AdvancedHelpMenuItemClick();
  void CloseProgButtonClick();
  void FormActivate();
  void FormDeactivate();
  void FormClose();
  void ResultsButtonClick();
  void ShowArrayListButtonClick() override;
  void ResultsMenuItemClick() { ShowArrayListButtonClick(); }
  void LinksMenuItemClick();
  void QuickLink1Click();
  void Clicktolink1Click();
  // Adds the page in the browser pane to the master list.
  void LMDButton1Click();
  void AddPageMenuItemClick() { LMDButton1Click(); }
  // The pane's events that reach beyond the pane.
  void Webbrowser1NavigateComplete2();
  void Webbrowser1StatusTextChange(const std::string &text);
  void Webbrowser1NavigateError(const std::string &url);

  // --- MainPane: what tool windows ask of this window ---
  BrowserControl &Webbrowser1() override;
  void FillLinksList() override;
  void PreviewURL(const std::string &address) override;
  void closePreview() override;
  int resultPosition() const override;
  void setResultPosition(int n) override;
  int resultMinimum() const override;
  int resultMaximum() const override;
  void NewWindow2(NewWindowRequest &request) override;

protected:
  void changeEvent(QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  // --- SearchView: a search reads the search panel and shows on every window ---
  std::string searchText() const override;
  int resultsWanted() const override;
  int startIndex() const override;
  void addToHistory(const std::string &phrase) override;
  void clearResultLists() override;
  void showProgress(int maximum) override;
  void setProgress(int position) override;
  void hideProgress() override;
  void setArrayIndexValue(int value) override;
  void setGoogleIndexValue(int value) override;
  void setSliderMaximum(int maximum) override;
  void setSliderValue(int value) override;
  void updateArrayListForm() override;
  void updateArrayListBox() override;
  void selectFirstLink() override;
  void navigate(const std::string &url) override;
  void browseURL(const std::string &url) override;
  void showMessage(const std::string &text) override;
  void showFailure(const std::string &text, const std::string &cause) override;

  void buildTopRow(QVBoxLayout *column);
  void buildBottomRowButtons();
  void buildPreviewMenu();
  void buildMenus();
  void connectPanels();
  void createToolWindows();
  void showResultOnView(int n);
  QStringList resultLines() const;
  void FormCreate();
  void loadCommonWords();

  MainWindowContext context_;
  ProgramState &state_;
  SearchDriver driver_;
  EnterKeyRelay *enterKeyRelay_ = nullptr;
  QVBoxLayout *topButtons_ = nullptr;

  // Panels.
  SearchPanel *searchPanel_ = nullptr;   // search box, result on view, index values, progress
  BrowserPane *browserPane_ = nullptr;   // address row, browser pane and its bottom row
  // The pages collected so far, shown over the browser pane on demand; headings written at start.
  QTableWidget *MasterListGrid = nullptr;

  // Buttons of the top row and of the browser pane's bottom row that are not the pane's own.
  QPushButton *KeyButton = nullptr;        // "License Key": asks for the access key
  QPushButton *DocumentButton = nullptr;   // "Document"; its right-click menu sets the preview
  QPushButton *ResultsButton = nullptr;    // "Result SHOW/HIDE": the results window, no toggle
  QPushButton *CloseProgButton = nullptr;  // "EXIT PROGRAM": ends at once, saving nothing
  QMenu *PreviewButtonPopup = nullptr;     // the "Document" button's right-click menu
  QAction *QuickLink1 = nullptr;           // "Quick Link": the preview follows the pointer
  QAction *Clicktolink1 = nullptr;         // "Click to Link": the preview waits for a click
  // Ctrl+L anywhere in the program while this window is active: Window > Links on Current Page.
  QShortcut *HotKey = nullptr;

  // Menu items: each is the one action of its command.
  QAction *AddPageMenuItem = nullptr;       // HTML > Add Page to Master List
  QAction *ResultsMenuItem = nullptr;       // Window > Results: the results toggle
  QAction *LinksMenuItem = nullptr;         // Window > Links on Current Page (also Ctrl+L)
  QAction *DocumentMenuItem = nullptr;      // Window > Document, disabled
  QAction *BasicHelpMenuItem = nullptr;     // Help > Basics: the guide in the desktop's browser
  QAction *AdvancedHelpMenuItem = nullptr;  // Help > Advanced
  QAction *GetKeyMenuItem = nullptr;        // Help > Get Google Licence Key

  // The program's other windows, created hidden after the main window's start-up steps.
  TArrayListForm *ArrayListForm = nullptr;
  TPreviewForm *PreviewForm = nullptr;
};

}  // namespace trawlix
