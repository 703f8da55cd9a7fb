/*
 * Builds the results tool window: a result list above a record view, a links panel laid over both
 * in the same grid cell, a slider and edit box for picking one of those links, and a strip that
 * covers the top of the window and is all that shows when collapsed. Clicks become calls on the
 * main pane in context_ (navigate, move the result position, preview, close the preview) and on
 * the program state (master list, ResultsShown, NoLinksOnPage). The result position itself lives
 * in the main pane; this window only reads and sets it. The slider, GO button and link previews
 * find nothing until FillLinksList has filled UrlListBox from the main pane's document.
 */
#include "ui/results/ResultsWindow.h"

#include "browser/BrowserControl.h"
#include "platform/desktop/Dialogs.h"
#include "browser/PageFiles.h"
#include "search/ResultView.h"
#include "text/Splitstring.h"
#include "ui/widgets/HtmlListBox.h"
#include "ui/widgets/Indicators.h"
#include "ui/ProgramState.h"
#include "ui/history/VisitRecorder.h"
#include "ui/widgets/Named.h"
#include "ui/widgets/TrackBar.h"
#include "ui/widgets/WidgetStyle.h"
#include "ui/widgets/WindowKeys.h"
#include "ui/widgets/WindowPlacement.h"
#include "web/PageLinks.h"

#include <QAction>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace trawlix {

namespace {

// The window's sizes at the usual font, full and collapsed to its strip; a larger font makes
// either as large as its controls need.
constexpr QSize kUsualSize(361, 610);
// Wider than kUsualSize on purpose of the strip's row of controls; collapsedSize grows it further
// to the strip's minimumSizeHint, so a 400x50 hint gives a 400x59 collapsed window.
constexpr QSize kCollapsedSize(386, 59);
constexpr int kMinMaxButtonWidth = 28;

// The font is copied, made bold and set back, so the button keeps its own family and size and only
// the weight changes.
QPushButton *boldButton(const char *caption, QWidget *parent) {
  auto *button = new QPushButton(QString::fromUtf8(caption), parent);
  QFont font = button->font();
  font.setBold(true);
  button->setFont(font);
  return button;
}

QToolButton *imageButton(QStyle::StandardPixmap picture, QWidget *parent) {
  auto *button = new QToolButton(parent);
  button->setIcon(parent->style()->standardIcon(picture));
  return button;
}

// A small green arrow pointing right, the strip's sign for "back to the full window".
QIcon greenArrow() {
  // The transparent fill leaves only the triangle visible; its tip at (14, 8) sits at the vertical
  // middle of the 16-pixel square.
  QPixmap picture(16, 16);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 160, 0));
  painter.drawPolygon(QPolygonF({QPointF(3, 2), QPointF(14, 8), QPointF(3, 14)}));
  return QIcon(picture);
}

}  // namespace

// The order of the steps matters: buildMinimalPanel reads width() and collapsedSize,
// connectControls needs every control already made, and the final resize comes after all layouts
// so the column's minimum size counts them.
TArrayListForm::TArrayListForm(ToolWindowContext context)
    : QWidget(&context.mainWindow, Qt::Tool), context_(context) {
  setObjectName(QStringLiteral("ArrayListForm"));
  setWindowTitle(QString::fromUtf8(kCaption));
  // Shown after every page load: it must never take the keyboard from the main window.
  setAttribute(Qt::WA_ShowWithoutActivating);

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(4, 4, 4, 4);
  // Collapsing shrinks the window far below what its controls would ask for.
  column->setSizeConstraint(QLayout::SetNoConstraint);
  auto *top = new QHBoxLayout;
  top->addStretch(1);
  MinMaxButton = named(boldButton("^", this), "MinMaxButton");
  // The button is 28 pixels wide unless a larger font makes the caption need more.
  MinMaxButton->setFixedWidth(
      std::max(kMinMaxButtonWidth, captionWidth(MinMaxButton, QStringLiteral("^"))));
  CollapseButton = named(boldButton("Collapse", this), "CollapseButton");
  top->addWidget(MinMaxButton);
  top->addWidget(CollapseButton);
  column->addLayout(top);

  auto *listArea = new QWidget(this);
  buildListArea(listArea);
  column->addWidget(listArea, 1);

  Trackbar2 = named(new TrackBar(this), "Trackbar2");
  // A placeholder range: FillLinksList later sets the maximum from the number of links found.
  Trackbar2->setRange(0, 1000);
  Trackbar2->setValue(1);
  column->addWidget(Trackbar2);
  LinkEdit = named(new QLineEdit(this), "LinkEdit");
  QFont bold = LinkEdit->font();
  bold.setBold(true);
  LinkEdit->setFont(bold);
  column->addWidget(LinkEdit);
  auto *bottom = new QWidget(this);
  buildBottomRow(bottom);
  column->addWidget(bottom);

  buildMinimalPanel();
  connectControls();
  CloseOnEscape(*this);
  // At the usual font this is 361x610; if the controls need 400 pixels of width, the window starts
  // at 400x610.
  resize(kUsualSize.expandedTo(column->minimumSize()));
  // The size that expanding always goes back to.
  SavedResultsSize = size();
}

