#include "ui/main/MainWindow.h"

#include "platform/desktop/BrowserLauncher.h"
#include "platform/net/ServiceHosts.h"
#include "platform/settings/SettingsStore.h"
#include "platform/net/VisitedPageSender.h"
#include "browser/BrowserControl.h"
#include "ui/ProgramState.h"
#include "ui/history/HistoryWindow.h"
#include "ui/history/VisitIndexing.h"
#include "ui/history/VisitRecorder.h"
#include "ui/images/ImagesWindow.h"
#include "ui/main/BrowserPane.h"
#include "ui/main/EnterKeyRelay.h"
#include "ui/main/SearchPanel.h"
#include "ui/document/DocumentForm.h"
#include "ui/mail/MailerForm.h"
#include "ui/masterlist/KeptCopyOffer.h"
#include "ui/masterlist/MasterListPanel.h"
#include "ui/notes/NotesPanel.h"
#include "ui/preview/PreviewWindow.h"
#include "ui/results/ResultsWindow.h"
#include "ui/sources/SearchSourcesDialog.h"
#include "ui/suggestions/SuggestionsWindow.h"
#include "ui/widgets/FocusTrail.h"
#include "ui/widgets/Named.h"
#include "ui/widgets/WidgetStyle.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace trawlix {

namespace {

const QColor kSkyBlue(166, 202, 240);

// A menu item, named for the code and the tests that find it.
QAction *namedItem(QMenu *menu, const char *caption, const char *name) {
  return named(menu->addAction(QString::fromUtf8(caption)), name);
}

}  // namespace

TForm1::TForm1(MainWindowContext context, QWidget *parent)
    : QMainWindow(parent), context_(std::move(context)), state_(context_.state) {
  setObjectName(QStringLiteral("Form1"));
  // An address that no web browser takes is shown to the user, who can copy it from there.
  if (context_.browse)
    context_.browse = [browse = context_.browse, &dialogs = context_.dialogs](const std::string &url) {
      if (browse(url)) return true;
      dialogs.showMessage(NoBrowserMessage(url));
      return false;
    };
  setWindowTitle(QString::fromUtf8(kCaption));
  resize(1013, 727);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kSkyBlue);
  setPalette(palette);
  setAutoFillBackground(true);

  auto *central = new QWidget(this);
  auto *column = new QVBoxLayout(central);
  column->setContentsMargins(4, 4, 4, 4);
  setCentralWidget(central);
  buildTopRow(column);
  driver_ = std::make_unique<SearchDriver>(
      state_.store, SearchViews{*searchPanel_, *this, searchPanel_, this},
      [this] { return state_.accessKey.GoogleKey(); }, state_.hosts);
  if (context_.runBlocking) driver_->setRunner(context_.runBlocking);
  browserPane_ = new BrowserPane({state_, context_.dialogs, context_.settings, context_.browse,
                                  context_.runBlocking, context_.browserProfile},
                                 central);
  column->addWidget(browserPane_, 1);
  buildBottomRowButtons();
  buildNotes();
  buildMenus();
  buildMasterList();

  // Ctrl+L works wherever the program has the focus while the main window is active.
  HotKey = named(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this), "HotKey");
  HotKey->setContext(Qt::ApplicationShortcut);
  HotKey->setEnabled(false);
  connect(HotKey, &QShortcut::activated, LinksMenuItem, &QAction::trigger);

  // Enter in the notes starts a new line and nothing else.
  enterKeyRelay_ = new EnterKeyRelay(this, [this] { return RichEditPanel->editorHasFocus(); });

  focusTrail_ = new FocusTrail(this);
  FormCreate();
  createToolWindows();
  connectPanels();
  buildIndexStatus();
  restorePlaces();
}

TForm1::~TForm1() {
  // The pane goes down with the window's children, after this window's own parts: whatever it
  // reports on its way out must not reach handlers of a window that is half gone.
  disconnect(&browserPane_->pane(), nullptr, this, nullptr);
  disconnect(&browserPane_->pane(), nullptr, searchPanel_, nullptr);
  disconnect(browserPane_, nullptr, this, nullptr);
}

void TForm1::buildTopRow(QVBoxLayout *column) {
  auto *row = new QHBoxLayout;
  column->addLayout(row);
  searchPanel_ = new SearchPanel(state_, *this, centralWidget());
  row->addWidget(searchPanel_);
  row->addStretch(1);
  // The column of buttons at the top right; features add theirs below "License Key".
  topButtons_ = new QVBoxLayout;
  KeyButton = named(new QPushButton(QStringLiteral("License Key"), centralWidget()), "KeyButton");
  connect(KeyButton, &QPushButton::clicked, this, [this] { state_.accessKey.KeyButtonClick(); });
  topButtons_->addWidget(KeyButton);
  topButtons_->addStretch(1);
  row->addLayout(topButtons_);
}

