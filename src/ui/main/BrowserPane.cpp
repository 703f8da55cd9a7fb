/*
 * Builds the main window's browser panel: an address row, the visible browser control, a hidden
 * second control that takes pop-up windows, and a bottom row of navigation buttons that other
 * features extend. Buttons, the address box and the menu commands all drive Webbrowser1. Its
 * BeforeNavigate2 event files the address into the box's list and starts the blink timer. The
 * timer's ticks, Stop and StopRedBlinkTimer reach other windows only as busy signals. The save and
 * open commands share the program state's dialog records, and the pop-up toggle flips a shared
 * state flag that NewWindow2 reads.
 */
#include "ui/main/BrowserPane.h"

#include "platform/net/ServiceHosts.h"
#include "platform/settings/SettingsStore.h"
#include "browser/BrowserControl.h"
#include "browser/PageFiles.h"
#include "text/FileNames.h"
#include "ui/ProgramState.h"
#include "ui/history/VisitRecorder.h"
#include "ui/widgets/Named.h"
#include "ui/widgets/WidgetStyle.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace trawlix {

namespace {

// These hints replace the starting tooltip once PopupsButton has been clicked.
constexpr const char *kPopupsBlockedHint = "Click to allow new windows";
constexpr const char *kPopupsAllowedHint = "Click to disable popups";

// The pane's arrows are larger than the results window's, to be hit at a glance.
QToolButton *paneArrowButton(Qt::ArrowType arrow, QWidget *parent) {
  // Only the minimum size is changed here; the rest of the button comes from arrowButton.
  QToolButton *button = arrowButton(arrow, parent);
  button->setMinimumSize(32, 26);
  return button;
}

// The home page: a setting, by default the program's guide on the help host.
std::string homePageFrom(const SettingsStore &settings, const ServiceHosts &hosts) {
  // An empty stored value counts as unset, so clearing the setting brings back the guide page
  // rather than an empty home page.
  if (auto page = settings.value("Browser", "HomePage"); page && !page->empty()) return *page;
  return HostBase(hosts.help, "http") + "/pub/trawlix/Trawlix.htm";
}

}  // namespace

BrowserPane::BrowserPane(BrowserPaneContext context, QWidget *parent)
    : QWidget(parent), context_(std::move(context)) {
  setObjectName(QStringLiteral("BrowserPanel"));
  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  buildAddressRow(column);

  // Both controls get the same profile and the same visit recorder from the program state.
  Webbrowser1 = named(
      new BrowserControl(this, context_.browserProfile, &context_.state.visits()), "Webbrowser1");
  Webbrowser1->setHomePage(homePageFrom(context_.settings, context_.state.hosts));
  column->addWidget(Webbrowser1, 1);
  WebBrowser2 = named(
      new BrowserControl(this, context_.browserProfile, &context_.state.visits()), "WebBrowser2");
  // The second control takes no active content, has zero size and is hidden. It exists only as the
  // target of new-window requests while pop-ups are blocked.
  WebBrowser2->setActiveContent(false);
  WebBrowser2->setFixedSize(0, 0);
  WebBrowser2->hide();

  // buildCommands must run after buildBottomRow, because it connects the hidden buttons that
  // buildBottomRow creates; before that they are still null.
  buildBottomRow(column);
  buildCommands();
  // Created stopped: BeforeNavigate2 starts it and StopRedBlinkTimer stops it.
  BlinkTimer = named(new QTimer(this), "BlinkTimer");
  BlinkTimer->setInterval(125);
  connect(BlinkTimer, &QTimer::timeout, this, &BrowserPane::BlinkTimerTimer);

  BrowserControl *pane = Webbrowser1;
  connect(pane, &BrowserControl::BeforeNavigate2, this, &BrowserPane::Webbrowser1BeforeNavigate2);
  // The handler wants the sending control as an argument. A plain member connection cannot supply
  // it, so the lambda passes the captured pane.
  connect(pane, &BrowserControl::CommandStateChange, this,
          [this, pane](int command) { Webbrowser1CommandStateChange(pane, command); });
  connect(pane, &BrowserControl::NewWindow2, this, &BrowserPane::Webbrowser1NewWindow2);
}

BrowserPane::~BrowserPane() {
  // The pane goes down with the panel's children, after the panel's own parts: whatever it
  // reports on its way out must not reach handlers of a panel that is half gone.
  disconnect(Webbrowser1, nullptr, this, nullptr);
}

