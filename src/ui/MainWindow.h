/*
 * Declares the main window, which builds the search panel, browser panel and menus, implements
 * SearchView, and owns the state other windows read: the results store, query history, access key,
 * search driver and the common-word and array-list string lists. MainWindowContext brings in the
 * dialogs, settings, program folder and two callbacks. The window keeps its own copy of the
 * context, but the dialogs and settings in it stay references, so those objects must outlive the
 * window. Controls are public raw pointers that start null and are set as the panels are built, so
 * none may be used before construction has built it.
 */
#pragma once

#include "search/AccessKey.h"
#include "search/QueryHistory.h"
#include "search/ResultsStore.h"
#include "search/SearchDriver.h"

#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

// Forward declarations are enough here because the window holds these controls only through
// pointers.
class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QShortcut;
class QSlider;
class QSpinBox;
class QTableWidget;
class QWidget;

namespace trawlix {

// Held only by reference or pointer, so their full definitions are needed in the source files
// alone.
class Dialogs;
class EnterKeyRelay;
class SettingsStore;

// What the main window needs from the program around it.
struct MainWindowContext {
  Dialogs &dialogs;
  SettingsStore &settings;
  std::string programDir;                                 // with a trailing separator
  std::function<bool(const std::string &)> browse;        // opens an address outside the program
  std::function<void(const std::function<void()> &)> runBlocking;  // waits for a request
};

// The main window: the search panel, the index values and progress, the browser panel with its
// bottom row, the menu bar, and the program's start-up and shutdown steps.
class TForm1 : public QMainWindow, public SearchView {
  Q_OBJECT
public:
  static constexpr const char *kCaption = "Corvel's Trawlix 3";
  static constexpr const char *kAdvancedHelpMessage = "Advanced Help will go here";

  // The context is taken by value and moved or copied into context_; the references inside it
  // still point to the caller's objects.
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
  // The application hot key Ctrl+L.
  void HotKeyPressed();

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
  QSlider *IndexSlider = nullptr;
  QPushButton *KeyButton = nullptr;
  QPushButton *CloseProgButton = nullptr;
  QTableWidget *MasterListGrid = nullptr;
  QWidget *BrowserPanel = nullptr;
  QShortcut *HotKey = nullptr;
  QMenu *ControlsPopup = nullptr;
  QAction *ResultsMenuItem = nullptr;
  QAction *DocumentMenuItem = nullptr;
  QAction *BasicHelpMenuItem = nullptr;
  QAction *AdvancedHelpMenuItem = nullptr;
  QAction *GetKeyMenuItem = nullptr;
  QAction *ClearSearchListMenuItem = nullptr;

protected:
  void changeEvent(QEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  void buildSearchPanel(QWidget *parent);
  void buildTopRow(QWidget *parent);
  void buildBrowserPanel(QWidget *parent);
  void buildMenus();
  void FormCreate();
  void loadCommonWords();
  // Joins the program folder, which ends in a separator, with name: a folder of "/opt/app/" and
  // "words.txt" give "/opt/app/words.txt".
  std::string dataFile(const char *name) const { return context_.programDir + name; }

  // Declared first, so it is built before the members after it and is still alive while they are
  // destroyed.
  MainWindowContext context_;
  ResultsStore store_;
  QueryHistory history_;
  AccessKey accessKey_;
  // Declared after the store, history and access key, so it is constructed after them and
  // destroyed before them.
  SearchDriver driver_;
  QStringList commonWords_;
  QStringList arrayListBox_;
  std::string masterListPage_;
  std::string mailPage_;
  std::string commonWordsFile_;
  std::string saveDialogFolder_;
  // Null until a relay is set; no code here creates one.
  EnterKeyRelay *enterKeyRelay_ = nullptr;
};

}  // namespace trawlix
