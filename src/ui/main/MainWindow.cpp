#include "ui/MainWindow.h"

#include "platform/Dialogs.h"
#include "platform/ServiceHosts.h"
#include "platform/TextFile.h"
#include "platform/browser/BrowserControl.h"
#include "text/CommonWords.h"
#include "ui/EnterKeyRelay.h"
#include "ui/Indicators.h"
#include "ui/TrackBar.h"
#include "ui/WidgetStyle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace trawlix {

namespace {

const QColor kSkyBlue(166, 202, 240);
const QColor kSilver(192, 192, 192);

QLabel *valueLabel(QWidget *parent) {
  auto *label = new QLabel(QStringLiteral("0"), parent);
  QFont font = label->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.3);
  label->setFont(font);
  return label;
}

}  // namespace

TForm1::TForm1(MainWindowContext context, QWidget *parent)
    : QMainWindow(parent), context_(std::move(context)),
      accessKey_(context_.settings, context_.dialogs),
      driver_(store_, *this, [this] { return accessKey_.GoogleKey(); },
              AccessKey::KeyAccountPage()) {
  if (context_.runBlocking) driver_.setRunner(context_.runBlocking);
  setWindowTitle(QString::fromUtf8(kCaption));
  resize(1013, 727);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, kSkyBlue);
  setPalette(palette);
  setAutoFillBackground(true);

  auto *central = new QWidget(this);
  auto *column = new QVBoxLayout(central);
  column->setContentsMargins(4, 4, 4, 4);
  auto *top = new QHBoxLayout;
  column->addLayout(top);
  auto *topWidget = new QWidget(central);
  top->addWidget(topWidget, 1);
  buildSearchPanel(topWidget);
  buildTopRow(topWidget);
  buildBrowserPanel(central);
  column->addWidget(BrowserPanel, 1);
  setCentralWidget(central);
  buildMenus();
  connectBrowser();

  // Ctrl+L works wherever the program has the focus while the main window is active.
  HotKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_L), this);
  HotKey->setContext(Qt::ApplicationShortcut);
  HotKey->setEnabled(false);
  connect(HotKey, &QShortcut::activated, this, &TForm1::HotKeyPressed);

  enterKeyRelay_ = new EnterKeyRelay(this, [] { return false; });

  FormCreate();
  createToolWindows();
}

TForm1::~TForm1() {
  // The pane goes down with the window's children, after this window's own parts: whatever it
  // reports on its way out must not reach handlers of a window that is half gone.
  disconnect(Webbrowser1, nullptr, this, nullptr);
}

