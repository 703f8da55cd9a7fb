// The main window's side of walking the results: the index slider with its arrows and "Go", the
// hidden result list, the results and preview windows, and the links list of the page in the pane.
#include "ui/MainWindow.h"

#include "platform/browser/BrowserControl.h"
#include "search/ResultView.h"
#include "text/Splitstring.h"
#include "text/StripHtml.h"
#include "ui/HtmlListBox.h"
#include "ui/Indicators.h"
#include "ui/PreviewWindow.h"
#include "ui/ResultsWindow.h"
#include "ui/TrackBar.h"
#include "ui/WidgetStyle.h"
#include "web/PageLinks.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

namespace trawlix {

namespace {

QToolButton *blackArrow(Qt::ArrowType arrow, QWidget *parent) {
  auto *button = new QToolButton(parent);
  button->setArrowType(arrow);
  button->setAutoRaise(true);
  QPalette palette = button->palette();
  palette.setColor(QPalette::ButtonText, Qt::black);
  button->setPalette(palette);
  return button;
}

QStringList toLines(const std::vector<std::string> &texts) {
  QStringList lines;
  lines.reserve(static_cast<qsizetype>(texts.size()));
  for (const std::string &text : texts) lines.append(QString::fromStdString(text));
  return lines;
}

}  // namespace

void TForm1::buildStepControls(QWidget *parent) {
  LeftArrow = blackArrow(Qt::LeftArrow, parent);
  RightArrow = blackArrow(Qt::RightArrow, parent);
  JvShape1 = new ShapeIndicator(parent);
  SliderGOButton = redBoldButton(QStringLiteral("Go"), parent);
  connect(LeftArrow, &QToolButton::clicked, this, &TForm1::LeftArrowClick);
  connect(RightArrow, &QToolButton::clicked, this, &TForm1::RightArrowClick);
  connect(JvShape1, &ShapeIndicator::clicked, this, &TForm1::JvShape1Click);
  connect(SliderGOButton, &QPushButton::clicked, this, &TForm1::SliderGOButtonClick);
  connect(IndexSlider, &QSlider::valueChanged, this, &TForm1::IndexSliderChange);
  connect(IndexSlider, &TrackBar::entered, this, &TForm1::IndexSliderEnter);
}

void TForm1::buildPreviewMenu() {
  // The "Document" button's context menu sets how the preview follows the mouse.
  PreviewButtonPopup = new QMenu(DocumentButton);
  QuickLink1 = PreviewButtonPopup->addAction(QStringLiteral("Quick Link"));
  Clicktolink1 = PreviewButtonPopup->addAction(QStringLiteral("Click to Link"));
  QuickLink1->setCheckable(true);
  Clicktolink1->setCheckable(true);
  connect(QuickLink1, &QAction::triggered, this, &TForm1::QuickLink1Click);
  connect(Clicktolink1, &QAction::triggered, this, &TForm1::Clicktolink1Click);
  DocumentButton->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(DocumentButton, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    PreviewButtonPopup->popup(DocumentButton->mapToGlobal(at));
  });
}

void TForm1::createToolWindows() {
  ArrayListForm = new TArrayListForm(*this);
  PreviewForm = new TPreviewForm(*this);
  PreviewBrowser = PreviewForm->PreviewBrowser;
}

// --- The result on view -------------------------------------------------------------------------

void TForm1::ShowArrayRecord(int n) {
  const ResultRecord &entry = store_.entry(n);
  ArrayIndexValueLabel->setNum(n);
  ArrayListForm->ShowRecord(n);
  setWindowTitle(QString::fromStdString(StripHTMLTags(entry.title)));
  GoogleIndexValueLabel->setNum(entry.resultNumber);
}

void TForm1::IndexSliderChange() {
  const int n = IndexSlider->value();
  ShowArrayRecord(n);
  setWindowTitle(QString::fromStdString(ResultCaption(store_.entry(n))));
  ProgressBar1->hide();
  ArrayListForm->ShowResults(n);
}

void TForm1::IndexSliderEnter() { IndexSlider->setMax(store_.ArrayCount() - 1); }

