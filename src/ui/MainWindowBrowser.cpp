// The main window's browser pane: the address row, the pane and its bottom row of buttons, the
// handling of the pane's events, and the commands that save and open pages.
#include "ui/MainWindow.h"

#include "platform/Dialogs.h"
#include "platform/ServiceHosts.h"
#include "platform/SettingsStore.h"
#include "platform/browser/BrowserControl.h"
#include "platform/browser/PageFiles.h"
#include "text/FileNames.h"
#include "ui/HtmlListBox.h"
#include "ui/Indicators.h"
#include "ui/ResultsWindow.h"
#include "ui/TrackBar.h"
#include "ui/WidgetStyle.h"

#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace trawlix {

namespace {

// The slider's background once a page has arrived: a very light yellow.
const QColor kCream(0xFF, 0xFB, 0xF0);

// Each caption names what a click does next, not the current state: while popups are blocked the
// button offers to allow them.
constexpr const char *kPopupsBlockedCaption = "Allow New Window";
constexpr const char *kPopupsBlockedHint = "Click to allow new windows";
constexpr const char *kPopupsAllowedCaption = "Disable Popups";
constexpr const char *kPopupsAllowedHint = "Click to disable popups";

// A flat tool button showing an arrow, at least 32 by 26 pixels so it stays easy to hit; parent
// owns it.
QToolButton *arrowButton(Qt::ArrowType arrow, QWidget *parent) {
  auto *button = new QToolButton(parent);
  button->setArrowType(arrow);
  button->setAutoRaise(true);
  button->setMinimumSize(32, 26);
  return button;
}

// The home page: a setting, by default the program's guide on the help host.
std::string homePageFrom(const SettingsStore &settings) {
  // An absent setting and an empty one both fall back to the guide address built from the help
  // host.
  if (auto page = settings.value("Browser", "HomePage"); page && !page->empty()) return *page;
  return HostBase(CurrentHosts().help, "http") + "/pub/trawlix/Trawlix.htm";
}

}  // namespace

// The column runs top to bottom as the address row, the pane with stretch factor 1 so it takes all
// spare height, then the bottom row; the hidden second pane and the grid are children of the panel
// but are not added to the column.
void TForm1::buildBrowserPanel(QWidget *parent) {
  BrowserPanel = new QWidget(parent);
  auto *column = new QVBoxLayout(BrowserPanel);
  column->setContentsMargins(0, 0, 0, 0);
  buildAddressRow(BrowserPanel, column);

  Webbrowser1 = new BrowserControl(BrowserPanel, context_.browserProfile);
  Webbrowser1->setHomePage(homePageFrom(context_.settings));
  column->addWidget(Webbrowser1, 1);
  // Receives the new windows that pages ask for while they are blocked; never shown.
  WebBrowser2 = new BrowserControl(BrowserPanel, context_.browserProfile);
  WebBrowser2->setActiveContent(false);
  // Fixed at zero size as well as hidden, so it takes no room in the panel.
  WebBrowser2->setFixedSize(0, 0);
  WebBrowser2->hide();

  // Master list grid: shown over the browser pane on demand; its headings are written at start.
  MasterListGrid = new QTableWidget(1, 3, BrowserPanel);
  MasterListGrid->horizontalHeader()->hide();
  MasterListGrid->verticalHeader()->hide();
  MasterListGrid->hide();

  buildBottomRow(BrowserPanel, column);
  BlinkTimer = new QTimer(this);
  // Each tick flips the blink phase, so one red-and-white cycle of the dots takes 250 ms, four per
  // second.
  BlinkTimer->setInterval(125);
  connect(BlinkTimer, &QTimer::timeout, this, &TForm1::BlinkTimerTimer);
}

void TForm1::buildAddressRow(QWidget *parent, QBoxLayout *column) {
  auto *row = new QHBoxLayout;
  urlbox = new QComboBox(parent);
  urlbox->setEditable(true);
  // The pane's navigations fill the list; typing adds nothing by itself.
  urlbox->setInsertPolicy(QComboBox::NoInsert);
  urlbox->setDuplicatesEnabled(true);
  urlbox->setFont(QFont(QStringLiteral("Arial"), 13));
  urlbox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  GoButton = new QPushButton(QStringLiteral("Go"), parent);
  GoToPageButton = new QPushButton(QStringLiteral("Go to Any Page"), parent);
  // The button starts with the blocked caption; PopupsButtonClick swaps caption and hint on every
  // click, and its hints replace this first tooltip.
  PopupsButton = new QPushButton(QString::fromUtf8(kPopupsBlockedCaption), parent);
  PopupsButton->setToolTip(QStringLiteral("Click to allow opening a link in a new window"));
  row->addWidget(urlbox, 1);
  row->addWidget(GoButton);
  row->addWidget(GoToPageButton);
  row->addWidget(PopupsButton);
  column->addLayout(row);

  // activated passes the chosen row; urlboxSelect falls back to the edit text when that row is out
  // of range.
  connect(urlbox, &QComboBox::activated, this, &TForm1::urlboxSelect);
  connect(GoButton, &QPushButton::clicked, this, &TForm1::GoButtonClick);
  connect(GoToPageButton, &QPushButton::clicked, this, &TForm1::GoToPageButtonClick);
  connect(PopupsButton, &QPushButton::clicked, this, &TForm1::PopupsButtonClick);
}