void BrowserPane::buildAddressRow(QBoxLayout *column) {
  auto *row = new QHBoxLayout;
  urlbox = named(new QComboBox(this), "urlbox");
  urlbox->setEditable(true);
  // The pane's navigations fill the list; typing adds nothing by itself.
  urlbox->setInsertPolicy(QComboBox::NoInsert);
  // Duplicates are allowed because BeforeNavigate2 adds whatever text the box holds, even when the
  // same address is already in the list.
  urlbox->setDuplicatesEnabled(true);
  urlbox->setFont(QFont(QStringLiteral("Arial"), 13));
  urlbox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  GoButton = named(new QPushButton(QStringLiteral("Go"), this), "GoButton");
  GoToPageButton = named(new QPushButton(QStringLiteral("Go to Any Page"), this), "GoToPageButton");
  PopupsButton =
      named(new QPushButton(QString::fromUtf8(kPopupsBlockedCaption), this), "PopupsButton");
  PopupsButton->setToolTip(QStringLiteral("Click to allow opening a link in a new window"));
  row->addWidget(urlbox, 1);
  row->addWidget(GoButton);
  row->addWidget(GoToPageButton);
  row->addWidget(PopupsButton);
  column->addLayout(row);

  // Picking an entry from the list navigates to it through urlboxSelect.
  connect(urlbox, &QComboBox::activated, this, &BrowserPane::urlboxSelect);
  // A typed key reaches the box itself (its line edit hands focus to it) and the line edit only
  // by a direct call past any filter; keys sent to the line edit reach it alone.
  urlbox->installEventFilter(this);
  urlbox->lineEdit()->installEventFilter(this);
  connect(GoButton, &QPushButton::clicked, this, &BrowserPane::GoButtonClick);
  connect(GoToPageButton, &QPushButton::clicked, this, &BrowserPane::GoToPageButtonClick);
  connect(PopupsButton, &QPushButton::clicked, this, &BrowserPane::PopupsButtonClick);
}

void BrowserPane::buildBottomRow(QBoxLayout *column) {
  // Kept as a member so addBottomRowButton and addBottomRowEnd can insert into the row later.
  bottomRow_ = new QHBoxLayout;
  LeftButton = named(paneArrowButton(Qt::LeftArrow, this), "LeftButton");
  RightButton = named(paneArrowButton(Qt::RightArrow, this), "RightButton");
  HomeButton = named(new QPushButton(QStringLiteral("Home"), this), "HomeButton");
  StopButton = named(new QPushButton(QStringLiteral("Stop"), this), "StopButton");
  RefreshButton = named(new QPushButton(QStringLiteral("Refresh"), this), "RefreshButton");
  NewWindowButton = named(new QPushButton(QStringLiteral("Open in IE"), this), "NewWindowButton");
  NewWindowButton->setToolTip(QStringLiteral("Open this page in the desktop's web browser"));
  SaveHTMLButton = named(new QPushButton(QStringLiteral("Save raw HTML"), this), "SaveHTMLButton");
  SaveMHTButton = named(new QPushButton(QStringLiteral("Save MHT format"), this), "SaveMHTButton");
  BrowserOpenButton =
      named(new QPushButton(QStringLiteral("Open File"), this), "BrowserOpenButton");
  // These three are never put in a layout. They stay hidden children of the pane, and their clicks
  // only forward to the menu actions.
  for (QPushButton *hidden : {SaveHTMLButton, SaveMHTButton, BrowserOpenButton}) hidden->hide();

  for (QWidget *button : std::initializer_list<QWidget *>{
           LeftButton, RightButton, HomeButton, StopButton, RefreshButton, NewWindowButton})
    bottomRow_->addWidget(button);
  // Counted before the stretch is added. With the six buttons above this is 6, so the first
  // feature button goes in at index 6, just left of the stretch.
  bottomRowButtons_ = bottomRow_->count();
  // The stretch pushes whatever addBottomRowEnd appends to the far right.
  bottomRow_->addStretch(1);
  column->addLayout(bottomRow_);

  connect(LeftButton, &QToolButton::clicked, this, &BrowserPane::LeftButtonClick);
  connect(RightButton, &QToolButton::clicked, this, &BrowserPane::RightButtonClick);
  connect(HomeButton, &QPushButton::clicked, this, &BrowserPane::HomeButtonClick);
  connect(StopButton, &QPushButton::clicked, this, &BrowserPane::StopButtonClick);
  connect(RefreshButton, &QPushButton::clicked, this, &BrowserPane::RefreshButtonClick);
  connect(NewWindowButton, &QPushButton::clicked, this, &BrowserPane::NewWindowButtonClick);
}

