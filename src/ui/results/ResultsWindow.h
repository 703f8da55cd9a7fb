#pragma once

#include <QSize>
#include <QWidget>

#include <optional>
#include <string>

class QLineEdit;
class QPushButton;
class QToolButton;
class QMenu;
class QAction;

namespace trawlix {

class BlinkingLamp;
class BrowserControl;
class HtmlListBox;
class ShapeIndicator;
class TForm1;
class TrackBar;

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

  // Created hidden and expanded, over main; it lives as long as the main window.
  explicit TArrayListForm(TForm1 &main);

  // Shows entry n of the store as the record view.
  void ShowRecord(int n);
  // Shows entry n, puts the main window's index slider at n and selects line n.
  void ShowResults(int n);
  // Whether the links panel covers the result list.
  bool linksPanelShown() const;

  // Handlers, named after their controls.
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
  void TrackBar2Change();
  void Trackbar2Changed();
  void GoLinkButtonClick();

  bool ResultsExpanded = true;
  QSize SavedResultsSize;

  QPushButton *MinMaxButton = nullptr;
  QPushButton *CollapseButton = nullptr;
  HtmlListBox *ArrayListBox = nullptr;
  BrowserControl *WebBrowser1 = nullptr;
  QWidget *UrlListBoxPanel = nullptr;
  HtmlListBox *UrlListBox = nullptr;
  TrackBar *Trackbar2 = nullptr;
  QLineEdit *LinkEdit = nullptr;
  QToolButton *LeftArrow = nullptr;
  QToolButton *RightArrow = nullptr;
  ShapeIndicator *RedDot = nullptr;
  QPushButton *GoLinkButton = nullptr;
  QPushButton *PreviewLinkButton = nullptr;
  QToolButton *LeftButton = nullptr;
  QToolButton *RightButton = nullptr;
  QPushButton *UrlListCloseButton = nullptr;
  QWidget *MinimalPanel = nullptr;
  BlinkingLamp *UpperBusyIndicator = nullptr;
  QToolButton *UpperBackButton = nullptr;
  QToolButton *UpperRightButton = nullptr;
  QPushButton *ExpandButton = nullptr;
  QToolButton *BrowserNormalArrow = nullptr;
  QMenu *ResultsListPopup = nullptr;
  QAction *AddpagetoMasterList1 = nullptr;
  QAction *Hide1 = nullptr;

protected:
  void showEvent(QShowEvent *event) override;
  // The close box and "Close": the results are no longer shown by the toggle.
  void closeEvent(QCloseEvent *event) override;
  void resizeEvent(QResizeEvent *event) override;

private:
  void buildListArea(QWidget *parent);
  void buildBottomRow(QWidget *parent);
  void buildMinimalPanel();
  void connectControls();
  // The link at the links slider's position; nothing when the list has none there.
  std::optional<std::string> linkAtSlider() const;
  // Opens the entry at the index slider in the main pane, after a step of an image button.
  void openResultAtSlider();
  void showLinksPanel(bool shown);

  TForm1 &main_;
  bool placed_ = false;
};

}  // namespace trawlix
