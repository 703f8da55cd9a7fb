#pragma once

#include "search/AccessKey.h"
#include "search/MasterList.h"
#include "search/QueryHistory.h"
#include "search/ResultsStore.h"
#include "search/SearchDriver.h"
#include "platform/Dialogs.h"

#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QBoxLayout;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QShortcut;
class QSpinBox;
class QTableWidget;
class QTimer;
class QToolButton;
class QWebEngineProfile;
class QWidget;

namespace trawlix {

class BrowserControl;
class EnterKeyRelay;
class SettingsStore;
class ShapeIndicator;
class TArrayListForm;
class TPreviewForm;
class TrackBar;
struct NewWindowRequest;

// What the main window needs from the program around it.
struct MainWindowContext {
  Dialogs &dialogs;
  SettingsStore &settings;
  std::string programDir;                                 // with a trailing separator
  std::function<bool(const std::string &)> browse;        // opens an address outside the program
  std::function<void(const std::function<void()> &)> runBlocking;  // waits for a request
  QWebEngineProfile *browserProfile = nullptr;  // nullptr: the program's shared profile
};

// The main window: the search panel, the index values and progress, the browser panel with its
// bottom row, the menu bar, and the program's start-up and shutdown steps.
class TForm1 : public QMainWindow, public SearchView {
  Q_OBJECT
public:
  static constexpr const char *kCaption = "Corvel's Trawlix 3";
  static constexpr const char *kAdvancedHelpMessage = "Advanced Help will go here";

  explicit TForm1(MainWindowContext context, QWidget *parent = nullptr);
  ~TForm1() override;

  // The program's state that other windows read.
  ResultsStore &store() { return store_; }
  AccessKey &accessKey() { return accessKey_; }
  SearchDriver &driver() { return driver_; }
  const QueryHistory &history() const { return history_; }
  const std::string &ProgramDir() const { return context_.programDir; }
  const QStringList &CommonWords() const { return commonWords_; }
  const QStringList &ArrayListBox() const { return arrayListBox_; }
  // The line of the hidden result list that the circle opens; -1 when none is selected.
  int ArrayListBoxSelected() const { return arrayListBoxSelected_; }
  QWebEngineProfile *browserProfile() const { return context_.browserProfile; }
  // The pages added to the master list so far, in order.
  const std::vector<MasterListRow> &MasterListRows() const { return masterListRows_; }

  // Handlers, named after their controls.
  void DoSearchButtonClick();
  void DoSearchFromButtonClick();
  void ClearSearchListMenuItemClick();
  void KeyButtonClick();
  void GetKeyMenuItemClick();
  void BasicHelpMenuItemClick();
  void AdvancedHelpMenuItemClick();
  void CloseProgButtonClick();
  void FormActivate();
  void FormDeactivate();
  void FormClose();
  // The application hot key Ctrl+L: brings up the links list.
  void HotKeyPressed() { LinksButtonClick(); }
  void LinksButtonClick() { LinksMenuItemClick(); }

  // Walking the results.
  void ShowArrayRecord(int n);
  void IndexSliderChange();
  void IndexSliderEnter();
  void LeftArrowClick();
  void RightArrowClick();
  void SliderGOButtonClick();
  void JvShape1Click();
  void ResultsButtonClick();
  void ShowArrayListButtonClick();
  void ResultsMenuItemClick() { ShowArrayListButtonClick(); }
  // The links of the page in the pane.
  void FillLinksList();
  void LinksMenuItemClick();
  // The preview.
  void QuickLink1Click();
  void Clicktolink1Click();
  // A result goes into the main pane instead: the preview is no longer in use.
  void closePreview();
  // The master list: every page added goes through here.
  void AddToMasterList(const std::string &title, const std::string &url);
  void LMDButton1Click();
  void AddPageMenuItemClick() { LMDButton1Click(); }

  // The browser pane and its buttons.
  void GoButtonClick();
  void urlboxSelect(int index);
  void GoToPageButtonClick();
  void HomeButtonClick();
  void RefreshButtonClick();
  void StopButtonClick();
  void LeftButtonClick();
  void RightButtonClick();
  void NewWindowButtonClick();
  void PopupsButtonClick();
  void BlinkTimerTimer();
  void StopRedBlinkTimer();
  // The pane's events.
  void Webbrowser1BeforeNavigate2(const std::string &url);
  void Webbrowser1NavigateComplete2();
  void Webbrowser1DownloadBegin();
  void Webbrowser1DownloadComplete();
  void Webbrowser1ProgressChange(int progress, int progressMax);
  void Webbrowser1StatusTextChange(const std::string &text);
  void Webbrowser1CommandStateChange(QObject *sender, int command);
  void Webbrowser1PropertyChange() {}
  void Webbrowser1NewWindow2(NewWindowRequest &request);
  // Saving and opening pages.
  void SaveHTMLButtonClick();
  void SaveMHTButtonClick();
  void SavePageMHTMenuItemClick() { SaveMHTButtonClick(); }
  void BrowserOpenButtonClick();
  void OpenPageMenuItemClick() { BrowserOpenButtonClick(); }

