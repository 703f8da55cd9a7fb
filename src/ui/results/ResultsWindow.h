#pragma once

#include "ui/ToolWindow.h"

#include <QSize>
#include <QWidget>

#include <optional>
#include <string>

class QAction;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace trawlix {

class BlinkingLamp;
class BrowserControl;
class HtmlListBox;
class ShapeIndicator;
class TrackBar;
struct DocumentSnapshot;

// The results window: a small tool window beside the main window that lists the stored results,
// shows the result on view as a short record, and carries the links list of the page in the main
// pane. It can be collapsed to a strip with the busy lamp and the back and forward buttons.
class TArrayListForm : public QWidget {
  Q_OBJECT
public:
  static constexpr const char *kCaption = "Google's results";
  static constexpr const char *kSeeLinks = "See Links";
  static constexpr const char *kCloseLinks = "Close Links";
  static constexpr const char *kCantNavigate = "Can't navigate to: ";
  static constexpr const char *kNoDocumentForLinks = "Document not assigned in FillLinksList!";

  // Created hidden and expanded, over the main window; it lives as long as the main window.
  explicit TArrayListForm(ToolWindowContext context);

  // --- What the main window asks of it ---
  // Shows entry n of the store as the record view.
  void ShowRecord(int n);
  // Shows entry n, puts the result on view at n and selects line n.
  void ShowResults(int n);
  // The result list: one line per stored result, line i for entry i.
  void setResultLines(const QStringList &lines);
  void clearResultLines();
  bool holdsResults() const;
  // Selects the first line of the links list.
  void selectFirstLink();
  // Refills the links list from a page's document (nullptr: nothing loaded). A page without
  // links keeps the list and stops the previews; no HTML document at all is reported.
  void FillLinksList(const DocumentSnapshot *document);
  // The main pane's busy indication: the lamp blinks while active, and the red dot shows the
  // phase opposite to the main window's dot (red while phase is false).
  void setBusy(bool active, bool phase);
  // Whether the links panel covers the result list.
  bool linksPanelShown() const;
  // Whether the window shows in full, not collapsed to its strip.
  bool ResultsExpanded() const { return resultsExpanded_; }

  // --- Handlers, named after their controls ---
  void ArrayListBoxClick();
  void AddpagetoMasterList1Click();
  void Hide1Click();
  void RedDotClick();
  void LeftArrowClick();
  void RightArrowClick();
  void LeftButtonClick();
  void RightButtonClick();
  void MinMaxButtonClick();
  void PreviewLinkButtonClick();
  void UrlListBoxClick();
  // The links slider moved: shows the link at its position (valueChanged).
  void TrackBar2Change();
  // The user let go of the links slider: previews that link (moveFinished). Differs from the
  // one above only in case and tense.
  void Trackbar2Changed();
  void GoLinkButtonClick();

protected:
  void showEvent(QShowEvent *event) override;
  // The close box and "Close": the results are no longer shown by the toggle.
  void closeEvent(QCloseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void buildListArea(QWidget *parent);
  void buildBottomRow(QWidget *parent);
  void buildMinimalPanel();
  // The collapsed window: its usual size, or what the strip's controls need at a larger font.
  QSize collapsedSize() const;
  void connectControls();
  // The link at the links slider's position; nothing when the list has none there.
  std::optional<std::string> linkAtSlider() const;
  // Opens the entry at the result on view in the main pane, after a step of an image button.
  void openResultAtSlider();
  void showLinksPanel(bool shown);

  ToolWindowContext context_;
  bool resultsExpanded_ = true;
  QSize SavedResultsSize;  // the size expanding goes back to: the one the window was made with

  QPushButton *MinMaxButton = nullptr;    // "^": collapses the window to its strip
  QPushButton *CollapseButton = nullptr;  // "Collapse": the same as "^"
  HtmlListBox *ArrayListBox = nullptr;    // the stored results; a picked line opens its page
  // The record view: the result on view with its markup, running and fetching nothing. Not the
  // main window's browser pane, whose name differs only in the case of the B.
  BrowserControl *WebBrowser1 = nullptr;
  QWidget *UrlListBoxPanel = nullptr;  // lies over the result list while the links are shown
  HtmlListBox *UrlListBox = nullptr;   // the links of the page in the main pane
  TrackBar *Trackbar2 = nullptr;       // picks a link of the list; letting go previews it
  QLineEdit *LinkEdit = nullptr;       // the link at the links slider's position
  QToolButton *LeftArrow = nullptr;    // steps the result on view back, cycling
  QToolButton *RightArrow = nullptr;   // steps the result on view forward, cycling
  ShapeIndicator *RedDot = nullptr;    // busy dot; a click opens the selected result line
  QPushButton *GoLinkButton = nullptr;       // "GO Lnk": opens the slider's link in the main pane
  QPushButton *PreviewLinkButton = nullptr;  // "See Links" / "Close Links": the links panel
  QToolButton *LeftButton = nullptr;   // steps back and opens that result in the main pane
  QToolButton *RightButton = nullptr;  // steps forward (stopping at the end) and opens it
  QPushButton *UrlListCloseButton = nullptr;  // "Close": closes the window
  QWidget *MinimalPanel = nullptr;     // the strip the collapsed window shows, over the rest
  BlinkingLamp *UpperBusyIndicator = nullptr;  // the strip's lamp: blinks while the pane loads
  QToolButton *UpperBackButton = nullptr;      // the strip's LeftButton
  QToolButton *UpperRightButton = nullptr;     // the strip's RightButton
  QPushButton *ExpandButton = nullptr;         // "Expand": back to the full window
  QToolButton *BrowserNormalArrow = nullptr;   // green arrow: the same as "Expand"
  QMenu *ResultsListPopup = nullptr;           // the result list's right-click menu
  QAction *AddpagetoMasterList1 = nullptr;     // adds the selected result to the master list
  QAction *Hide1 = nullptr;                    // "Hide": the main window's "Results" toggle
};

}  // namespace trawlix
