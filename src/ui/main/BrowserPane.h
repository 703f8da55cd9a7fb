#pragma once

#include "platform/desktop/Dialogs.h"

#include <QWidget>

#include <functional>
#include <string>

class QAction;
class QBoxLayout;
class QComboBox;
class QHBoxLayout;
class QPushButton;
class QTableWidget;
class QTimer;
class QToolButton;
class QWebEngineProfile;

namespace trawlix {

class BrowserControl;
class ProgramState;
class SettingsStore;
struct NewWindowRequest;

// What the browser pane needs from the program around it.
struct BrowserPaneContext {
  ProgramState &state;
  Dialogs &dialogs;
  SettingsStore &settings;
  std::function<bool(const std::string &)> browse;                 // opens an address outside
  std::function<void(const std::function<void()> &)> runBlocking;  // waits for a fetch
  QWebEngineProfile *browserProfile = nullptr;
};

// The browser panel of the main window: the address row, the browser pane, and the bottom row of
// buttons that navigate it. The pane's busy indication starts here; other panels and windows
// learn of it through the busy signals. Buttons of other features join the bottom row.
class BrowserPane : public QWidget {
  Q_OBJECT
public:
  static constexpr const char *kPopupsBlockedCaption = "Allow New Window";
  static constexpr const char *kPopupsAllowedCaption = "Disable Popups";

  BrowserPane(BrowserPaneContext context, QWidget *parent);
  ~BrowserPane() override;

  BrowserControl &pane() { return *Webbrowser1; }
  // Adds a button of another feature to the bottom row, after the buttons there so far.
  void addBottomRowButton(QWidget *button);
  // Adds a control at the far right of the bottom row.
  void addBottomRowEnd(QWidget *control);
  // Puts a panel (the master list, the notes) over the browser pane, hidden until shown.
  void addOverlayPanel(QWidget *panel);

  // The pane's commands that a menu item runs too; each is one action, its hidden button
  // triggers the same action.
  QAction *OpenPageMenuItem() const { return openPageCommand_; }
  QAction *SavePageMHTMenuItem() const { return savePageMHTCommand_; }
  QAction *SaveRawHTMLMenuItem() const { return saveRawHTMLCommand_; }

  // The blink phase of the busy indication: false at the start of every navigation.
  bool BlinkPhase() const { return blinkPhase_; }

  // --- Handlers, named after their controls ---
  void GoButtonClick();
  // Enter in the address box goes there, as "Go" does.
  bool eventFilter(QObject *watched, QEvent *event) override;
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
  void SaveHTMLButtonClick();
  void SaveMHTButtonClick();
  void BrowserOpenButtonClick();
  // The pane's own events.
  void Webbrowser1BeforeNavigate2(const std::string &url);
  void Webbrowser1CommandStateChange(QObject *sender, int command);
  void Webbrowser1NewWindow2(NewWindowRequest &request);

signals:
  // A navigation of the pane started: the busy indication comes on.
  void busyStarted();
  // The busy indication blinked; phase alternates, starting from false.
  void busyBlinked(bool phase);
  // "Stop": the main window's dot goes white once, the blinking goes on.
  void busyStopped();
  // The blinking ended (a navigation completed).
  void busyEnded();

private:
  void buildAddressRow(QBoxLayout *column);
  void buildBottomRow(QBoxLayout *column);
  void buildCommands();
  void showMessage(const std::string &text);

  BrowserPaneContext context_;
  bool blinkPhase_ = false;
  QAction *openPageCommand_ = nullptr;
  QAction *savePageMHTCommand_ = nullptr;
  QAction *saveRawHTMLCommand_ = nullptr;
  QHBoxLayout *bottomRow_ = nullptr;
  int bottomRowButtons_ = 0;  // the buttons before the row's stretch

  QComboBox *urlbox = nullptr;           // the address box; its list grows with every navigation
  QPushButton *GoButton = nullptr;       // "Go": opens the address box's text
  QPushButton *GoToPageButton = nullptr;  // "Go to Any Page": asks for an address
  QPushButton *PopupsButton = nullptr;   // "Allow New Window" / "Disable Popups"
  // The browser pane. Not the results window's record view WebBrowser1, whose name differs only
  // in the case of the B.
  BrowserControl *Webbrowser1 = nullptr;
  // Receives the new windows that pages ask for while pop-ups are blocked; never shown.
  BrowserControl *WebBrowser2 = nullptr;
  QToolButton *LeftButton = nullptr;    // back in the pane's history
  QToolButton *RightButton = nullptr;   // forward in the pane's history
  QPushButton *HomeButton = nullptr;    // "Home": the home page setting
  QPushButton *StopButton = nullptr;    // "Stop": stops the pane's load
  QPushButton *RefreshButton = nullptr;    // "Refresh": reloads the page
  QPushButton *NewWindowButton = nullptr;  // "Open in IE": the page in the desktop's browser
  QPushButton *SaveHTMLButton = nullptr;   // hidden: the raw-HTML save of the menu item
  QPushButton *SaveMHTButton = nullptr;    // hidden: the MHT save of the menu item
  QPushButton *BrowserOpenButton = nullptr;  // hidden "Open File": the open of the menu item
  QTimer *BlinkTimer = nullptr;  // blinks the busy indication every 125 ms while loading
};

}  // namespace trawlix