  static constexpr const char *kNoDocumentForLinks = "Document not assigned in FillLinksList!";

  // Flags of the preview window, read by the link-hover step.
  bool PreviewActive = false;
  bool QuickLinkMode = false;
  // The results window was last opened by the "Results" toggle.
  bool ResultsShown = false;
  // The last page listed had no links: the links slider opens no previews.
  bool NoLinksOnPage = true;
  // The browser pane's own state.
  bool PopupsBlocked = true;
  bool BlinkPhase = false;
  // The file dialogs shared by every command that saves or opens a file.
  FileDialogState SaveDialog1;
  FileDialogState OpenDialog1;
  // The preview window's browser, once it exists: the link-hover step loads into it.
  BrowserControl *PreviewBrowser = nullptr;

  // SearchView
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

  // Controls named as the rest of the program knows them.
  QComboBox *SearchEdit1 = nullptr;
  QPushButton *DoSearchButton2 = nullptr;
  QPushButton *DoSearchButton = nullptr;
  QPushButton *ClearAllButton = nullptr;
  QSpinBox *NumResultsEdit2 = nullptr;
  QPushButton *DoSearchFromButton = nullptr;
  QSpinBox *StartIndexSpinEdit = nullptr;
  QProgressBar *ProgressBar1 = nullptr;
  QLabel *ArrayIndexValueLabel = nullptr;
  QLabel *GoogleIndexValueLabel = nullptr;
  TrackBar *IndexSlider = nullptr;
  QToolButton *LeftArrow = nullptr;
  QToolButton *RightArrow = nullptr;
  QPushButton *SliderGOButton = nullptr;
  QPushButton *ResultsButton = nullptr;
  QPushButton *DocumentButton = nullptr;
  QMenu *PreviewButtonPopup = nullptr;
  QAction *QuickLink1 = nullptr;
  QAction *Clicktolink1 = nullptr;
  QAction *LinksMenuItem = nullptr;
  QAction *AddPageMenuItem = nullptr;
  QPushButton *KeyButton = nullptr;
  QPushButton *CloseProgButton = nullptr;
  QTableWidget *MasterListGrid = nullptr;
  QWidget *BrowserPanel = nullptr;
  QShortcut *HotKey = nullptr;
  BrowserControl *Webbrowser1 = nullptr;
  BrowserControl *WebBrowser2 = nullptr;
  QComboBox *urlbox = nullptr;
  QPushButton *GoButton = nullptr;
  QPushButton *GoToPageButton = nullptr;
  QPushButton *PopupsButton = nullptr;
  QToolButton *LeftButton = nullptr;
  QToolButton *RightButton = nullptr;
  QPushButton *HomeButton = nullptr;
  QPushButton *StopButton = nullptr;
  QPushButton *RefreshButton = nullptr;
  QPushButton *NewWindowButton = nullptr;
  QPushButton *SaveHTMLButton = nullptr;
  QPushButton *SaveMHTButton = nullptr;
  QPushButton *BrowserOpenButton = nullptr;
  QTimer *BlinkTimer = nullptr;
  ShapeIndicator *JvShape1 = nullptr;
  QMenu *ControlsPopup = nullptr;
  QAction *ResultsMenuItem = nullptr;
  QAction *DocumentMenuItem = nullptr;
  QAction *BasicHelpMenuItem = nullptr;
  QAction *AdvancedHelpMenuItem = nullptr;
  QAction *GetKeyMenuItem = nullptr;
  QAction *ClearSearchListMenuItem = nullptr;
  // The program's other windows, created hidden after the main window's start-up steps.
  TArrayListForm *ArrayListForm = nullptr;
  TPreviewForm *PreviewForm = nullptr;

protected:
  void changeEvent(QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  void buildSearchPanel(QWidget *parent);
  void buildTopRow(QWidget *parent);
  void buildBrowserPanel(QWidget *parent);
  void buildAddressRow(QWidget *parent, QBoxLayout *column);
  void buildBottomRow(QWidget *parent, QBoxLayout *column);
  void connectBrowser();
  void buildMenus();
  void buildStepControls(QWidget *parent);
  void buildPreviewMenu();
  void createToolWindows();
  QStringList resultLines() const;
  void FormCreate();
  void loadCommonWords();
  std::string dataFile(const char *name) const { return context_.programDir + name; }

  MainWindowContext context_;
  ResultsStore store_;
  QueryHistory history_;
  AccessKey accessKey_;
  SearchDriver driver_;
  QStringList commonWords_;
  QStringList arrayListBox_;
  int arrayListBoxSelected_ = -1;
  std::vector<MasterListRow> masterListRows_;
  std::string masterListPage_;
  std::string mailPage_;
  std::string commonWordsFile_;
  EnterKeyRelay *enterKeyRelay_ = nullptr;
};

}  // namespace trawlix