void TForm1::addTopRowButton(QWidget *button) {
  button->setParent(centralWidget());
  topButtons_->insertWidget(topButtons_->count() - 1, button);
}

void TForm1::buildBottomRowButtons() {
  DocumentButton = named(new QPushButton(QStringLiteral("Document")), "DocumentButton");
  buildPreviewMenu();
  ResultsButton = named(new QPushButton(QStringLiteral("Result SHOW/HIDE")), "ResultsButton");
  // Shows or hides the results window as it stands, leaving the "Results" toggle alone.
  connect(ResultsButton, &QPushButton::clicked, this,
          [this] { ArrayListForm->setVisible(!ArrayListForm->isVisible()); });
  browserPane_->addBottomRowButton(DocumentButton);
  browserPane_->addBottomRowButton(ResultsButton);
  SourceButton = named(new QPushButton(QStringLiteral("Source")), "SourceButton");
  browserPane_->addBottomRowButton(SourceButton);
  SourceButton->hide();
  ImagesFormButton = named(new QPushButton(QStringLiteral("Images")), "ImagesFormButton");
  browserPane_->addBottomRowButton(ImagesFormButton);
  SendpageButton = named(new QPushButton(QStringLiteral("Send Page")), "SendpageButton");
  connect(SendpageButton, &QPushButton::clicked, this, [this] { EmailPageMenuItem->trigger(); });
  browserPane_->addBottomRowButton(SendpageButton);
  SendpageButton->hide();

  CloseProgButton =
      named(redBoldButton(QStringLiteral("EXIT PROGRAM"), nullptr), "CloseProgButton");
  QPalette face = CloseProgButton->palette();
  face.setColor(QPalette::Button, QColor(255, 160, 160));
  CloseProgButton->setPalette(face);
  CloseProgButton->setAutoFillBackground(true);
  connect(CloseProgButton, &QPushButton::clicked, this, &TForm1::CloseProgButtonClick);
  browserPane_->addBottomRowEnd(CloseProgButton);
}

void TForm1::buildNotes() {
  RichEditPanel = new NotesPanel(
      {context_.dialogs, state_.SaveDialog1, state_.OpenDialog1, state_.ProgramDir()}, browserPane_);
  browserPane_->addOverlayPanel(RichEditPanel);
  RichEditPanel->placeOver(&browserPane_->pane());
  MemoButton = named(new QPushButton(QStringLiteral("Memo")), "MemoButton");
  browserPane_->addBottomRowButton(MemoButton);
}

void TForm1::SearchSourcesMenuItemClick() {
  SearchSourcesDialog dialog(context_.settings, this);
  if (dialog.exec() != QDialog::Accepted || !dialog.changed() || !context_.sourcesChanged) return;
  // The next search goes to the new sources; what the last one said no longer holds.
  showSearchComments(std::string());
  if (const std::string text = context_.sourcesChanged(); !text.empty())
    context_.dialogs.showMessage(text);
}

void TForm1::buildPreviewMenu() {
  // The "Document" button's context menu sets how the preview follows the mouse.
  PreviewButtonPopup = named(new QMenu(DocumentButton), "PreviewButtonPopup");
  QuickLink1 = named(PreviewButtonPopup->addAction(QStringLiteral("Quick Link")), "QuickLink1");
  Clicktolink1 =
      named(PreviewButtonPopup->addAction(QStringLiteral("Click to Link")), "Clicktolink1");
  QuickLink1->setCheckable(true);
  Clicktolink1->setCheckable(true);
  PreviewModeGroup = new QActionGroup(PreviewButtonPopup);
  PreviewModeGroup->addAction(QuickLink1);
  PreviewModeGroup->addAction(Clicktolink1);
  connect(PreviewModeGroup, &QActionGroup::triggered, this,
          [this](QAction *mode) { state_.QuickLinkMode = mode == QuickLink1; });
  DocumentButton->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(DocumentButton, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    PreviewButtonPopup->popup(DocumentButton->mapToGlobal(at));
  });
}