// Builds the visible buttons, the hidden ones the menus click, and the exit button, then connects
// every one of them to its handler.
void TForm1::buildBottomRow(QWidget *parent, QBoxLayout *column) {
  auto *bottom = new QHBoxLayout;
  LeftButton = arrowButton(Qt::LeftArrow, parent);
  RightButton = arrowButton(Qt::RightArrow, parent);
  HomeButton = new QPushButton(QStringLiteral("Home"), parent);
  StopButton = new QPushButton(QStringLiteral("Stop"), parent);
  RefreshButton = new QPushButton(QStringLiteral("Refresh"), parent);
  NewWindowButton = new QPushButton(QStringLiteral("Open in IE"), parent);
  NewWindowButton->setToolTip(QStringLiteral("Open this page in the desktop's web browser"));
  DocumentButton = new QPushButton(QStringLiteral("Document"), parent);
  buildPreviewMenu();
  ResultsButton = new QPushButton(QStringLiteral("Result SHOW/HIDE"), parent);
  // Hidden buttons whose handlers the menus run.
  SaveHTMLButton = new QPushButton(QStringLiteral("Save raw HTML"), parent);
  SaveMHTButton = new QPushButton(QStringLiteral("Save MHT format"), parent);
  BrowserOpenButton = new QPushButton(QStringLiteral("Open File"), parent);
  // Hidden and never added to the layout, they take no room, yet their clicked signals are still
  // connected below.
  for (QPushButton *hidden : {SaveHTMLButton, SaveMHTButton, BrowserOpenButton}) hidden->hide();

  // The list order is the left-to-right order of the buttons.
  for (QWidget *button : std::initializer_list<QWidget *>{LeftButton, RightButton, HomeButton,
                                                           StopButton, RefreshButton,
                                                           NewWindowButton, DocumentButton,
                                                           ResultsButton})
    bottom->addWidget(button);
  // The stretch pushes the exit button to the far right of the row.
  bottom->addStretch(1);
  CloseProgButton = redBoldButton(QStringLiteral("EXIT PROGRAM"), parent);
  // A copy of the button's palette gets a light red Button colour and is applied on top of the red
  // bold styling.
  QPalette face = CloseProgButton->palette();
  face.setColor(QPalette::Button, QColor(255, 160, 160));
  CloseProgButton->setPalette(face);
  CloseProgButton->setAutoFillBackground(true);
  bottom->addWidget(CloseProgButton);
  column->addLayout(bottom);

  connect(LeftButton, &QToolButton::clicked, this, &TForm1::LeftButtonClick);
  connect(RightButton, &QToolButton::clicked, this, &TForm1::RightButtonClick);
  connect(HomeButton, &QPushButton::clicked, this, &TForm1::HomeButtonClick);
  connect(StopButton, &QPushButton::clicked, this, &TForm1::StopButtonClick);
  connect(RefreshButton, &QPushButton::clicked, this, &TForm1::RefreshButtonClick);
  connect(NewWindowButton, &QPushButton::clicked, this, &TForm1::NewWindowButtonClick);
  connect(ResultsButton, &QPushButton::clicked, this, &TForm1::ResultsButtonClick);
  connect(SaveHTMLButton, &QPushButton::clicked, this, &TForm1::SaveHTMLButtonClick);
  connect(SaveMHTButton, &QPushButton::clicked, this, &TForm1::SaveMHTButtonClick);
  connect(BrowserOpenButton, &QPushButton::clicked, this, &TForm1::BrowserOpenButtonClick);
  connect(CloseProgButton, &QPushButton::clicked, this, &TForm1::CloseProgButtonClick);
}

