/*
 * Builds the search panel at the top left of the main window. A silver frame holds the search box,
 * the search buttons, the start index, the index slider and its step controls. Beside the frame
 * are the results-wanted box and a column with two index readouts over a progress bar. Searches
 * read the phrase and numbers through the SearchForm getters and report through the SearchProgress
 * setters. The query history lives in state_.history, and the box's list mirrors it. Slider moves
 * read entries from state_.store and emit resultOnView, while Go and the busy dot open addresses
 * in main_'s browser.
 */
#include "ui/main/SearchPanel.h"

#include "browser/BrowserControl.h"
#include "search/ResultView.h"
#include "text/Splitstring.h"
#include "ui/ProgramState.h"
#include "ui/ToolWindow.h"
#include "ui/widgets/Indicators.h"
#include "ui/widgets/Named.h"
#include "ui/widgets/TrackBar.h"
#include "ui/widgets/WidgetStyle.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>

namespace trawlix {

namespace {

// Background of the frame that holds the search box, the step controls and the slider.
const QColor kSilver(192, 192, 192);
// The slider's background once a page has arrived: a very light yellow.
const QColor kCream(0xFF, 0xFB, 0xF0);

// Makes a bold index readout at 1.3 times the inherited point size, so a 10 pt font becomes 13 pt.
// It reads 0 until setNum replaces it.
QLabel *valueLabel(QWidget *parent) {
  auto *label = new QLabel(QStringLiteral("0"), parent);
  QFont font = label->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.3);
  label->setFont(font);
  return label;
}

// A flat arrow button whose arrow is drawn black through the ButtonText palette role, whatever
// colour the style would give it.
QToolButton *blackArrow(Qt::ArrowType arrow, QWidget *parent) {
  auto *button = new QToolButton(parent);
  button->setArrowType(arrow);
  button->setAutoRaise(true);
  QPalette palette = button->palette();
  palette.setColor(QPalette::ButtonText, Qt::black);
  button->setPalette(palette);
  return button;
}

}  // namespace

// The frame takes the search controls, and the results-wanted box sits beside it, aligned to the
// top. buildIndexValues then adds a third column by casting layout() to the row made here, so that
// call must stay after the row is installed on this widget.
SearchPanel::SearchPanel(ProgramState &state, MainPane &main, QWidget *parent)
    : QWidget(parent), state_(state), main_(main) {
  setObjectName(QStringLiteral("SearchPanel"));
  auto *row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  auto *frame = new QFrame(this);
  frame->setFrameShape(QFrame::Panel);
  frame->setAutoFillBackground(true);
  QPalette framePalette = frame->palette();
  framePalette.setColor(QPalette::Window, kSilver);
  frame->setPalette(framePalette);
  row->addWidget(frame);
  buildSearchBox(frame);

  NumResultsEdit2 = named(new QSpinBox(this), "NumResultsEdit2");
  NumResultsEdit2->setRange(10, 500);
  NumResultsEdit2->setSingleStep(10);
  NumResultsEdit2->setValue(30);
  row->addWidget(NumResultsEdit2, 0, Qt::AlignTop);
  buildIndexValues();
}