void TArrayListForm::buildListArea(QWidget *parent) {
  // The links panel lies over the result list and the record view, in the same cell.
  auto *grid = new QGridLayout(parent);
  grid->setContentsMargins(0, 0, 0, 0);
  auto *results = new QWidget(parent);
  auto *stack = new QVBoxLayout(results);
  stack->setContentsMargins(0, 0, 0, 0);
  // The row index of a line is used as the result number: ShowResults selects line n for record n,
  // and ArrayListBoxClick shows record i for the clicked row i.
  ArrayListBox = named(new HtmlListBox(results), "ArrayListBox");
  ArrayListBox->setContextMenuPolicy(Qt::CustomContextMenu);
  stack->addWidget(ArrayListBox, 1);
  WebBrowser1 = named(
      new BrowserControl(results, context_.browserProfile, &context_.state.visits()), "WebBrowser1");
  // The record view shows the service's markup: it runs none of it and fetches nothing.
  WebBrowser1->setActiveContent(false);
  WebBrowser1->setNetworkAllowed(false);
  stack->addWidget(WebBrowser1, 1);
  grid->addWidget(results, 0, 0);

  // Added to the same cell after the results widget and filling its background, so while shown it
  // hides the list and record view completely.
  UrlListBoxPanel = named(new QWidget(parent), "UrlListBoxPanel");
  UrlListBoxPanel->setAutoFillBackground(true);
  auto *panel = new QVBoxLayout(UrlListBoxPanel);
  panel->setContentsMargins(0, 0, 0, 0);
  UrlListBox = named(new HtmlListBox(UrlListBoxPanel), "UrlListBox");
  UrlListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
  panel->addWidget(UrlListBox);
  grid->addWidget(UrlListBoxPanel, 0, 0);
  UrlListBoxPanel->hide();

  // Parented to the window and popped up from the result list's context-menu request in
  // connectControls.
  ResultsListPopup = named(new QMenu(this), "ResultsListPopup");
  AddpagetoMasterList1 = named(ResultsListPopup->addAction(QStringLiteral("Add page to Master List")),
                               "AddpagetoMasterList1");
  Hide1 = named(ResultsListPopup->addAction(QStringLiteral("Hide")), "Hide1");
}

void TArrayListForm::buildBottomRow(QWidget *parent) {
  auto *row = new QHBoxLayout(parent);
  row->setContentsMargins(0, 0, 0, 0);
  LeftArrow = named(arrowButton(Qt::LeftArrow, parent), "LeftArrow");
  RedDot = named(new ShapeIndicator(parent, 14), "RedDot");
  RightArrow = named(arrowButton(Qt::RightArrow, parent), "RightArrow");
  GoLinkButton = named(new QPushButton(QStringLiteral("GO Lnk"), parent), "GoLinkButton");
  PreviewLinkButton =
      named(new QPushButton(QString::fromUtf8(kSeeLinks), parent), "PreviewLinkButton");
  PreviewLinkButton->setFlat(true);
  LeftButton = named(imageButton(QStyle::SP_ArrowBack, parent), "LeftButton");
  RightButton = named(imageButton(QStyle::SP_ArrowForward, parent), "RightButton");
  UrlListCloseButton =
      named(new QPushButton(QStringLiteral("Close"), parent), "UrlListCloseButton");
  // The row is narrower than the style's buttons: they shrink to their captions.
  shrinkToCaption(GoLinkButton);
  // Given both captions that showLinksPanel switches between, rather than only the one it starts
  // with.
  shrinkToCaption(PreviewLinkButton, {kSeeLinks, kCloseLinks});
  shrinkToCaption(UrlListCloseButton);
  for (QWidget *control : std::initializer_list<QWidget *>{LeftArrow, RedDot, RightArrow,
                                                            GoLinkButton, PreviewLinkButton,
                                                            LeftButton, RightButton})
    row->addWidget(control);
  row->addStretch(1);
  row->addWidget(UrlListCloseButton);
}