// Only the visible pane gets handlers; the hidden second pane that takes blocked new windows has
// none.
void TForm1::connectBrowser() {
  BrowserControl *pane = Webbrowser1;
  connect(pane, &BrowserControl::BeforeNavigate2, this, &TForm1::Webbrowser1BeforeNavigate2);
  connect(pane, &BrowserControl::NavigateComplete2, this, &TForm1::Webbrowser1NavigateComplete2);
  connect(pane, &BrowserControl::DownloadBegin, this, &TForm1::Webbrowser1DownloadBegin);
  connect(pane, &BrowserControl::DownloadComplete, this, &TForm1::Webbrowser1DownloadComplete);
  connect(pane, &BrowserControl::ProgressChange, this, &TForm1::Webbrowser1ProgressChange);
  connect(pane, &BrowserControl::StatusTextChange, this, &TForm1::Webbrowser1StatusTextChange);
  // The handler also takes the sending object, so a lambda captures the pane and passes it as that
  // sender.
  connect(pane, &BrowserControl::CommandStateChange, this,
          [this, pane](int command) { Webbrowser1CommandStateChange(pane, command); });
  connect(pane, &BrowserControl::PropertyChange, this, &TForm1::Webbrowser1PropertyChange);
  connect(pane, &BrowserControl::NewWindow2, this, &TForm1::Webbrowser1NewWindow2);
}

// --- Buttons ------------------------------------------------------------------------------------

void TForm1::GoButtonClick() { Webbrowser1->Navigate(urlbox->currentText().toStdString()); }

// Reads the text of the chosen row, or the edit text for an index outside the list, and navigates
// the pane to it.
void TForm1::urlboxSelect(int index) {
  const QString text = index >= 0 && index < urlbox->count() ? urlbox->itemText(index)
                                                             : urlbox->currentText();
  Webbrowser1->Navigate(text.toStdString());
}

void TForm1::GoToPageButtonClick() {
  std::string address;
  // Navigates only when the input dialog returns true; a cancelled dialog leaves the pane where it
  // is.
  if (context_.dialogs.inputBox("Browse to Page", "Enter Webpage Address", address, false))
    Webbrowser1->Navigate(address);
}

void TForm1::HomeButtonClick() { Webbrowser1->GoHome(); }

void TForm1::RefreshButtonClick() { Webbrowser1->Refresh2(); }

void TForm1::StopButtonClick() {
  Webbrowser1->Stop();
  // The blink timer keeps running: the dot turns red again until a navigation completes.
  JvShape1->setColor(Qt::white);
  // setColor has already scheduled an update; repaint paints the dot at once instead of waiting
  // for the event loop.
  JvShape1->repaint();
}

void TForm1::LeftButtonClick() {
  // GoBack returns false when the pane has nowhere to go back to, and the user is told so.
  if (!Webbrowser1->GoBack()) showMessage("Can't go back");
}

void TForm1::RightButtonClick() {
  if (!Webbrowser1->GoForward()) showMessage("Can't go forward");
}

// Hands the pane's current address to browseURL, which opens it outside the program.
void TForm1::NewWindowButtonClick() { browseURL(Webbrowser1->LocationURL()); }

void TForm1::PopupsButtonClick() {
  // The caption and tooltip are switched together with the flag, so both always describe the next
  // click.
  PopupsBlocked = !PopupsBlocked;
  PopupsButton->setText(QString::fromUtf8(PopupsBlocked ? kPopupsBlockedCaption
                                                        : kPopupsAllowedCaption));
  PopupsButton->setToolTip(QString::fromUtf8(PopupsBlocked ? kPopupsBlockedHint
                                                           : kPopupsAllowedHint));
}

// --- Busy indication ----------------------------------------------------------------------------

void TForm1::BlinkTimerTimer() {
  // After StopRedBlinkTimer has reset the phase to false, the first tick sets it true, which turns
  // this window's dot red.
  BlinkPhase = !BlinkPhase;
  // The results window's dot blinks in the opposite phase.
  JvShape1->setColor(BlinkPhase ? Qt::red : Qt::white);
  ArrayListForm->UpperBusyIndicator->setStatus(BlinkPhase);
  ArrayListForm->RedDot->setColor(BlinkPhase ? Qt::white : Qt::red);
}

// Stops the blinking and leaves both dots white and the phase false, so the next start of the
// timer begins again with red.
void TForm1::StopRedBlinkTimer() {
  BlinkTimer->stop();
  BlinkPhase = false;
  JvShape1->setColor(Qt::white);
  ArrayListForm->RedDot->setColor(Qt::white);
}

// --- The pane's events --------------------------------------------------------------------------

void TForm1::Webbrowser1BeforeNavigate2(const std::string &url) {
  // Both dots turn red at once, before the timer begins flipping them.
  JvShape1->setColor(Qt::red);
  ArrayListForm->RedDot->setColor(Qt::red);
  // Whatever the box holds goes into its list first: typed text, the empty start, duplicates.
  const QString held = urlbox->currentText();
  urlbox->addItem(held);
  // Only after the old text has been archived does the box show the address being opened.
  urlbox->setEditText(QString::fromStdString(url));
  // Starting a timer that is already running restarts its interval, so a navigation during
  // blinking does not stop it.
  BlinkTimer->start();
  ArrayListForm->UpperBusyIndicator->setColors(Qt::green, Qt::red);
  ArrayListForm->UpperBusyIndicator->setActive(true);
}