// Lays out the frame's grid: label, box and Suggestions in row 0, the search buttons and start
// index in row 1, the slider in row 2, with the arrows, dot and Go in column 3. buildStepControls
// must run after IndexSlider exists, because it connects the slider's signals. It must also run
// before the arrows row is filled, because it creates LeftArrow, JvShape1 and RightArrow.
void SearchPanel::buildSearchBox(QWidget *frame) {
  auto *grid = new QGridLayout(frame);
  auto *SearchLabel = new QLabel(QStringLiteral("Search for:"), frame);
  makeRedBold(SearchLabel, QPalette::WindowText);

  SearchEdit1 = named(new QComboBox(frame), "SearchEdit1");
  SearchEdit1->setEditable(true);
  SearchEdit1->setInsertPolicy(QComboBox::NoInsert);  // the history decides what goes in
  SearchEdit1->setMinimumWidth(300);
  SearchEdit1->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);

  DoSearchButton2 = named(redBoldButton(QStringLiteral("Do Search"), frame), "DoSearchButton2");
  DoSearchButton = named(new QPushButton(QStringLiteral("Do Search"), frame), "DoSearchButton");
  DoSearchButton->hide();
  ClearAllButton = named(new QPushButton(QStringLiteral("Clear Results"), frame), "ClearAllButton");
  ClearAllButton->hide();
  DoSearchFromButton = named(new QPushButton(QStringLiteral("Do Search Starting At:"), frame),
                             "DoSearchFromButton");
  StartIndexSpinEdit = named(new QSpinBox(frame), "StartIndexSpinEdit");
  StartIndexSpinEdit->setRange(0, 10000);
  StartIndexSpinEdit->setSingleStep(10);
  // Range 0 to 10000 in steps of 10, starting at 30; startIndex() hands this value to a search.
  StartIndexSpinEdit->setValue(30);
  StartIndexSpinEdit->setFont(QFont(QStringLiteral("Arial"), 13));

  SuggestionsButton =
      named(new QPushButton(QStringLiteral("Suggestions"), frame), "SuggestionsButton");

  IndexSlider = named(new TrackBar(frame), "IndexSlider");
  IndexSlider->setRange(0, 1000);
  IndexSlider->setValue(0);

  grid->addWidget(SearchLabel, 0, 0);
  grid->addWidget(SearchEdit1, 0, 1, 1, 3);
  grid->addWidget(SuggestionsButton, 0, 4);
  grid->addWidget(DoSearchButton2, 1, 0);
  grid->addWidget(DoSearchFromButton, 1, 1);
  grid->addWidget(StartIndexSpinEdit, 1, 2);
  grid->addWidget(IndexSlider, 2, 0, 1, 3);
  buildStepControls(frame);
  auto *arrows = new QHBoxLayout;
  arrows->addWidget(LeftArrow);
  arrows->addWidget(JvShape1);
  arrows->addWidget(RightArrow);
  grid->addLayout(arrows, 1, 3);
  grid->addWidget(SliderGOButton, 2, 3);

  ControlsPopup = named(new QMenu(frame), "ControlsPopup");
  ClearSearchListMenuItem = named(ControlsPopup->addAction(QStringLiteral("Clear Search List")),
                                  "ClearSearchListMenuItem");
  connect(ClearSearchListMenuItem, &QAction::triggered, this,
          &SearchPanel::ClearSearchListMenuItemClick);
  frame->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(frame, &QWidget::customContextMenuRequested, this,
          [this, frame](const QPoint &at) { ControlsPopup->popup(frame->mapToGlobal(at)); });

  connect(DoSearchButton2, &QPushButton::clicked, this, &SearchPanel::DoSearchClicked);
  connect(DoSearchButton, &QPushButton::clicked, this, &SearchPanel::DoSearchClicked);
  connect(DoSearchFromButton, &QPushButton::clicked, this, &SearchPanel::DoSearchFromClicked);
  connect(ClearAllButton, &QPushButton::clicked, this, &SearchPanel::ClearAllClicked);
  connect(SuggestionsButton, &QPushButton::clicked, this, &SearchPanel::SuggestionsClicked);
}

void SearchPanel::buildStepControls(QWidget *frame) {
  LeftArrow = named(blackArrow(Qt::LeftArrow, frame), "LeftArrow");
  RightArrow = named(blackArrow(Qt::RightArrow, frame), "RightArrow");
  JvShape1 = named(new ShapeIndicator(frame), "JvShape1");
  SliderGOButton = named(redBoldButton(QStringLiteral("Go"), frame), "SliderGOButton");
  connect(LeftArrow, &QToolButton::clicked, this, &SearchPanel::LeftArrowClick);
  connect(RightArrow, &QToolButton::clicked, this, &SearchPanel::RightArrowClick);
  connect(JvShape1, &ShapeIndicator::clicked, this, &SearchPanel::JvShape1Click);
  connect(SliderGOButton, &QPushButton::clicked, this, &SearchPanel::SliderGOButtonClick);
  connect(IndexSlider, &QSlider::valueChanged, this, &SearchPanel::IndexSliderChange);
  connect(IndexSlider, &TrackBar::entered, this, &SearchPanel::IndexSliderEnter);
}