void TForm1::buildSearchPanel(QWidget *parent) {
  auto *row = new QHBoxLayout(parent);
  row->setContentsMargins(0, 0, 0, 0);
  auto *SearchPanel = new QFrame(parent);
  SearchPanel->setFrameShape(QFrame::Panel);
  SearchPanel->setAutoFillBackground(true);
  QPalette panelPalette = SearchPanel->palette();
  panelPalette.setColor(QPalette::Window, kSilver);
  SearchPanel->setPalette(panelPalette);
  row->addWidget(SearchPanel);

  auto *grid = new QGridLayout(SearchPanel);
  auto *SearchLabel = new QLabel(QStringLiteral("Search for:"), SearchPanel);
  makeRedBold(SearchLabel, QPalette::WindowText);

  SearchEdit1 = new QComboBox(SearchPanel);
  SearchEdit1->setEditable(true);
  SearchEdit1->setInsertPolicy(QComboBox::NoInsert);  // the history decides what goes in
  SearchEdit1->setMinimumWidth(300);
  SearchEdit1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

  DoSearchButton2 = redBoldButton(QStringLiteral("Do Search"), SearchPanel);
  DoSearchButton = new QPushButton(QStringLiteral("Do Search"), SearchPanel);
  DoSearchButton->hide();
  // "Clear Results": every search clears first, so its own button stays hidden.
  ClearAllButton = new QPushButton(QStringLiteral("Clear Results"), SearchPanel);
  ClearAllButton->hide();
  connect(ClearAllButton, &QPushButton::clicked, this, [this] { driver_.ClearAllButtonClick(); });
  DoSearchFromButton = new QPushButton(QStringLiteral("Do Search Starting At:"), SearchPanel);
  StartIndexSpinEdit = new QSpinBox(SearchPanel);
  StartIndexSpinEdit->setRange(0, 10000);
  StartIndexSpinEdit->setSingleStep(10);
  StartIndexSpinEdit->setValue(30);
  StartIndexSpinEdit->setFont(QFont(QStringLiteral("Arial"), 13));

  IndexSlider = new TrackBar(SearchPanel);
  IndexSlider->setRange(0, 1000);
  IndexSlider->setValue(0);

  grid->addWidget(SearchLabel, 0, 0);
  grid->addWidget(SearchEdit1, 0, 1, 1, 3);
  grid->addWidget(DoSearchButton2, 1, 0);
  grid->addWidget(DoSearchFromButton, 1, 1);
  grid->addWidget(StartIndexSpinEdit, 1, 2);
  grid->addWidget(IndexSlider, 2, 0, 1, 3);
  buildStepControls(SearchPanel);
  auto *arrows = new QHBoxLayout;
  arrows->addWidget(LeftArrow);
  arrows->addWidget(JvShape1);
  arrows->addWidget(RightArrow);
  grid->addLayout(arrows, 1, 3);
  grid->addWidget(SliderGOButton, 2, 3);

  ControlsPopup = new QMenu(SearchPanel);
  ClearSearchListMenuItem = ControlsPopup->addAction(QStringLiteral("Clear Search List"));
  connect(ClearSearchListMenuItem, &QAction::triggered, this,
          &TForm1::ClearSearchListMenuItemClick);
  SearchPanel->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(SearchPanel, &QWidget::customContextMenuRequested, this,
          [this, SearchPanel](const QPoint &at) { ControlsPopup->popup(SearchPanel->mapToGlobal(at)); });

  connect(DoSearchButton2, &QPushButton::clicked, this, &TForm1::DoSearchButtonClick);
  connect(DoSearchButton, &QPushButton::clicked, this, &TForm1::DoSearchButtonClick);
  connect(DoSearchFromButton, &QPushButton::clicked, this, &TForm1::DoSearchFromButtonClick);

  NumResultsEdit2 = new QSpinBox(parent);
  NumResultsEdit2->setRange(10, 500);
  NumResultsEdit2->setSingleStep(10);
  NumResultsEdit2->setValue(30);
  row->addWidget(NumResultsEdit2, 0, Qt::AlignTop);
}

void TForm1::buildTopRow(QWidget *parent) {
  auto *row = static_cast<QHBoxLayout *>(parent->layout());
  auto *indexes = new QGridLayout;
  indexes->addWidget(new QLabel(QStringLiteral("Our Index:"), parent), 0, 0);
  ArrayIndexValueLabel = valueLabel(parent);
  indexes->addWidget(ArrayIndexValueLabel, 0, 1);
  indexes->addWidget(new QLabel(QStringLiteral("Google Index:"), parent), 1, 0);
  GoogleIndexValueLabel = valueLabel(parent);
  indexes->addWidget(GoogleIndexValueLabel, 1, 1);
  ProgressBar1 = new QProgressBar(parent);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->hide();
  indexes->addWidget(ProgressBar1, 2, 0, 1, 2);
  indexes->setRowStretch(3, 1);
  row->addLayout(indexes);
  row->addStretch(1);

  auto *buttons = new QVBoxLayout;
  KeyButton = new QPushButton(QStringLiteral("License Key"), parent);
  connect(KeyButton, &QPushButton::clicked, this, &TForm1::KeyButtonClick);
  buttons->addWidget(KeyButton);
  buttons->addStretch(1);
  row->addLayout(buttons);
}