void TArrayListForm::buildMinimalPanel() {
  // Not in the layout: in the collapsed window it lies over everything else.
  MinimalPanel = named(new QWidget(this), "MinimalPanel");
  MinimalPanel->setAutoFillBackground(true);
  auto *row = new QHBoxLayout(MinimalPanel);
  row->setContentsMargins(6, 4, 6, 4);
  UpperBusyIndicator = named(new BlinkingLamp(MinimalPanel, 100), "UpperBusyIndicator");
  UpperBackButton = named(imageButton(QStyle::SP_ArrowBack, MinimalPanel), "UpperBackButton");
  UpperRightButton =
      named(imageButton(QStyle::SP_ArrowForward, MinimalPanel), "UpperRightButton");
  ExpandButton = named(boldButton("Expand", MinimalPanel), "ExpandButton");
  BrowserNormalArrow = named(new QToolButton(MinimalPanel), "BrowserNormalArrow");
  BrowserNormalArrow->setIcon(greenArrow());
  BrowserNormalArrow->setAutoRaise(true);
  row->addWidget(UpperBusyIndicator);
  row->addWidget(UpperBackButton);
  row->addWidget(UpperRightButton);
  row->addWidget(ExpandButton);
  row->addStretch(1);
  row->addWidget(BrowserNormalArrow);
  // Sized from the window's width at construction; resizeEvent keeps it matching afterwards.
  MinimalPanel->setGeometry(0, 0, width(), collapsedSize().height());
  MinimalPanel->hide();
}

void TArrayListForm::connectControls() {
  // All four controls flip the same flag, so whichever is clicked collapses or expands depending
  // on the current state.
  for (QPushButton *button : {MinMaxButton, CollapseButton, ExpandButton})
    connect(button, &QPushButton::clicked, this, &TArrayListForm::MinMaxButtonClick);
  connect(BrowserNormalArrow, &QToolButton::clicked, this, &TArrayListForm::MinMaxButtonClick);
  connect(ArrayListBox, &HtmlListBox::lineClicked, this, &TArrayListForm::ArrayListBoxClick);
  connect(ArrayListBox, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    ResultsListPopup->popup(ArrayListBox->viewport()->mapToGlobal(at));
  });
  connect(AddpagetoMasterList1, &QAction::triggered, this,
          &TArrayListForm::AddpagetoMasterList1Click);
  connect(Hide1, &QAction::triggered, this, &TArrayListForm::Hide1Click);
  connect(UrlListBox, &HtmlListBox::lineClicked, this, &TArrayListForm::UrlListBoxClick);
  connect(Trackbar2, &QSlider::valueChanged, this, &TArrayListForm::TrackBar2Change);
  connect(Trackbar2, &TrackBar::moveFinished, this, &TArrayListForm::Trackbar2Changed);
  connect(LeftArrow, &QToolButton::clicked, this, &TArrayListForm::LeftArrowClick);
  connect(RightArrow, &QToolButton::clicked, this, &TArrayListForm::RightArrowClick);
  connect(RedDot, &ShapeIndicator::clicked, this, &TArrayListForm::RedDotClick);
  connect(GoLinkButton, &QPushButton::clicked, this, &TArrayListForm::GoLinkButtonClick);
  connect(PreviewLinkButton, &QPushButton::clicked, this,
          &TArrayListForm::PreviewLinkButtonClick);
  for (QToolButton *back : {LeftButton, UpperBackButton})
    connect(back, &QToolButton::clicked, this, &TArrayListForm::LeftButtonClick);
  for (QToolButton *forward : {RightButton, UpperRightButton})
    connect(forward, &QToolButton::clicked, this, &TArrayListForm::RightButtonClick);
  // Closes the whole window, not just the links panel; closeEvent then clears ResultsShown.
  connect(UrlListCloseButton, &QPushButton::clicked, this, &QWidget::close);
}

// --- What the main window asks of it -----------------------------------------------------------

void TArrayListForm::ShowRecord(int n) {
  // The lines come from the stored entry for n and go to WebBrowser1, which runs no scripts and
  // fetches nothing.
  const std::vector<std::string> lines = RecordViewLines(n, context_.state.store.entry(n));
  ShowHtml(WebBrowser1, &lines);
}

void TArrayListForm::ShowResults(int n) {
  ShowRecord(n);
  context_.main.setResultPosition(n);
  ArrayListBox->selectLine(n);
}

void TArrayListForm::setResultLines(const QStringList &lines) {
  ArrayListBox->setLines(lines);
  ArrayListBox->repaint();
}