void TForm1::RightArrowClick() {
  IndexSlider->setValue(
      StepForwardCycling(IndexSlider->value(), IndexSlider->minimum(), IndexSlider->maximum()));
}

void TForm1::LeftArrowClick() {
  IndexSlider->setValue(
      StepBackCycling(IndexSlider->value(), IndexSlider->minimum(), IndexSlider->maximum()));
}

void TForm1::SliderGOButtonClick() {
  Webbrowser1->Stop();
  const std::string &url = store_.entry(IndexSlider->value()).URL;
  if (!url.empty()) Webbrowser1->Navigate(url);
}

void TForm1::JvShape1Click() {
  if (arrayListBox_.isEmpty()) return;
  if (arrayListBoxSelected_ < 0 || arrayListBoxSelected_ >= arrayListBox_.size())
    arrayListBoxSelected_ = 0;
  const SplitLine parts = Splitstring(arrayListBox_.at(arrayListBoxSelected_).toStdString());
  closePreview();
  if (!parts.address.empty()) Webbrowser1->Navigate(parts.address);
}

void TForm1::closePreview() {
  PreviewActive = false;
  PreviewForm->hide();
}

// --- The results window -------------------------------------------------------------------------

void TForm1::ResultsButtonClick() { ArrayListForm->setVisible(!ArrayListForm->isVisible()); }

void TForm1::ShowArrayListButtonClick() {
  ResultsShown = !ResultsShown;
  if (!ResultsShown) {
    ArrayListForm->close();
    return;
  }
  updateArrayListForm();
  // Once for the window about to appear and once after, as the page may have moved on.
  FillLinksList();
  ArrayListForm->show();
  FillLinksList();
}

// Line i stands for entry i of the store.
QStringList TForm1::resultLines() const {
  QStringList lines;
  lines.reserve(store_.ArrayCount());
  for (int i = 0; i < store_.ArrayCount(); ++i)
    lines.append(QString::fromStdString(store_.ResultLine(i)));
  return lines;
}

void TForm1::updateArrayListForm() {
  ArrayListForm->ArrayListBox->setLines(resultLines());
  ArrayListForm->ArrayListBox->repaint();
}

void TForm1::updateArrayListBox() {
  arrayListBox_ = resultLines();
  arrayListBoxSelected_ = -1;
}

void TForm1::clearResultLists() {
  arrayListBox_.clear();
  arrayListBoxSelected_ = -1;
  ArrayListForm->ArrayListBox->clear();
}

void TForm1::selectFirstLink() { ArrayListForm->UrlListBox->selectLine(0); }

// --- Links on the page ------------------------------------------------------------------------

void TForm1::FillLinksList() {
  const LinksListUpdate update = LinksListFor(Webbrowser1->Document());
  switch (update.kind) {
  case LinksListUpdate::Kind::NoDocument:
    showMessage(kNoDocumentForLinks);
    return;
  case LinksListUpdate::Kind::NoLinks:
    // The list keeps the last page's links; only the previews stop.
    NoLinksOnPage = true;
    return;
  case LinksListUpdate::Kind::Links:
    break;
  }
  NoLinksOnPage = false;
  ArrayListForm->UrlListBox->setLines(toLines(update.links));
  ArrayListForm->Trackbar2->setMax(static_cast<int>(update.links.size()) - 1);
}

void TForm1::LinksMenuItemClick() {
  ArrayListForm->show();
  if (!ArrayListForm->linksPanelShown()) ArrayListForm->PreviewLinkButtonClick();
}

// --- The preview and the master list --------------------------------------------------------------

void TForm1::QuickLink1Click() {
  QuickLinkMode = true;
  QuickLink1->setChecked(true);
  Clicktolink1->setChecked(false);
}

void TForm1::Clicktolink1Click() {
  QuickLinkMode = false;
  QuickLink1->setChecked(false);
  Clicktolink1->setChecked(true);
}

void TForm1::AddToMasterList(const std::string &title, const std::string &url) {
  masterListRows_.push_back({title, url, std::string()});
}

void TForm1::LMDButton1Click() {
  AddToMasterList(Webbrowser1->LocationName(), Webbrowser1->LocationURL());
}

}  // namespace trawlix
