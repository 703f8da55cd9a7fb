#pragma once

#include "search/SearchDriver.h"

#include <QStringList>
#include <QWidget>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QMenu;
class QAction;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QToolButton;

namespace trawlix {

class MainPane;
class ProgramState;
class ShapeIndicator;
class TrackBar;

// The top left of the main window: the search box with its buttons, the index slider that picks
// the result on view with its arrows, busy dot and "Go"; beside it the number of results wanted,
// the index values of the result on view and the progress bar. A search reads its phrase and
// numbers here, and shows here how far it has come.
class SearchPanel : public QWidget, public SearchForm, public SearchProgress {
  Q_OBJECT
public:
  SearchPanel(ProgramState &state, MainPane &main, QWidget *parent);

  // --- SearchForm: what a search reads ---
  std::string searchText() const override;
  int resultsWanted() const override;
  int startIndex() const override;
  // Puts a phrase in the search box, as other windows do before they start a search.
  void setSearchText(const std::string &phrase);

  // --- SearchProgress: how far a search has come ---
  // Adds a phrase to the history and to the box's list at the same place; the typed text stays.
  void addToHistory(const std::string &phrase) override;
  void showProgress(int maximum) override;
  void setProgress(int position) override;
  void hideProgress() override;
  void setArrayIndexValue(int value) override;
  void setGoogleIndexValue(int value) override;
  // A range of one position or none is refused; the slider keeps the range it had.
  void setSliderMaximum(int maximum) override;
  void setSliderValue(int value) override;

  // --- The query history ---
  // The search box's list becomes the query history, the box stays empty.
  void showHistory();
  // Adds phrases to the history, each at its place, then drops the repeats; the typed text stays.
  void addPhrasesToHistory(const std::vector<std::string> &phrases);

  // The hidden result list that the busy dot opens from.
  void setHiddenLines(const QStringList &lines);
  const QStringList &ArrayListBox() const { return arrayListBox_; }
  // The line of the hidden list that the dot opens; -1 when none is selected.
  int ArrayListBoxSelected() const { return arrayListBoxSelected_; }

  // --- The result on view: the index slider ---
  int resultPosition() const;
  void setResultPosition(int n);
  int resultMinimum() const;
  int resultMaximum() const;

  // --- The page load in the browser pane ---
  void setBusyDot(bool red);
  void pageDownloadBegin();
  void pageProgressChange(int progress, int progressMax);
  void pageDownloadComplete();
  // A navigation completed: the progress bar fills and goes, the slider turns cream.
  void pageArrived();

  // --- Handlers, named after their controls ---
  void ClearSearchListMenuItemClick();
  void IndexSliderChange();
  void IndexSliderEnter();
  void LeftArrowClick();
  void RightArrowClick();
  void SliderGOButtonClick();
  void JvShape1Click();

signals:
  void DoSearchClicked();      // "Do Search"
  void DoSearchFromClicked();  // "Do Search Starting At:"
  void ClearAllClicked();      // "Clear Results"
  void SuggestionsClicked();   // "Suggestions"
  // The result on view changed to entry n; the panel shows its index values itself.
  void resultOnView(int n);

private:
  void buildSearchBox(QWidget *frame);
  void buildStepControls(QWidget *frame);
  void buildIndexValues();

  ProgramState &state_;
  MainPane &main_;
  QStringList arrayListBox_;
  int arrayListBoxSelected_ = -1;

  QComboBox *SearchEdit1 = nullptr;  // the search phrase; its list is the query history
  QPushButton *DoSearchButton2 = nullptr;  // "Do Search", the one shown
  QPushButton *DoSearchButton = nullptr;   // "Do Search", kept hidden; the same command
  QPushButton *ClearAllButton = nullptr;   // "Clear Results", hidden: every search clears first
  QSpinBox *NumResultsEdit2 = nullptr;     // how many results a search asks for, 10 to 500
  QPushButton *DoSearchFromButton = nullptr;  // "Do Search Starting At:" the start index
  QSpinBox *StartIndexSpinEdit = nullptr;     // the start index of that search
  // "Suggestions": related search terms for the phrase in the suggestions window.
  QPushButton *SuggestionsButton = nullptr;
  QProgressBar *ProgressBar1 = nullptr;  // the requests of a search, or a page's download
  QLabel *ArrayIndexValueLabel = nullptr;   // "Our Index": the store entry on view
  QLabel *GoogleIndexValueLabel = nullptr;  // "Google Index": that result's number at the service
  TrackBar *IndexSlider = nullptr;          // picks the result on view
  QToolButton *LeftArrow = nullptr;         // steps the result on view back, cycling
  QToolButton *RightArrow = nullptr;        // steps the result on view forward, cycling
  // Busy dot: red while the pane loads; a click opens the selected line of the hidden list.
  ShapeIndicator *JvShape1 = nullptr;
  QPushButton *SliderGOButton = nullptr;    // "Go": opens the result on view in the pane
  QMenu *ControlsPopup = nullptr;           // the panel's right-click menu
  QAction *ClearSearchListMenuItem = nullptr;  // "Clear Search List": empties the history
};

}  // namespace trawlix