// The actions belong to the pane; the main window only places them in its menus.
void BrowserPane::buildCommands() {
  openPageCommand_ = named(new QAction(QStringLiteral("Open Page from Disk"), this),
                           "OpenPageMenuItem");
  savePageMHTCommand_ = named(new QAction(QStringLiteral("Save Current Page as MHT File"), this),
                              "SavePageMHTMenuItem");
  // The menu's raw-HTML item does what its name says: the same save as the hidden button.
  saveRawHTMLCommand_ =
      named(new QAction(QStringLiteral("Save Raw HTML"), this), "SaveRawHTMLMenuItem");
  connect(openPageCommand_, &QAction::triggered, this, &BrowserPane::BrowserOpenButtonClick);
  connect(savePageMHTCommand_, &QAction::triggered, this, &BrowserPane::SaveMHTButtonClick);
  connect(saveRawHTMLCommand_, &QAction::triggered, this, &BrowserPane::SaveHTMLButtonClick);
  // A hidden button's click triggers its action, so the button and the menu item run the same
  // handler once.
  connect(BrowserOpenButton, &QPushButton::clicked, openPageCommand_, &QAction::trigger);
  connect(SaveMHTButton, &QPushButton::clicked, savePageMHTCommand_, &QAction::trigger);
  connect(SaveHTMLButton, &QPushButton::clicked, saveRawHTMLCommand_, &QAction::trigger);
}

void BrowserPane::addBottomRowButton(QWidget *button) {
  button->setParent(this);
  // Inserting at the counter and then raising it keeps feature buttons in call order, all before
  // the stretch. A second call lands at index 7.
  bottomRow_->insertWidget(bottomRowButtons_++, button);
}

void BrowserPane::addBottomRowEnd(QWidget *control) {
  control->setParent(this);
  // Appended after the stretch, so it sits at the right end.
  bottomRow_->addWidget(control);
}

void BrowserPane::addOverlayPanel(QWidget *panel) {
  panel->setParent(this);
  // The panel is left out of the column layout so it can lie over the browser instead of taking
  // room in the column. It stays hidden until something shows it.
  panel->hide();
}

void BrowserPane::showMessage(const std::string &text) { context_.dialogs.showMessage(text); }

// --- Buttons ------------------------------------------------------------------------------------

void BrowserPane::GoButtonClick() { Webbrowser1->Navigate(urlbox->currentText().toStdString()); }

bool BrowserPane::eventFilter(QObject *watched, QEvent *event) {
  // The key itself, not the line edit's returnPressed, which the main window's relayed Ctrl+M
  // would fire a second time.
  if ((watched == urlbox || watched == urlbox->lineEdit()) && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent *>(event)->key();
    // The base filter's result lets the key go on, so the box still gets the Enter after the
    // navigation starts.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) GoButtonClick();
  }
  return QWidget::eventFilter(watched, event);
}

void BrowserPane::urlboxSelect(int index) {
  // An index outside the list, such as -1, falls back to the box's current text.
  const QString text = index >= 0 && index < urlbox->count() ? urlbox->itemText(index)
                                                             : urlbox->currentText();
  Webbrowser1->Navigate(text.toStdString());
}

void BrowserPane::GoToPageButtonClick() {
  std::string address;
  // Cancelling the input box leaves the pane where it was.
  if (context_.dialogs.inputBox("Browse to Page", "Enter Webpage Address", address, false))
    Webbrowser1->Navigate(address);
}

void BrowserPane::HomeButtonClick() { Webbrowser1->GoHome(); }

void BrowserPane::RefreshButtonClick() { Webbrowser1->Refresh2(); }

void BrowserPane::StopButtonClick() {
  Webbrowser1->Stop();
  // The blink timer keeps running: the dot turns red again until a navigation completes.
  emit busyStopped();
}

void BrowserPane::LeftButtonClick() {
  // GoBack reports false when the pane has nowhere to go back to; the user is told instead.
  if (!Webbrowser1->GoBack()) showMessage("Can't go back");
}

void BrowserPane::RightButtonClick() {
  if (!Webbrowser1->GoForward()) showMessage("Can't go forward");
}