// The whole menu bar, in one place. A feature puts its action where its placeholder item is.
void TForm1::buildMenus() {
  QMenu *file = named(menuBar()->addMenu(QStringLiteral("File")), "FileMenu");
  file->addAction(browserPane_->OpenPageMenuItem());
  OpenMemoMenuItem = namedItem(file, "Open Memo", "OpenMemoMenuItem");
  SaveMemoPlainMenuItem = namedItem(file, "Save Memo Plain Text", "SaveMemoPlainMenuItem");
  SaveMemoRichMenuItem = namedItem(file, "Save Memo Rich Text", "SaveMemoRichMenuItem");
  connect(OpenMemoMenuItem, &QAction::triggered, RichEditPanel, &NotesPanel::MemoLoadButtonClick);
  connect(SaveMemoPlainMenuItem, &QAction::triggered, RichEditPanel,
          &NotesPanel::SavePlainButtonClick);
  connect(SaveMemoRichMenuItem, &QAction::triggered, RichEditPanel,
          &NotesPanel::MemoSaveButtonClick);
  file->addSeparator();
  SearchSourcesMenuItem = namedItem(file, "Search Sources...", "SearchSourcesMenuItem");
  connect(SearchSourcesMenuItem, &QAction::triggered, this, &TForm1::SearchSourcesMenuItemClick);

  QMenu *html = named(menuBar()->addMenu(QStringLiteral("HTML")), "HTMLMenu");
  AddPageMenuItem = namedItem(html, "Add Page to Master List", "AddPageMenuItem");
  connect(AddPageMenuItem, &QAction::triggered, this, [this] {
    state_.AddToMasterList(Webbrowser1().LocationName(), Webbrowser1().LocationURL());
  });
  MakePageMasterListMenuItem =
      namedItem(html, "Make Web Page of Master List", "MakePageMasterListMenuItem");
  CopyMasterListButton = namedItem(html, "Copy Master List HTML to Clipboard", "CopyMasterListButton");
  html->addAction(browserPane_->SavePageMHTMenuItem());
  html->addAction(browserPane_->SaveRawHTMLMenuItem());
  EmailPageMenuItem = namedItem(html, "Email Current Page as MHT Attachment", "EmailPageMenuItem");
  // Saves the page in the pane as "mailpage.mht" and opens the mail window with it attached.
  connect(EmailPageMenuItem, &QAction::triggered, this, [this] {
    MailerForm->SendPage(browserPane_->pane(), state_.dataFile("mailpage.mht"));
  });

  QMenu *window = named(menuBar()->addMenu(QStringLiteral("Window")), "WindowMenu");
  ResultsMenuItem = namedItem(window, "Results", "ResultsMenuItem");
  connect(ResultsMenuItem, &QAction::triggered, this, &TForm1::ShowArrayListButtonClick);
  // The button and the menu item are one command.
  MemoMenuItem = namedItem(window, "Memo", "MemoMenuItem");
  connect(MemoMenuItem, &QAction::triggered, RichEditPanel, &NotesPanel::RichmemoButtonClick);
  connect(MemoButton, &QPushButton::clicked, MemoMenuItem, &QAction::trigger);
  LinksMenuItem = namedItem(window, "Links on Current Page", "LinksMenuItem");
  connect(LinksMenuItem, &QAction::triggered, this, &TForm1::LinksMenuItemClick);
  DocumentMenuItem = namedItem(window, "Document", "DocumentMenuItem");
  MasterListMenuItem = namedItem(window, "Master List of URLs", "MasterListMenuItem");
  SuggestionsMenuItem = namedItem(window, "Google Search Suggestions", "SuggestionsMenuItem");
  // The button and the menu item are one command.
  ImagesMenuItem = namedItem(window, "Images", "ImagesMenuItem");
  connect(ImagesMenuItem, &QAction::triggered, this, &TForm1::ImagesFormButtonClick);
  connect(ImagesFormButton, &QPushButton::clicked, ImagesMenuItem, &QAction::trigger);
  HistoryMenuItem = namedItem(window, "URL History", "HistoryMenuItem");

  QMenu *help = named(menuBar()->addMenu(QStringLiteral("Help")), "HelpMenu");
  BasicHelpMenuItem = namedItem(help, "Basics", "BasicHelpMenuItem");
  AdvancedHelpMenuItem = namedItem(help, "Advanced", "AdvancedHelpMenuItem");
  GetKeyMenuItem = namedItem(help, "Get Google Licence Key", "GetKeyMenuItem");
  connect(BasicHelpMenuItem, &QAction::triggered, this, &TForm1::BasicHelpMenuItemClick);
  connect(AdvancedHelpMenuItem, &QAction::triggered, this,
          [this] { showMessage(kAdvancedHelpMessage); });
  connect(GetKeyMenuItem, &QAction::triggered, this,
          [this] { state_.accessKey.GetKeyMenuItemClick(context_.browse); });
}