// Builds the panel's third column: the two index readouts, then the progress bar across both
// columns, hidden until a search or a page load shows it. Row 3 takes the stretch, so the readouts
// stay at the top.
void SearchPanel::buildIndexValues() {
  auto *indexes = new QGridLayout;
  indexes->addWidget(new QLabel(QStringLiteral("Our Index:"), this), 0, 0);
  ArrayIndexValueLabel = named(valueLabel(this), "ArrayIndexValueLabel");
  indexes->addWidget(ArrayIndexValueLabel, 0, 1);
  indexes->addWidget(new QLabel(QStringLiteral("Google Index:"), this), 1, 0);
  GoogleIndexValueLabel = named(valueLabel(this), "GoogleIndexValueLabel");
  indexes->addWidget(GoogleIndexValueLabel, 1, 1);
  ProgressBar1 = named(new QProgressBar(this), "ProgressBar1");
  ProgressBar1->setTextVisible(false);
  ProgressBar1->hide();
  indexes->addWidget(ProgressBar1, 2, 0, 1, 2);
  indexes->setRowStretch(3, 1);
  static_cast<QHBoxLayout *>(layout())->addLayout(indexes);
}

// --- What a search reads and shows --------------------------------------------------------------

std::string SearchPanel::searchText() const { return SearchEdit1->currentText().toStdString(); }

void SearchPanel::setSearchText(const std::string &phrase) {
  SearchEdit1->setEditText(QString::fromStdString(phrase));
}

int SearchPanel::resultsWanted() const { return NumResultsEdit2->value(); }

int SearchPanel::startIndex() const { return StartIndexSpinEdit->value(); }

void SearchPanel::showHistory() {
  // Rebuilds the list from state_.history in its order, then clears the current index and the text
  // so that no entry shows as chosen.
  SearchEdit1->clear();
  for (const std::string &phrase : state_.history.entries())
    SearchEdit1->addItem(QString::fromStdString(phrase));
  SearchEdit1->setCurrentIndex(-1);
  SearchEdit1->setEditText(QString());
}

void SearchPanel::addToHistory(const std::string &phrase) {
  // Inserting into an empty editable box can make the new item current and replace the text, so
  // the text saved here is put back afterwards. The item goes at the index that history.add
  // returns, which keeps the box's list in the history's order.
  const QString typed = SearchEdit1->currentText();
  const std::size_t at = state_.history.add(phrase);
  SearchEdit1->insertItem(static_cast<int>(at), QString::fromStdString(phrase));
  SearchEdit1->setEditText(typed);
}

void SearchPanel::addPhrasesToHistory(const std::vector<std::string> &phrases) {
  const QString typed = SearchEdit1->currentText();
  for (const std::string &phrase : phrases) state_.history.add(phrase);
  // Dropping repeats can shift later positions, so the list is rebuilt whole rather than inserted
  // item by item. showHistory empties the text, which is then restored.
  state_.history.removeDuplicates();
  showHistory();
  SearchEdit1->setEditText(typed);
}

void SearchPanel::showProgress(int maximum) {
  ProgressBar1->setRange(0, maximum);
  ProgressBar1->show();
}

void SearchPanel::setProgress(int position) { ProgressBar1->setValue(position); }

void SearchPanel::hideProgress() { ProgressBar1->hide(); }

void SearchPanel::setArrayIndexValue(int value) { ArrayIndexValueLabel->setNum(value); }

void SearchPanel::setGoogleIndexValue(int value) { GoogleIndexValueLabel->setNum(value); }

void SearchPanel::setHiddenLines(const QStringList &lines) {
  // New lines reset the selection to -1, so the busy dot then opens the first line.
  arrayListBox_ = lines;
  arrayListBoxSelected_ = -1;
}

// --- The result on view -------------------------------------------------------------------------

int SearchPanel::resultPosition() const { return IndexSlider->value(); }

void SearchPanel::setResultPosition(int n) { IndexSlider->setValue(n); }

int SearchPanel::resultMinimum() const { return IndexSlider->minimum(); }