void TForm1::buildMenus() {
  QMenu *file = menuBar()->addMenu(QStringLiteral("File"));
  connect(file->addAction(QStringLiteral("Open Page from Disk")), &QAction::triggered, this,
          &TForm1::OpenPageMenuItemClick);
  file->addAction(QStringLiteral("Open Memo"));
  file->addAction(QStringLiteral("Save Memo Plain Text"));
  file->addAction(QStringLiteral("Save Memo Rich Text"));

  QMenu *html = menuBar()->addMenu(QStringLiteral("HTML"));
  AddPageMenuItem = html->addAction(QStringLiteral("Add Page to Master List"));
  connect(AddPageMenuItem, &QAction::triggered, this, &TForm1::AddPageMenuItemClick);
  html->addAction(QStringLiteral("Make Web Page of Master List"));
  html->addAction(QStringLiteral("Copy Master List HTML to Clipboard"));
  connect(html->addAction(QStringLiteral("Save Current Page as MHT File")), &QAction::triggered,
          this, &TForm1::SavePageMHTMenuItemClick);
  // The menu's raw-HTML item does what its name says: the same save as the hidden button.
  connect(html->addAction(QStringLiteral("Save Raw HTML")), &QAction::triggered, this,
          &TForm1::SaveHTMLButtonClick);
  html->addAction(QStringLiteral("Email Current Page as MHT Attachment"));

  QMenu *window = menuBar()->addMenu(QStringLiteral("Window"));
  ResultsMenuItem = window->addAction(QStringLiteral("Results"));
  connect(ResultsMenuItem, &QAction::triggered, this, &TForm1::ResultsMenuItemClick);
  window->addAction(QStringLiteral("Memo"));
  LinksMenuItem = window->addAction(QStringLiteral("Links on Current Page"));
  connect(LinksMenuItem, &QAction::triggered, this, &TForm1::LinksMenuItemClick);
  DocumentMenuItem = window->addAction(QStringLiteral("Document"));
  DocumentMenuItem->setEnabled(false);
  window->addAction(QStringLiteral("Master List of URLs"));
  window->addAction(QStringLiteral("Google Search Suggestions"));

  QMenu *help = menuBar()->addMenu(QStringLiteral("Help"));
  BasicHelpMenuItem = help->addAction(QStringLiteral("Basics"));
  AdvancedHelpMenuItem = help->addAction(QStringLiteral("Advanced"));
  GetKeyMenuItem = help->addAction(QStringLiteral("Get Google Licence Key"));
  connect(BasicHelpMenuItem, &QAction::triggered, this, &TForm1::BasicHelpMenuItemClick);
  connect(AdvancedHelpMenuItem, &QAction::triggered, this, &TForm1::AdvancedHelpMenuItemClick);
  connect(GetKeyMenuItem, &QAction::triggered, this, &TForm1::GetKeyMenuItemClick);
}

// --- Start-up, activation, shutdown -------------------------------------------------------------

void TForm1::FormCreate() {
  store_.ClearResultsArray();
  masterListPage_ = dataFile("testpage.htm");
  SaveDialog1.initialDir = context_.programDir;
  const std::string historyFile = dataFile("searches.txt");
  if (QFileInfo::exists(QString::fromStdString(historyFile))) {
    try {
      history_.load(historyFile);
    } catch (const FileError &e) {
      context_.dialogs.showError(e.what());
    }
    for (const std::string &phrase : history_.entries())
      SearchEdit1->addItem(QString::fromStdString(phrase));
    SearchEdit1->setCurrentIndex(-1);
    SearchEdit1->setEditText(QString());
  }
  mailPage_ = dataFile("mailpage.mht");
  commonWordsFile_ = dataFile("CommonWords.txt");
  MasterListGrid->setItem(0, 0, new QTableWidgetItem(QStringLiteral("LINK TITLE")));
  MasterListGrid->setItem(0, 1, new QTableWidgetItem(QStringLiteral("LINK URL")));
  MasterListGrid->setItem(0, 2, new QTableWidgetItem(QStringLiteral("DESCRIPTION")));
  accessKey_.StartupStep();
  QDir::setCurrent(QString::fromStdString(context_.programDir));
}

