#include "ui/PreviewWindow.h"

#include "platform/browser/BrowserControl.h"
#include "ui/MainWindow.h"
#include "ui/WindowPlacement.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace trawlix {

namespace {
QPushButton *flatButton(const char *caption, QWidget *parent) {
  auto *button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setFlat(true);
  return button;
}
}  // namespace

TPreviewForm::TPreviewForm(TForm1 &main)
    : QWidget(&main, Qt::Window), main_(main) {
  setWindowTitle(QString::fromUtf8(kCaption));
  // A parented window stays above the main window; showing it must not take the keyboard away.
  setAttribute(Qt::WA_ShowWithoutActivating);
  resize(638, 393);

  auto *column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  PreviewBrowser = new BrowserControl(this, main.browserProfile());
  column->addWidget(PreviewBrowser, 1);

  // The bar keeps its height; the browser takes whatever the window has left.
  ButtonPanel = new QWidget(this);
  ButtonPanel->setFixedHeight(33);
  auto *bar = new QHBoxLayout(ButtonPanel);
  bar->setContentsMargins(4, 2, 4, 2);
  LeftButton = new QToolButton(ButtonPanel);
  LeftButton->setArrowType(Qt::LeftArrow);
  RightButton = new QToolButton(ButtonPanel);
  RightButton->setArrowType(Qt::RightArrow);
  PreviewAddToMasterButton = flatButton("Add to master list", ButtonPanel);
  StopButton = flatButton("Stop", ButtonPanel);
  RefreshButton = flatButton("Refresh", ButtonPanel);
  CloseButton = flatButton("Close", ButtonPanel);
  for (QWidget *control : std::initializer_list<QWidget *>{
           LeftButton, RightButton, PreviewAddToMasterButton, StopButton, RefreshButton})
    bar->addWidget(control);
  bar->addStretch(1);
  bar->addWidget(CloseButton);
  column->addWidget(ButtonPanel);

  connect(LeftButton, &QToolButton::clicked, this, &TPreviewForm::LeftButtonClick);
  connect(RightButton, &QToolButton::clicked, this, &TPreviewForm::RightButtonClick);
  connect(PreviewAddToMasterButton, &QPushButton::clicked, this,
          &TPreviewForm::PreviewAddToMasterButtonClick);
  connect(StopButton, &QPushButton::clicked, this, &TPreviewForm::StopButtonClick);
  connect(RefreshButton, &QPushButton::clicked, this, &TPreviewForm::RefreshButtonClick);
  connect(CloseButton, &QPushButton::clicked, this, &TPreviewForm::CloseButtonClick);
  // Pages in the preview open new windows by the same rule as the main pane.
  connect(PreviewBrowser, &BrowserControl::NewWindow2, &main, &TForm1::Webbrowser1NewWindow2);
}

void TPreviewForm::PreviewURL(const std::string &address) {
  PreviewBrowser->Navigate(address);
  show();
  raise();
}

// Without history there is nowhere to go, and nothing to say about it.
void TPreviewForm::LeftButtonClick() { PreviewBrowser->GoBack(); }

void TPreviewForm::RightButtonClick() { PreviewBrowser->GoForward(); }

void TPreviewForm::PreviewAddToMasterButtonClick() {
  // Whatever the browser reports right now, even while the next page is still on its way.
  main_.AddToMasterList(PreviewBrowser->LocationName(), PreviewBrowser->LocationURL());
}

void TPreviewForm::StopButtonClick() { PreviewBrowser->Stop(); }

void TPreviewForm::RefreshButtonClick() { PreviewBrowser->Refresh2(); }

// Only hides: a preview still in use goes on following links under the pointer.
void TPreviewForm::CloseButtonClick() { hide(); }

void TPreviewForm::closeEvent(QCloseEvent *event) {
  main_.PreviewActive = false;
  event->ignore();
  hide();
}

void TPreviewForm::showEvent(QShowEvent *event) {
  PlaceOnFirstShow(*this, main_, placed_, CentredOver);
  QWidget::showEvent(event);
}

}  // namespace trawlix