// The master list panel over the browser pane, its menu items and the buttons that add to it.
void TForm1::buildMasterList() {
  MasterListPanel_ = new MasterListPanel(
      {context_.dialogs, state_.masterList(), state_.store, state_.SaveDialog1, state_.ProgramDir(),
       [this](const std::string &url) { Webbrowser1().Navigate(url); },
       // The preview window shows the row; whether the preview is in use stays as it was.
       [this](const std::string &url) { PreviewForm->PreviewURL(url); },
       ReadKeptCopySettings(context_.settings), &state_.visitedPages()});
  browserPane_->addOverlayPanel(MasterListPanel_);
  // HTML > Export Master List and Import: the panel's own items.
  QMenu *html = menuBar()->findChild<QMenu *>(QStringLiteral("HTMLMenu"));
  html->addMenu(MasterListPanel_->ExportMasterListMenu());
  html->addAction(MasterListPanel_->ImportMasterListMenuItem());
  // A page of the list that the web lost: its kept copy is offered.
  OfferKeptCopiesOnFailedLoads(browserPane_->pane(), *MasterListPanel_);
  MasterListPanel_->placeOver(&browserPane_->pane());
  connect(MakePageMasterListMenuItem, &QAction::triggered, MasterListPanel_,
          &MasterListPanel::LMDButton2Click);
  connect(CopyMasterListButton, &QAction::triggered, MasterListPanel_,
          &MasterListPanel::CopyMasterListButtonClick);
  connect(MasterListMenuItem, &QAction::triggered, MasterListPanel_,
          &MasterListPanel::MasterListMenuItemClick);

  UpperAddButton = named(new QPushButton(QStringLiteral("Add Current Page to Master List")),
                         "UpperAddButton");
  connect(UpperAddButton, &QPushButton::clicked, AddPageMenuItem, &QAction::trigger);
  addTopRowButton(UpperAddButton);
  LMDButton1 = named(new QPushButton(QStringLiteral("Add page to Master List"), centralWidget()),
                     "LMDButton1");
  LMDButton2 = named(
      new QPushButton(QStringLiteral("Make HTML page of Master List"), centralWidget()), "LMDButton2");
  LMDButton1->hide();
  LMDButton2->hide();
  connect(LMDButton1, &QPushButton::clicked, AddPageMenuItem, &QAction::trigger);
  connect(LMDButton2, &QPushButton::clicked, MakePageMasterListMenuItem, &QAction::trigger);
}

// The tool windows, created hidden after the start-up steps, each with the context it needs.
void TForm1::createToolWindows() {
  const ToolWindowContext tools{state_, context_.dialogs, *this, *this, context_.browserProfile};
  ImagesForm = new TImagesForm(
      ImagesContext{context_.dialogs, state_.ProgramDir(),
                    [this] { return Webbrowser1().LocationURL(); },
                    [this] { return Webbrowser1().Document(); }, context_.runBlocking,
                    context_.browserProfile, &state_.visits()},
      this);
  MailerForm = new TMailerForm(MailerContext{context_.dialogs, state_.mailSettings,
                                             context_.settings.folder(), context_.runBlocking, {}},
                               this);
  ArrayListForm = new TArrayListForm(tools);
  PreviewForm = new TPreviewForm(tools);
  SuggestionsContext suggestions;
  suggestions.searchText = [this] { return searchPanel_->searchText(); };
  suggestions.setSearchText = [this](const std::string &text) { searchPanel_->setSearchText(text); };
  suggestions.doSearch = [this] { DoSearchButtonClick(); };
  suggestions.hosts = [this] { return state_.hosts; };
  if (context_.runBlocking) suggestions.runBlocking = context_.runBlocking;
  Form3 = new TForm3(std::move(suggestions), this);
  connect(SuggestionsMenuItem, &QAction::triggered, Form3, &TForm3::ShowForSearchText);
  // Clearing the history clears the visited pages from the local search index too.
  Form4 = new TForm4({tools, state_.urlHistory(), [this] { state_.visitedPages().clear(); }});
  connect(HistoryMenuItem, &QAction::triggered, Form4, &QDialog::exec);
  // "History" and Window > URL History are one command.
  HistoryButton = named(new QPushButton(QStringLiteral("History")), "HistoryButton");
  connect(HistoryButton, &QPushButton::clicked, HistoryMenuItem, &QAction::trigger);
  addTopRowButton(HistoryButton);
  DocumentForm = new TDocumentForm(
      {tools,
       [this](const std::vector<std::string> &phrases) {
         searchPanel_->addPhrasesToHistory(phrases);
       },
       [this](const std::string &phrase) {
         searchPanel_->setSearchText(phrase);
         DoSearchButtonClick();
       }});
  connectDocumentWindow();
}