void TArrayListForm::clearResultLines() { ArrayListBox->clear(); }

bool TArrayListForm::holdsResults() const { return ArrayListBox->count() > 0; }

void TArrayListForm::selectFirstLink() { UrlListBox->selectLine(0); }

void TArrayListForm::setBusy(bool active, bool phase) {
  // The dot is red only while busy in the false phase: active with phase true gives a white dot
  // and a lamp status of true.
  RedDot->setColor(active && !phase ? Qt::red : Qt::white);
  // Colours and status are set only while active; going idle only switches the lamp off.
  if (active) {
    UpperBusyIndicator->setColors(Qt::green, Qt::red);
    UpperBusyIndicator->setStatus(phase);
  }
  UpperBusyIndicator->setActive(active);
}

bool TArrayListForm::linksPanelShown() const { return UrlListBoxPanel->isVisibleTo(this); }

// --- The result list ------------------------------------------------------------------------------

void TArrayListForm::ArrayListBoxClick() {
  const int i = ArrayListBox->selectedLine();
  // A negative selection means no line is picked, and the click does nothing.
  if (i < 0) return;
  // Splitstring separates the list line into its display text and its address; only the address is
  // loaded into the main pane.
  const SplitLine parts = Splitstring(ArrayListBox->item(i)->text().toStdString());
  context_.main.Webbrowser1().Navigate(parts.address);
  ShowRecord(i);
  context_.main.setResultPosition(i);
}

void TArrayListForm::AddpagetoMasterList1Click() {
  const int i = ArrayListBox->selectedLine();
  if (i < 0) return;
  const SplitLine parts = Splitstring(ArrayListBox->item(i)->text().toStdString());
  // The master-list title is derived from the text part of the line, not read from the page.
  context_.state.AddToMasterList(MasterListTitleFromLine(parts.text), parts.address);
}

void TArrayListForm::Hide1Click() { context_.main.ShowArrayListButtonClick(); }

void TArrayListForm::RedDotClick() {
  const int i = ArrayListBox->selectedLine();
  if (i < 0) return;
  const SplitLine parts = Splitstring(ArrayListBox->item(i)->text().toStdString());
  // Unlike a plain click on the list, this closes the preview first and leaves the record view and
  // result position as they are.
  context_.main.closePreview();
  context_.main.Webbrowser1().Navigate(parts.address);
}

// --- Stepping through the results ---------------------------------------------------------------

void TArrayListForm::LeftArrowClick() {
  MainPane &main = context_.main;
  // Only the main pane's position moves; nothing is loaded until openResultAtSlider or ShowResults
  // is called.
  main.setResultPosition(
      StepBackCycling(main.resultPosition(), main.resultMinimum(), main.resultMaximum()));
}

void TArrayListForm::RightArrowClick() {
  MainPane &main = context_.main;
  main.setResultPosition(
      StepForwardCycling(main.resultPosition(), main.resultMinimum(), main.resultMaximum()));
}

void TArrayListForm::LeftButtonClick() {
  LeftArrowClick();
  openResultAtSlider();
}

// Forward steps with StepForwardStopping, given only the maximum, while LeftButtonClick reuses the
// cycling back step, so the two buttons follow different stepping rules.
void TArrayListForm::RightButtonClick() {
  MainPane &main = context_.main;
  main.setResultPosition(StepForwardStopping(main.resultPosition(), main.resultMaximum()));
  openResultAtSlider();
}

void TArrayListForm::openResultAtSlider() {
  // Read after the caller's step, so this is the URL of the new position.
  const int n = context_.main.resultPosition();
  const std::string url = context_.state.store.entry(n).URL;
  // Whatever the record view was loading stops; the record of the step it just queued (loading
  // markup is no instant write) is shown anew after that.
  WebBrowser1->Stop();
  ShowRecord(n);
  // A false return from Navigate shows a message with the address appended.
  if (!context_.main.Webbrowser1().Navigate(url)) context_.dialogs.showMessage(kCantNavigate + url);
}

// --- Layout -----------------------------------------------------------------------------------------

void TArrayListForm::MinMaxButtonClick() {
  // Nothing in this window updates SavedResultsSize after the constructor, so expanding returns to
  // the starting size even after the user resized the full window.
  resultsExpanded_ = !resultsExpanded_;
  if (!resultsExpanded_) {
    resize(collapsedSize());
    MinimalPanel->show();
    MinimalPanel->raise();
  } else {
    resize(SavedResultsSize);
    MinimalPanel->hide();
    MinimalPanel->lower();
  }
}