// Fills the progress bar, then hides it, gives the slider its cream background, refreshes the
// links list and stops all busy indication.
void TForm1::Webbrowser1NavigateComplete2() {
  ProgressBar1->setValue(ProgressBar1->maximum());
  ProgressBar1->hide();
  setBackground(IndexSlider, kCream);
  JvShape1->setColor(Qt::white);
  FillLinksList();
  // The results window is shown only when its list box has entries after FillLinksList has run.
  if (ArrayListForm->ArrayListBox->count() > 0) ArrayListForm->show();
  StopRedBlinkTimer();
  ArrayListForm->UpperBusyIndicator->setActive(false);
}

void TForm1::Webbrowser1DownloadBegin() {
  ProgressBar1->show();
  // Integer division runs first: a maximum of 100 gives 100 / 8 = 12, then 12 * 2 = 24, not 25.
  ProgressBar1->setValue(ProgressBar1->maximum() / 8 * 2);
}

void TForm1::Webbrowser1DownloadComplete() { ProgressBar1->hide(); }

void TForm1::Webbrowser1ProgressChange(int progress, int progressMax) {
  // Zero or negative progress resets the bar to 0 and leaves its maximum as it was.
  if (progress <= 0) {
    ProgressBar1->setValue(0);
    return;
  }
  // The maximum is set before the value because QProgressBar ignores a value outside its current
  // range.
  ProgressBar1->setMaximum(progressMax);
  ProgressBar1->setValue(progress);
}

void TForm1::Webbrowser1StatusTextChange(const std::string &text) {
  // Only plain web addresses are followed; "https:/" does not hold "http:/".
  if (text.find("http:/") == std::string::npos) return;
  // The address goes on only while a preview is active, quick-link mode is on and a preview
  // browser exists.
  if (PreviewActive && QuickLinkMode && PreviewBrowser != nullptr) PreviewBrowser->Navigate(text);
}

void TForm1::Webbrowser1CommandStateChange(QObject *sender, int command) {
  auto *browser = qobject_cast<BrowserControl *>(sender);
  // Only command id -1 from a BrowserControl is handled; any other id or sender returns at once.
  if (browser == nullptr || command != -1) return;
  const DocumentSnapshot *document = Webbrowser1->Document();
  if (document == nullptr) return;
  // Selected text takes the keyboard to the browser, so copying works at once.
  if (document->selectionType == "Text") browser->view()->setFocus();
}

void TForm1::Webbrowser1NewWindow2(NewWindowRequest &request) {
  // When popups are blocked the new window goes to the hidden pane; otherwise the request's target
  // is left unchanged.
  if (PopupsBlocked) request.target = WebBrowser2;
}

// --- Saving and opening pages -------------------------------------------------------------------

void TForm1::SaveHTMLButtonClick() {
  // The proposed name keeps only the file name of the previous choice, with its extension swapped
  // for .htm; the folder comes from initialDir.
  SaveDialog1.fileName = SwapExtension(
      QFileInfo(QString::fromStdString(SaveDialog1.fileName)).fileName().toStdString(), ".htm");
  if (!context_.dialogs.chooseSaveFile(SaveDialog1)) return;
  const std::string path = WithDefaultExtension(SaveDialog1.fileName, ".htm");
  WB_SaveAs_HTML(*Webbrowser1, path, context_.dialogs);
  // The chosen file's folder becomes the start folder of the next save, whether HTML or MHT, since
  // both share SaveDialog1.
  SaveDialog1.initialDir = FolderOf(path);
}

void TForm1::SaveMHTButtonClick() {
  // Unlike the HTML save, the proposed name is not reset, so the dialog starts from the last name
  // chosen.
  if (!context_.dialogs.chooseSaveFile(SaveDialog1)) return;
  const std::string path = WithDefaultExtension(SaveDialog1.fileName, ".mht");
  // runBlocking is passed on so the save can wait for its request to finish.
  WB_SaveAs_MHT(*Webbrowser1, path, context_.dialogs, context_.runBlocking);
  SaveDialog1.initialDir = FolderOf(path);
}

void TForm1::BrowserOpenButtonClick() {
  if (!context_.dialogs.chooseOpenFile(OpenDialog1)) return;
  Webbrowser1->Navigate("file://" + OpenDialog1.fileName);
}

}  // namespace trawlix
