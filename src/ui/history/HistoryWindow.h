#pragma once

#include "ui/ToolWindow.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace trawlix {

class BrowserControl;
class HistoryTableModel;
class UrlHistory;

// What the URL history window works on besides the program's state.
struct HistoryContext {
  ToolWindowContext tools;
  UrlHistory &history;
  // Told when the user has cleared the history, so copies elsewhere (the search index) go too.
  std::function<void()> cleared;
};

// The URL history window: lists the web pages the program's browsers visited, newest first, with
// their titles and times; previews one, adds it to the master list, or clears the history. Modal;
// created once, so its grid, chosen entry and caption carry over between openings.
class TForm4 : public QDialog {
  Q_OBJECT
public:
  static constexpr const char *kCaption = "URL History";
  static constexpr const char *kNoTitle = "[no title]";
  static constexpr const char *kAdded = "Added to Master List: ";
  static constexpr const char *kClearQuestion = "Clear the whole URL history?";
  static constexpr int kProgressMaximum = 5000;

  explicit TForm4(HistoryContext context);
  ~TForm4() override;

  void RetrieveBtnClick();
  void StringGrid1SelectCell(int row);
  void PreviewButtonClick();
  void CloseBrowserButtonClick();
  void AddToMasterButtonClick();
  void ClearBtnClick();

  // The entry that "Preview" and "Add to Master List" use.
  const std::string &chosenTitle() const { return chosenTitle_; }
  const std::string &chosenUrl() const { return chosenUrl_; }

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  void buildControls();
  void placeProgressBar();

  HistoryContext context_;
  HistoryTableModel *model_ = nullptr;
  bool listed_ = false;  // a listing has run: there is a history to clear
  std::string chosenTitle_;
  std::string chosenUrl_;

  // Switches between the grid with its buttons and the browser panel in front of them.
  QStackedWidget *pages_ = nullptr;
  // The visited pages, one row each: last visited, title, address, last updated, expires.
  QTableView *StringGrid1 = nullptr;
  // The address of the row last selected ("Current URL" until then).
  QLabel *UrlLabel = nullptr;
  // Why visits are not being kept, when they are not.
  QLabel *HistoryProblemLabel = nullptr;
  // "Show URL History": lists the history anew.
  QPushButton *RetrieveBtn = nullptr;
  // "Clear Url History": empties the history after asking, and the grid with it.
  QPushButton *ClearBtn = nullptr;
  // "Add to Master List" under the grid: adds the chosen entry.
  QPushButton *AddToMasterButton = nullptr;
  // "Preview": opens the chosen entry in the browser panel.
  QPushButton *PreviewButton = nullptr;
  // "Close": closes the window.
  QPushButton *HistoryExitButton = nullptr;
  // Moves while a listing runs; goes round every 5000 entries.
  QProgressBar *ProgressBar1 = nullptr;
  // The preview: a browser with its own "Add to Master List" and "Return to URL History".
  QWidget *BrowserPanel = nullptr;
  // The browser of the preview panel (not the main window's pane of a similar name).
  BrowserControl *WebBrowser1 = nullptr;
  // "Add to Master List" on the browser panel: the same command as the one under the grid.
  QPushButton *BrowserAddToMasterButton = nullptr;
  // "Return to URL History": hides the browser panel.
  QPushButton *CloseBrowserButton = nullptr;
};

}  // namespace trawlix