void BrowserPane::NewWindowButtonClick() {
  // browse may be unset; then the button does nothing. The main window wraps it to show the
  // address when no browser takes it.
  if (context_.browse) context_.browse(Webbrowser1->LocationURL());
}

void BrowserPane::PopupsButtonClick() {
  // A reference into the shared state, so Webbrowser1NewWindow2 sees the new value at once.
  bool &blocked = context_.state.PopupsBlocked;
  blocked = !blocked;
  PopupsButton->setText(
      QString::fromUtf8(blocked ? kPopupsBlockedCaption : kPopupsAllowedCaption));
  PopupsButton->setToolTip(QString::fromUtf8(blocked ? kPopupsBlockedHint : kPopupsAllowedHint));
}

// --- Busy indication ----------------------------------------------------------------------------

void BrowserPane::BlinkTimerTimer() {
  // Each tick, every 125 ms, flips the phase and reports it.
  blinkPhase_ = !blinkPhase_;
  emit busyBlinked(blinkPhase_);
}

void BrowserPane::StopRedBlinkTimer() {
  BlinkTimer->stop();
  // Resetting the phase makes the next run of ticks start from the same phase.
  blinkPhase_ = false;
  emit busyEnded();
}

// --- The pane's events --------------------------------------------------------------------------

void BrowserPane::Webbrowser1BeforeNavigate2(const std::string &url) {
  // Whatever the box holds goes into its list first: typed text, the empty start, duplicates.
  const QString held = urlbox->currentText();
  // The old text goes into the list before it is replaced. If the box shows "a" and the pane
  // navigates to "b", the list gains "a" and the box shows "b". On the first navigation the empty
  // starting text is added.
  urlbox->addItem(held);
  urlbox->setEditText(QString::fromStdString(url));
  // Starting a running timer restarts its interval, so a new navigation restarts the blink count.
  BlinkTimer->start();
  emit busyStarted();
}

void BrowserPane::Webbrowser1CommandStateChange(QObject *sender, int command) {
  auto *browser = qobject_cast<BrowserControl *>(sender);
  // Only command -1 from a real BrowserControl is handled; anything else is ignored.
  if (browser == nullptr || command != -1) return;
  const DocumentSnapshot *document = Webbrowser1->Document();
  // No document yet, for example before the first page loads, means nothing to focus.
  if (document == nullptr) return;
  // Selected text takes the keyboard to the browser, so copying works at once.
  if (document->selectionType == "Text") browser->view()->setFocus();
}

void BrowserPane::Webbrowser1NewWindow2(NewWindowRequest &request) {
  // While blocked, the new window goes to the hidden control. Otherwise the request's target stays
  // as the caller set it.
  if (context_.state.PopupsBlocked) request.target = WebBrowser2;
}

// --- Saving and opening pages -------------------------------------------------------------------

void BrowserPane::SaveHTMLButtonClick() {
  // SaveDialog1 is the same record the main window hands to the notes and master-list panels, so
  // they share one folder and file name.
  FileDialogState &dialog = context_.state.SaveDialog1;
  // The previous name loses its folder through QFileInfo::fileName before SwapExtension gets it
  // with ".htm". The folder comes from initialDir instead.
  dialog.fileName = SwapExtension(
      QFileInfo(QString::fromStdString(dialog.fileName)).fileName().toStdString(), ".htm");
  if (!context_.dialogs.chooseSaveFile(dialog)) return;
  const std::string path = WithDefaultExtension(dialog.fileName, ".htm");
  WB_SaveAs_HTML(*Webbrowser1, path, context_.dialogs);
  // The folder of the saved file becomes the dialog's starting folder next time.
  dialog.initialDir = FolderOf(path);
}

void BrowserPane::SaveMHTButtonClick() {
  FileDialogState &dialog = context_.state.SaveDialog1;
  if (!context_.dialogs.chooseSaveFile(dialog)) return;
  const std::string path = WithDefaultExtension(dialog.fileName, ".mht");
  // Only the MHT save gets the context's runBlocking.
  WB_SaveAs_MHT(*Webbrowser1, path, context_.dialogs, context_.runBlocking);
  dialog.initialDir = FolderOf(path);
}

void BrowserPane::BrowserOpenButtonClick() {
  FileDialogState &dialog = context_.state.OpenDialog1;
  if (!context_.dialogs.chooseOpenFile(dialog)) return;
  Webbrowser1->Navigate("file://" + dialog.fileName);
}

}  // namespace trawlix

#include "moc_BrowserPane.cpp"