void TForm1::loadCommonWords() {
  if (!QFileInfo::exists(QString::fromStdString(commonWordsFile_))) return;
  try {
    commonWords_.clear();
    for (const std::string &word : NormalizeCommonWords(ReadTextLines(commonWordsFile_)))
      commonWords_.append(QString::fromStdString(word));
  } catch (const FileError &e) {
    context_.dialogs.showError(e.what());
  }
}

void TForm1::FormActivate() {
  HotKey->setEnabled(true);
  loadCommonWords();
  move(0, pos().y());
  accessKey_.OnActivated();
}

void TForm1::FormDeactivate() {
  HotKey->setEnabled(false);
  accessKey_.OnDeactivated();
}

void TForm1::FormClose() {
  HotKey->setEnabled(false);
  try {
    history_.save(dataFile("searches.txt"));
  } catch (const FileError &e) {
    context_.dialogs.showError(e.what());
  }
}

void TForm1::changeEvent(QEvent *event) {
  QMainWindow::changeEvent(event);
  if (event->type() != QEvent::ActivationChange) return;
  if (isActiveWindow())
    FormActivate();
  else
    FormDeactivate();
}

void TForm1::closeEvent(QCloseEvent *event) {
  FormClose();
  event->accept();
  // Closing the main window ends the program, whatever other windows are up.
  QCoreApplication::quit();
}

void TForm1::CloseProgButtonClick() {
  // Ends at once: the window is not closed, so nothing is saved.
  QCoreApplication::exit(0);
}

// --- Handlers -------------------------------------------------------------------------------

void TForm1::DoSearchButtonClick() { driver_.DoSearchButtonClick(); }

void TForm1::DoSearchFromButtonClick() { driver_.DoSearchFromButtonClick(); }

void TForm1::ClearSearchListMenuItemClick() {
  history_.clear();
  SearchEdit1->clear();
  SearchEdit1->setEditText(QString());
}

void TForm1::KeyButtonClick() { accessKey_.KeyButtonClick(); }

void TForm1::GetKeyMenuItemClick() { accessKey_.GetKeyMenuItemClick(context_.browse); }

void TForm1::BasicHelpMenuItemClick() {
  browseURL(HostBase(CurrentHosts().help, "http") + "/pub/trawlix/Trawlix.htm");
}

void TForm1::AdvancedHelpMenuItemClick() { showMessage(kAdvancedHelpMessage); }

// --- What a search shows ----------------------------------------------------------------------

std::string TForm1::searchText() const { return SearchEdit1->currentText().toStdString(); }

int TForm1::resultsWanted() const { return NumResultsEdit2->value(); }

int TForm1::startIndex() const { return StartIndexSpinEdit->value(); }

void TForm1::addToHistory(const std::string &phrase) {
  const QString typed = SearchEdit1->currentText();
  const std::size_t at = history_.add(phrase);
  SearchEdit1->insertItem(static_cast<int>(at), QString::fromStdString(phrase));
  SearchEdit1->setEditText(typed);
}

void TForm1::showProgress(int maximum) {
  ProgressBar1->setRange(0, maximum);
  ProgressBar1->show();
}

void TForm1::setProgress(int position) { ProgressBar1->setValue(position); }

void TForm1::hideProgress() { ProgressBar1->hide(); }

void TForm1::setArrayIndexValue(int value) { ArrayIndexValueLabel->setNum(value); }

void TForm1::setGoogleIndexValue(int value) { GoogleIndexValueLabel->setNum(value); }

void TForm1::setSliderMaximum(int maximum) {
  // A range of one position or none is refused; the slider keeps the range it had.
  IndexSlider->setMax(maximum);
}

void TForm1::setSliderValue(int value) { IndexSlider->setValue(value); }

void TForm1::navigate(const std::string &url) { Webbrowser1->Navigate(url); }

void TForm1::browseURL(const std::string &url) {
  if (context_.browse) context_.browse(url);
}

void TForm1::showMessage(const std::string &text) { context_.dialogs.showMessage(text); }

}  // namespace trawlix