void TForm1::connectDocumentWindow() {
  // The button and the menu item are one command.
  connect(DocumentMenuItem, &QAction::triggered, DocumentForm, &TDocumentForm::DocumentButtonClick);
  connect(DocumentButton, &QPushButton::clicked, DocumentMenuItem, &QAction::trigger);
  connect(DocumentForm, &TDocumentForm::DocShownChanged, this, [this](bool shown) {
    DocumentButton->setText(shown ? QStringLiteral("Hide Doc") : QStringLiteral("Show Doc"));
  });
  connect(SourceButton, &QPushButton::clicked, DocumentForm, &TDocumentForm::ShowWindow);
  connect(&Webbrowser1(), &BrowserControl::DownloadComplete, DocumentForm,
          &TDocumentForm::ResetStripMode);
}

void TForm1::ImagesFormButtonClick() {
  OpenImagesWindow(*ImagesForm, context_.dialogs, Webbrowser1().Document());
}

// Carries the panels' news to the windows that follow them.
void TForm1::connectPanels() {
  SearchPanel *search = searchPanel_;
  connect(search, &SearchPanel::DoSearchClicked, this, &TForm1::DoSearchButtonClick);
  connect(search, &SearchPanel::DoSearchFromClicked, this, &TForm1::DoSearchFromButtonClick);
  connect(search, &SearchPanel::ClearAllClicked, this, [this] { driver_->ClearAllButtonClick(); });
  connect(search, &SearchPanel::resultOnView, this, &TForm1::showResultOnView);
  connect(search, &SearchPanel::SuggestionsClicked, SuggestionsMenuItem, &QAction::trigger);

  // The busy indication: the main window's dot and the results window's dot blink in opposite
  // phase, both red as a navigation starts.
  BrowserPane *pane = browserPane_;
  connect(pane, &BrowserPane::busyStarted, this, [this] {
    searchPanel_->setBusyDot(true);
    ArrayListForm->setBusy(true, false);
  });
  connect(pane, &BrowserPane::busyBlinked, this, [this](bool phase) {
    searchPanel_->setBusyDot(phase);
    ArrayListForm->setBusy(true, phase);
  });
  connect(pane, &BrowserPane::busyStopped, search, [search] { search->setBusyDot(false); });
  connect(pane, &BrowserPane::busyEnded, this, [this] {
    searchPanel_->setBusyDot(false);
    ArrayListForm->setBusy(false, false);
  });

  BrowserControl *browser = &pane->pane();
  connect(browser, &BrowserControl::NavigateComplete2, this,
          &TForm1::Webbrowser1NavigateComplete2);
  IndexPagesVisitedIn(*browser, state_.visitedPages(), this);
  connect(browser, &BrowserControl::StatusTextChange, this, &TForm1::Webbrowser1StatusTextChange);
  // The box waits until the engine's report has run its course.
  connect(browser, &BrowserControl::NavigateError, this,
          [this](const std::string &url) {
            QTimer::singleShot(0, this, [this, url] { Webbrowser1NavigateError(url); });
          });
  connect(browser, &BrowserControl::DownloadBegin, search, &SearchPanel::pageDownloadBegin);
  connect(browser, &BrowserControl::DownloadComplete, search, &SearchPanel::pageDownloadComplete);
  connect(browser, &BrowserControl::ProgressChange, search, &SearchPanel::pageProgressChange);
}

// --- Commands -----------------------------------------------------------------------------------

void TForm1::DoSearchButtonClick() {
  if (!searchServiceReady()) return;
  if (driver_->DoSearchButtonClick()) tellIfIndexStillBuilding();
}

void TForm1::DoSearchFromButtonClick() {
  if (!searchServiceReady()) return;
  if (driver_->DoSearchFromButtonClick()) tellIfIndexStillBuilding();
}

bool TForm1::searchServiceReady() {
  if (!context_.beforeSearch) return true;
  const std::string problem = context_.beforeSearch();
  if (problem.empty()) return true;
  context_.dialogs.showMessage(problem);
  return false;
}

void TForm1::BasicHelpMenuItemClick() {
  browseURL(HostBase(state_.hosts.help, "http") + "/pub/trawlix/Trawlix.htm");
}

void TForm1::CloseProgButtonClick() {
  // Ends at once: the window is not closed, so none of the user's work is saved. The windows'
  // places are no work of the user's, and are kept as on any other way out.
  savePlaces();
  QCoreApplication::exit(0);
}

}  // namespace trawlix

#include "moc_MainWindow.cpp"