int SearchPanel::resultMaximum() const { return IndexSlider->maximum(); }

void SearchPanel::setSliderMaximum(int maximum) { IndexSlider->setMax(maximum); }

void SearchPanel::setSliderValue(int value) {
  // A slider that stands there already changes nothing, yet a new search's first result must be
  // shown all the same, not the last search's.
  if (IndexSlider->value() == value)
    IndexSliderChange();
  else
    IndexSlider->setValue(value);
}

// Runs on each slider value change. It shows n as our index and the store entry's result number as
// the service index, hides the progress bar and emits resultOnView. n is used directly as the
// store entry, so the slider's range has to stay within the store's entries.
void SearchPanel::IndexSliderChange() {
  const int n = IndexSlider->value();
  ArrayIndexValueLabel->setNum(n);
  GoogleIndexValueLabel->setNum(state_.store.entry(n).resultNumber);
  ProgressBar1->hide();
  emit resultOnView(n);
}

// When the pointer enters the slider, its top becomes the last store entry: 30 entries give
// positions up to 29.
void SearchPanel::IndexSliderEnter() { IndexSlider->setMax(state_.store.ArrayCount() - 1); }

void SearchPanel::RightArrowClick() {
  // setValue emits valueChanged only when the value really changes, and that signal runs
  // IndexSliderChange.
  IndexSlider->setValue(
      StepForwardCycling(IndexSlider->value(), IndexSlider->minimum(), IndexSlider->maximum()));
}

void SearchPanel::LeftArrowClick() {
  IndexSlider->setValue(
      StepBackCycling(IndexSlider->value(), IndexSlider->minimum(), IndexSlider->maximum()));
}

// Stops any load in progress first. An entry without an address leaves the pane stopped and
// navigates nowhere.
void SearchPanel::SliderGOButtonClick() {
  main_.Webbrowser1().Stop();
  const std::string &url = state_.store.entry(IndexSlider->value()).URL;
  if (!url.empty()) main_.Webbrowser1().Navigate(url);
}

void SearchPanel::JvShape1Click() {
  if (arrayListBox_.isEmpty()) return;
  if (arrayListBoxSelected_ < 0 || arrayListBoxSelected_ >= arrayListBox_.size())
    arrayListBoxSelected_ = 0;
  const SplitLine parts = Splitstring(arrayListBox_.at(arrayListBoxSelected_).toStdString());
  main_.closePreview();
  if (!parts.address.empty()) main_.Webbrowser1().Navigate(parts.address);
}

void SearchPanel::ClearSearchListMenuItemClick() {
  // Empties the stored history as well as the box's list and its typed text.
  state_.history.clear();
  SearchEdit1->clear();
  SearchEdit1->setEditText(QString());
}

// --- The page load in the browser pane -----------------------------------------------------------

void SearchPanel::setBusyDot(bool red) {
  // repaint paints at once instead of waiting for the event loop, so the dot changes even while
  // this thread stays busy.
  JvShape1->setColor(red ? Qt::red : Qt::white);
  JvShape1->repaint();
}

void SearchPanel::pageDownloadBegin() {
  ProgressBar1->show();
  // Starts the bar at about a quarter, using integer division: a maximum of 100 gives 100 / 8 * 2
  // = 24.
  ProgressBar1->setValue(ProgressBar1->maximum() / 8 * 2);
}

void SearchPanel::pageProgressChange(int progress, int progressMax) {
  // A progress of 0 or less empties the bar and keeps its maximum. Otherwise the engine's maximum
  // replaces the bar's, so 50 of 200 shows a quarter.
  if (progress <= 0) {
    ProgressBar1->setValue(0);
    return;
  }
  ProgressBar1->setMaximum(progressMax);
  ProgressBar1->setValue(progress);
}

void SearchPanel::pageDownloadComplete() { ProgressBar1->hide(); }

void SearchPanel::pageArrived() {
  ProgressBar1->setValue(ProgressBar1->maximum());
  ProgressBar1->hide();
  setBackground(IndexSlider, kCream);
}

}  // namespace trawlix

#include "moc_SearchPanel.cpp"