QSize TArrayListForm::collapsedSize() const {
  // The strip's own size hint can make the collapsed window larger than kCollapsedSize, at a
  // larger font.
  return kCollapsedSize.expandedTo(MinimalPanel->minimumSizeHint());
}

// The strip lies over the top of the window at any size; collapsed, that is all of it.
void TArrayListForm::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  MinimalPanel->setGeometry(0, 0, width(), collapsedSize().height());
}

void TArrayListForm::closeEvent(QCloseEvent *event) {
  // The close is accepted rather than ignored; only the ResultsShown flag is updated here.
  context_.state.ResultsShown = false;
  event->accept();
}

// --- The links of the page in the main pane -------------------------------------------------------

void TArrayListForm::showLinksPanel(bool shown) {
  if (shown) {
    UrlListBoxPanel->show();
    // raise puts the panel above the results widget that shares its grid cell; lowering on hide
    // keeps the stacking order tidy for the next show.
    UrlListBoxPanel->raise();
  } else {
    UrlListBoxPanel->hide();
    UrlListBoxPanel->lower();
  }
  PreviewLinkButton->setText(QString::fromUtf8(shown ? kCloseLinks : kSeeLinks));
}

void TArrayListForm::PreviewLinkButtonClick() {
  // A second click only closes the panel; opening it always refills the list from the main pane's
  // current document.
  if (linksPanelShown()) {
    showLinksPanel(false);
    return;
  }
  FillLinksList(context_.main.Webbrowser1().Document());
  showLinksPanel(true);
}

void TArrayListForm::FillLinksList(const DocumentSnapshot *document) {
  // LinksListFor sorts the document into three cases: no document, a document without links, or a
  // list of links.
  const LinksListUpdate update = LinksListFor(document);
  switch (update.kind) {
  case LinksListUpdate::Kind::NoDocument:
    context_.dialogs.showMessage(kNoDocumentForLinks);
    return;
  case LinksListUpdate::Kind::NoLinks:
    // The list keeps the last page's links; only the previews stop.
    context_.state.NoLinksOnPage = true;
    return;
  case LinksListUpdate::Kind::Links:
    break;
  }
  context_.state.NoLinksOnPage = false;
  QStringList lines;
  lines.reserve(static_cast<qsizetype>(update.links.size()));
  for (const std::string &link : update.links) lines.append(QString::fromStdString(link));
  UrlListBox->setLines(lines);
  // The maximum is the link count minus one so the slider value doubles as a row index: 12 links
  // give 0 to 11, and 11 is the last row.
  Trackbar2->setMax(static_cast<int>(update.links.size()) - 1);
}

void TArrayListForm::UrlListBoxClick() {
  // With no current row, currentRow is -1 and item returns null, so nothing is previewed.
  const QListWidgetItem *line = UrlListBox->item(UrlListBox->currentRow());
  if (line == nullptr) return;
  context_.main.PreviewURL(line->text().toStdString());
}

std::optional<std::string> TArrayListForm::linkAtSlider() const {
  // Any value with no row behind it, such as one left over from a longer list, yields no link.
  const QListWidgetItem *line = UrlListBox->item(Trackbar2->value());
  if (line == nullptr) return std::nullopt;
  return line->text().toStdString();
}

void TArrayListForm::TrackBar2Change() {
  if (UrlListBox->count() == 0) {
    // The slider refuses a maximum of 0, so only its value moves.
    Trackbar2->setMax(0);
    Trackbar2->setValue(0);
    return;
  }
  if (const auto link = linkAtSlider()) LinkEdit->setText(QString::fromStdString(*link));
}

void TArrayListForm::Trackbar2Changed() {
  // Set by FillLinksList when the page had no links: the list still shows the previous page's
  // links, but releasing the slider previews none of them.
  if (context_.state.NoLinksOnPage) return;
  if (const auto link = linkAtSlider()) context_.main.PreviewURL(*link);
}

void TArrayListForm::GoLinkButtonClick() {
  // Loads the link at the slider into the main pane, not the preview, and does nothing when there
  // is no link there.
  if (const auto link = linkAtSlider()) context_.main.Webbrowser1().Navigate(*link);
}

void TArrayListForm::showEvent(QShowEvent *event) {
  // On its first showing the window is placed to the right of the main window.
  PlaceOnFirstShow(*this, context_.mainWindow, BesideRight);
  QWidget::showEvent(event);
}

}  // namespace trawlix

#include "moc_ResultsWindow.cpp"
